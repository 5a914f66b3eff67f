// How assistive tools see the window and its own kinds of control: the
// window is a frame with a title bar; a label is text that can be pressed,
// as a click would; a colour swatch is a picture that can be pressed and is
// selected while its colour is the chosen one. None of them takes the
// keyboard focus.
#pragma once

namespace framecalc {

// Makes Qt's accessibility use these interfaces. Call it before the window
// is built; calling it again changes nothing.
void InstallAccessibleInterfaces();

}  // namespace framecalc
