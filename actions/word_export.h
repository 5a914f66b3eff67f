// "Описание": the answer text into a new document of the word processor.
//
// The window holds WordAutomation (an AutomationRef, empty at start) and one
// Automation (MakeSystemAutomation()) and its handler is one line:
//     void TForm1::LabelDescriptionClick() {
//         framecalc::ExportDescription(
//             [this] { return MemoDescription->text().toStdString(); }, *automation_,
//             WordAutomation);
//     }
// The callable gives the memo's whole text in UTF-8 with its CR LF line
// breaks as the quote wrote them (QPlainTextEdit::toPlainText() gives LF).
// An AutomationError thrown from the typing step must reach the standard
// error box with its text (what()); every other failure is silent.
#pragma once

#include <functional>
#include <string>

#include "actions/automation.h"

namespace framecalc {

inline constexpr std::string_view kWordProgId = "Word.Application";

// Creates a new word-processor application object (never reusing the one
// held), stores it in `wordAutomation`, makes it visible and adds a document.
// False when any step failed; the error is swallowed. `wordAutomation` keeps
// the earlier object when creation failed, the new one when a later step did.
bool StartWordDocument(Automation& automation, AutomationRef& wordAutomation);

// The click: nothing when the memo is empty; nothing more when the word
// processor cannot be started; otherwise the memo, read again, is typed
// whole at the new document's selection. Errors of that typing step
// propagate as AutomationError. True when the text was typed.
bool ExportDescription(const std::function<std::string()>& readMemo, Automation& automation,
                       AutomationRef& wordAutomation);

}  // namespace framecalc
