// The exit statuses of the two programs, the window and framecalc-quote,
// declared once; their manual pages list them.
#pragma once

namespace framecalc {

enum ExitStatus : int {
    kExitSuccess = 0,
    // A quote's checks failed, a JSON Lines line was malformed, standard
    // input could not be read, or the service could not listen
    // (framecalc-quote).
    kExitChecksFailed = 1,
    kExitCommandLineRefused = 2,
    // The answers could not be written: a full disk, a closed standard
    // output, a reader that went away (framecalc-quote).
    kExitWriteFailed = 3,
    // The shop's settings file could not be read or was refused: nothing is
    // quoted from a price list read in part.
    kExitShopFileRefused = 4,
    // The window's forms and the places of its controls disagree: a fault of
    // the build (EX_SOFTWARE).
    kExitWindowFormsRefused = 70,
};

}  // namespace framecalc
