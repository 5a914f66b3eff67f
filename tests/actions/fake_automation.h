// A recording stand-in for the word processor's automation: every operation
// is written to one log, and any member can be made to fail.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "actions/automation.h"

namespace framecalc::testing {

// FakeAutomation and the FakeObjects made from it all refer to one FakeWord, so the log keeps the
// calls on different objects in the order they happened. Each operation passes through Step before
// it yields a result, and a refused one throws from there. The FakeWord is held by plain reference
// and must outlive them all.
struct FakeWord {
    std::vector<std::string> log;
    std::set<std::string> failing;  // "create", "Visible", "Documents", "Add", ...
    int created = 0;
    // Weak, so that recording an application does not keep it alive and a test can see when its
    // last owner let go.
    std::vector<std::weak_ptr<AutomationObject>> applications;

    void Step(const std::string& entry, const std::string& member) {
        // Logged before the check, so a refused operation still leaves its entry.
        log.push_back(entry);
        // Matched by member name alone: "Add" fails on whichever object it is used.
        if (failing.count(member) != 0) {
            throw AutomationError(member + " refused by the fake");
        }
    }
};

class FakeObject final : public AutomationObject {
  public:
    FakeObject(FakeWord& word, std::string name) : word_(word), name_(std::move(name)) {}

    void PutProperty(std::string_view member, const AutomationValue& value,
                     std::span<const AutomationValue> args) override {
        std::string shown = "?";
        if (const bool* b = std::get_if<bool>(&value)) {
            shown = *b ? "true" : "false";
        }
        word_.Step(name_ + " put " + std::string(member) + "=" + shown +
                       (args.empty() ? "" : " with arguments"),
                   std::string(member));
    }

    AutomationValue GetProperty(std::string_view member,
                                std::span<const AutomationValue> args) override {
        word_.Step(name_ + " get " + std::string(member) + (args.empty() ? "" : " with arguments"),
                   std::string(member));
        // A new object for each get, named by its path: "Documents" of "app1" becomes
        // "app1.Documents".
        return AutomationRef(
            std::make_shared<FakeObject>(word_, name_ + "." + std::string(member)));
    }

    AutomationValue CallMethod(std::string_view member,
                               std::span<const AutomationValue> args) override {
        std::string entry = name_ + " call " + std::string(member) + "(";
        for (const auto& a : args) {
            // No separator: the strings a and b show as "a""b".
            entry += std::holds_alternative<std::string>(a) ? "\"" + std::get<std::string>(a) + "\""
                                                            : "?";
        }
        word_.Step(entry + ")", std::string(member));
        return AutomationValue{};
    }

  private:
    FakeWord& word_;
    std::string name_;
};

class FakeAutomation final : public Automation {
  public:
    explicit FakeAutomation(FakeWord& word) : word_(word) {}

    AutomationRef CreateObject(std::string_view progId) override {
        word_.Step("create " + std::string(progId), "create");
        // Counted only once Step has passed, so a refused creation uses up no number.
        auto app = std::make_shared<FakeObject>(word_, "app" + std::to_string(++word_.created));
        word_.applications.push_back(app);
        return app;
    }

  private:
    FakeWord& word_;
};

}  // namespace framecalc::testing
