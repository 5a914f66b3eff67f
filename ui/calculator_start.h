// The calculator from start to exit: the command line, the shop's settings
// read before the window shows, and the window until it closes.
#pragma once

#include <QString>
#include <QStringList>

#include "protocol/exit_status.h"
#include "ui/Unit1.h"

namespace framecalc {

// Reads `arguments` (the program's, without Qt's own options): "--shop
// FILE" names the shop's settings file, else ShopFilePlaces() are looked
// at. A file that cannot be read or is refused is shown in the standard
// error box, and the window never shows: nobody may quote from a price list
// read in part. Otherwise runs the window with that shop (in `environment`
// every other part) until it closes; while any of the shop's contacts is a
// placeholder its title says so, so that nobody takes it for the shop's
// own. A window whose `forms` do not match their places
// is refused the same way before anything is read. Returns the program's
// exit status: kExitCommandLineRefused, kExitWindowFormsRefused or
// kExitShopFileRefused for those, else the window's.
int RunCalculator(const QStringList& arguments, SharedState& shared, Form1Environment environment,
                  const WindowForms& forms = {});

}  // namespace framecalc
