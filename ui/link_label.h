// A one-line label that reports the pointer entering and leaving it and a
// click on it (press and release over the label). It is bound to no other
// control: clicking it checks nothing.
#pragma once

#include <QLabel>

namespace framecalc {

class LinkLabel : public QLabel {
    Q_OBJECT
  public:
    LinkLabel(const QString& text, QWidget* parent);

  signals:
    void mouseEntered();
    void mouseLeft();
    void clicked();

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool pressed_ = false;
};

}  // namespace framecalc
