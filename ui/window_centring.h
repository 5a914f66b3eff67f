// Puts the whole window, title bar and borders included, in the middle of
// the desktop.
#pragma once

class QWidget;

namespace framecalc {

// Centres the window at once, as far as its frame is known before it is
// shown (not at all on X11), and once more when the window manager has
// framed it and told the frame's size.
void CentreOnDesktop(QWidget& window);

}  // namespace framecalc
