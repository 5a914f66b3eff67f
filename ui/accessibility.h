// How assistive tools see the window and its own kinds of control: the
// window is a frame with a title bar; a label can be pressed, as a click
// would, and is a link, a button or text by what the click does; a colour
// swatch is a picture that can be pressed and is selected while its colour
// is the chosen one, and the colour group holds the swatches alone; the
// bottom bar is a named group of controls. None of the labels and swatches
// takes the keyboard focus.
#pragma once

namespace framecalc {

// Makes Qt's accessibility use these interfaces. Call it before the window
// is built; calling it again changes nothing.
void InstallAccessibleInterfaces();

}  // namespace framecalc
