// Closes every modal message box that opens while it lives and records what
// the box showed, so that no test can hang on a box.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <vector>

namespace framecalc::test {

struct RecordedBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    int buttonCount = 0;
    bool modal = false;
};

class ModalBoxWatcher : public QObject {
  public:
    ModalBoxWatcher() {
        connect(&timer_, &QTimer::timeout, this, &ModalBoxWatcher::poll);
        timer_.start(5);
    }

    const std::vector<RecordedBox>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }

  private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == seen_) {
            return;
        }
        seen_ = box;
        RecordedBox record;
        record.title = box->windowTitle();
        record.text = box->text();
        record.icon = box->icon();
        record.buttons = box->standardButtons();
        record.buttonCount = static_cast<int>(box->buttons().size());
        record.modal = box->isModal();
        boxes_.push_back(record);
        // Closed as a user would: with its OK button.
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->reject();
        }
    }

    QTimer timer_;
    QPointer<QMessageBox> seen_;
    std::vector<RecordedBox> boxes_;
};

}  // namespace framecalc::test
