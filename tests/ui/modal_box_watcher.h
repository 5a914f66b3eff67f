// Closes every modal message box that opens while it lives and records what
// the box showed, so that no test can hang on a box.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QProxyStyle>
#include <QString>
#include <QStyleFactory>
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
    bool okButtonHasIcon = false;  // as the box showed its OK button
};

// For the lifetime of this object the application style puts icons on the
// buttons of dialogs, as the generic X11 desktop theme does (the offscreen
// platform puts none); then the previous style comes back.
class DialogButtonIconsStyle {
  public:
    DialogButtonIconsStyle() : previous_(QApplication::style()->name()) {
        QApplication::setStyle(new IconsOnButtons);
    }
    ~DialogButtonIconsStyle() { QApplication::setStyle(previous_); }
    DialogButtonIconsStyle(const DialogButtonIconsStyle&) = delete;
    DialogButtonIconsStyle& operator=(const DialogButtonIconsStyle&) = delete;

  private:
    class IconsOnButtons : public QProxyStyle {
      public:
        IconsOnButtons() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returnData) const override {
            if (hint == SH_DialogButtonBox_ButtonsHaveIcons) {
                return 1;
            }
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    };

    QString previous_;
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
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            record.okButtonHasIcon = !ok->icon().isNull();
        }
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
