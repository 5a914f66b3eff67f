// A one-line label that reports the pointer entering and leaving it and a
// click on it (press and release over the label). It is bound to no other
// control: clicking it checks nothing. Every label looks and reacts alike;
// only assistive tools tell by its purpose what a click on it does.
//
// Like a label of the original toolkit it is sized to its text from the
// place it is given, draws in its own window-text colour whatever the
// background it stands on, and shows the hand under the pointer, also
// while disabled.
#pragma once

#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

namespace framecalc {

class LinkLabel : public QLabel {
    Q_OBJECT
  public:
    // What a click does: nothing, opening an address on the web, or a
    // command of the window (an e-mail order, a document).
    enum class Purpose { Text, Link, Command };

    LinkLabel(const QString& text, QWidget* parent);

    Purpose purpose() const { return purpose_; }
    void setPurpose(Purpose purpose) { purpose_ = purpose; }

    // Puts the top-left of the text's line at `place` (in the parent) and
    // sizes the label to the text: the line and any ink that falls outside
    // it, such as an accent above the capitals, so that nothing is clipped.
    void placeAt(QPoint place);

    // A click from outside the mouse (an assistive tool's press): does what
    // a click with the mouse does, nothing while disabled.
    void click();

  signals:
    void mouseEntered();
    void mouseLeft();
    void clicked();

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void fitToText();
    void showCursorWhileDisabled();

    QPoint place_;
    // The text's box as last measured, from the line's top-left, and the
    // text it was measured for (a font change measures anew): placing a
    // label measures it only once.
    std::optional<QRect> box_;
    QString measured_;
    bool pressed_ = false;
    Purpose purpose_ = Purpose::Text;
};

}  // namespace framecalc
