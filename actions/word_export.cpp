#include "actions/word_export.h"

#include <array>

namespace framecalc {

AutomationRef AsObject(const AutomationValue& value, std::string_view what) {
    if (const auto* object = std::get_if<AutomationRef>(&value); object && *object) {
        return *object;
    }
    throw AutomationError(std::string(what) + " did not return an object");
}

AutomationStatus StartWordDocument(Automation& automation, AutomationRef& wordAutomation) {
    AutomationRef created;
    if (auto status = Attempt([&] { created = automation.CreateObject(kWordProgId); }); !status) {
        return status;
    }
    if (!created) {
        return AutomationFault{AutomationFailure::Unavailable,
                               std::string(kWordProgId) + " was not created"};
    }
    wordAutomation = std::move(created);  // the object held before goes now
    return Attempt([&] {
        wordAutomation->PutProperty("Visible", true);
        AsObject(wordAutomation->GetProperty("Documents"), "Documents")->CallMethod("Add");
    });
}

bool ExportDescription(const std::function<std::string()>& readMemo, Automation& automation,
                       AutomationRef& wordAutomation) {
    if (readMemo().empty()) {
        return false;
    }
    if (!StartWordDocument(automation, wordAutomation)) {
        return false;
    }
    // A failure here stays AutomationError: the window has nothing to decide
    // on it but shows its text in the standard error box from the guard of
    // every handler, once the handler (and its busy cursor) has ended.
    const std::array<AutomationValue, 1> text{readMemo()};
    AsObject(wordAutomation->GetProperty("Selection"), "Selection")->CallMethod("TypeText", text);
    return true;
}

}  // namespace framecalc
