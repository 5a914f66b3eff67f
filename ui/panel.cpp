/*
 * Sets a raised panel edge on an otherwise plain frame.
 */
#include "ui/panel.h"

namespace framecalc {

Panel::Panel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
}

}  // namespace framecalc
