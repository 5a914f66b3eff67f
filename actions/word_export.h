// "Описание": the answer text into a new document of the word processor.
// The window's handler hands over a callable that reads the memo, its one
// Automation and the shared WordAutomation (empty at start). The callable
// gives the memo's whole text in UTF-8 with the CR LF line breaks the quote
// wrote (QPlainTextEdit::toPlainText() would give LF). An AutomationError
// from the typing step reaches the standard error box with its text;
// every other failure is silent.
#pragma once

#include <functional>
#include <string>

#include "actions/automation.h"

namespace framecalc {

inline constexpr std::string_view kWordProgId = "Word.Application";

// Creates a new word-processor application object (never reusing the one
// held), stores it in `wordAutomation`, makes it visible and adds a document.
// The fault of the step that failed, if any; the click shows none of them.
// `wordAutomation` keeps the earlier object when creation failed, the new
// one when a later step did.
AutomationStatus StartWordDocument(Automation& automation, AutomationRef& wordAutomation);

// The click: nothing when the memo is empty; nothing more when the word
// processor cannot be started; otherwise the memo, read again, is typed
// whole at the new document's selection. Errors of that typing step
// propagate as AutomationError. True when the text was typed.
bool ExportDescription(const std::function<std::string()>& readMemo, Automation& automation,
                       AutomationRef& wordAutomation);

}  // namespace framecalc
