/*
 * Types the memo's text into a new word-processor document through Automation calls by name.
 * ExportDescription has StartWordDocument create the application and document, then types at the
 * Selection.
 */
#include "actions/word_export.h"

#include <array>

namespace framecalc {

AutomationRef AsObject(const AutomationValue& value, std::string_view what) {
    if (const auto* object = std::get_if<AutomationRef>(&value); object && *object) {
        return *object;
    }
    throw AutomationError(std::string(what) + " did not return an object");
}

bool StartWordDocument(Automation& automation, AutomationRef& wordAutomation) {
    AutomationRef created;
    try {
        created = automation.CreateObject(kWordProgId);
    } catch (...) {  // any failure to start is silent
        return false;
    }
    if (!created) {
        return false;
    }
    wordAutomation = std::move(created);  // the object held before goes now
    try {
        wordAutomation->PutProperty("Visible", true);
        // A result that is no object makes AsObject throw into the catch below, giving false; the
        // same throw for Selection leaves ExportDescription.
        AsObject(wordAutomation->GetProperty("Documents"), "Documents")->CallMethod("Add");
    } catch (...) {  // any failure to start is silent
        return false;
    }
    return true;
}

bool ExportDescription(const std::function<std::string()>& readMemo, Automation& automation,
                       AutomationRef& wordAutomation) {
    if (readMemo().empty()) {
        return false;
    }
    if (!StartWordDocument(automation, wordAutomation)) {
        return false;
    }
    // This second read comes after the start, so a memo changed meanwhile is typed as it now
    // stands, even if empty.
    const std::array<AutomationValue, 1> text{readMemo()};
    AsObject(wordAutomation->GetProperty("Selection"), "Selection")->CallMethod("TypeText", text);
    return true;
}

}  // namespace framecalc
