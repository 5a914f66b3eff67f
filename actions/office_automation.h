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
    // The pipe on which the office accepts connections; empty: one per user.
    std::string pipeName;
    // A file URL of the office profile to use; empty: the user's own.
    std::string userInstallation;
    // How long a started office may take to answer.
    std::chrono::milliseconds startDeadline{std::chrono::seconds(30)};
};

std::unique_ptr<Automation> MakeOfficeAutomation(OfficeOptions options = {});

}  // namespace framecalc
