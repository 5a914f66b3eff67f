// LibreOffice Writer in Word's place, for platforms without COM. The UNO code
// lives in a module (framecalc_office) loaded at the first creation, so the
// program starts and works without LibreOffice; when the module, its UNO
// libraries or the office are missing, creation fails with AutomationError.
//
// The object model answers to the names that the export uses:
//     CreateObject("Word.Application")  the office desktop, reached through a
//                                       pipe; the office is started when it
//                                       does not answer
//     Visible = true                     documents added from here are shown
//     Documents.Add()                    a new untitled Writer document, its
//                                       window shown and brought to the front
//     Selection.TypeText(text)           the text at the document's view
//                                       cursor, each line break a paragraph
// The office keeps running with its documents when the references go.
//
// All objects made by one Automation share one connection to the office,
// which lives as long as any of them does: releasing an earlier object never
// cuts off a later one. Every call into the office has a deadline, and
// waits in the CallWaiter given to SetCallWaiter, if any.
//
// The pipe's socket lies in a shared temporary folder. It is used only when
// it is a socket of this user that no one else may write to; the office is
// started with a private file-creation mask so that its socket is so made.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "actions/automation.h"

namespace framecalc {

struct OfficeOptions {
    // The module's file; empty: framecalc_office beside the program
    // (../lib/ from its bin/ directory, then the same directory).
    std::string modulePath;
    // The office's start program; empty: soffice of the LibreOffice that the
    // module was built against.
    std::string officeProgram;
    // The pipe on which the office accepts connections; empty: a random
    // name made for this Automation, which no other user can guess or take
    // first and no other run of the program shares.
    std::string pipeName;
    // A file URL of the office profile to use; empty: the user's own.
    std::string userInstallation;
    // How long an office may take to answer a new connection: one that is
    // starting loads for a while. One that this program started and that
    // never answered is ended when it has passed.
    std::chrono::milliseconds startDeadline{std::chrono::seconds(30)};
    // How long any later call into the office may take: an office that has
    // answered once and then takes this long hangs. A call that misses it
    // fails with AutomationError; the office may still finish it.
    std::chrono::milliseconds callDeadline{std::chrono::seconds(8)};
};

std::unique_ptr<Automation> MakeOfficeAutomation(OfficeOptions options = {});

}  // namespace framecalc
