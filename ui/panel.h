// A plain container without caption, with a raised edge: the bottom bar.
// A class of its own so that assistive tools meet it as a named group of
// controls rather than as a bare frame, which screen readers take for a
// window.
#pragma once

#include <QFrame>

namespace framecalc {

class Panel : public QFrame {
    Q_OBJECT
  public:
    explicit Panel(QWidget* parent);
};

}  // namespace framecalc
