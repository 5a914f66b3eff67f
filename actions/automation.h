// Late-bound automation of a word processor: objects created by program
// identifier, whose properties and methods are looked up by name at the
// moment of each call. Windows provides it through COM (IDispatch); other
// platforms drive LibreOffice Writer through UNO with an object model that
// answers to the same names (office_automation.h).
//
// The export (word_export.cpp) speaks Word's member names itself rather
// than calling steps of its own that each backend would implement: so the
// very calls that Word receives on Windows, their order and which of their
// failures stay silent, are tested on every platform against a recording
// stand-in. No Word runs where the Windows build is tested.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace framecalc {

class AutomationObject;

// A counted reference to an automation object; empty for none. Dropping the
// last copy releases the object.
using AutomationRef = std::shared_ptr<AutomationObject>;

// Argument and result values. Strings are UTF-8 here; each backend converts
// them to its own wide string type.
using AutomationValue =
    std::variant<std::monostate, bool, std::int32_t, std::string, AutomationRef>;

// What kind of failure a step met: callers decide on this, never on the
// text, which is the automation's own and only shown.
enum class AutomationFailure {
    Refused,         // the automation answered the step with an error
    Unavailable,     // the word processor is missing or cannot be started
    NoAnswer,        // no answer in time; the word processor may still be busy
    ConnectionLost,  // the connection to the word processor is gone
};

struct AutomationFault {
    AutomationFailure kind = AutomationFailure::Refused;
    std::string message;
};

// A step's value or its fault.
template <class T>
using AutomationResult = std::variant<T, AutomationFault>;

// What a step that gives nothing back came to: true when it went through,
// else its fault says what happened.
class AutomationStatus {
  public:
    AutomationStatus() = default;
    AutomationStatus(AutomationFault fault) : fault_(std::move(fault)) {}  // a fault is a status
    explicit operator bool() const { return !fault_; }
    const std::optional<AutomationFault>& Fault() const { return fault_; }

  private:
    std::optional<AutomationFault> fault_;
};

// The late-bound members below raise this, as COM's own calls fail from any
// depth of a script; it carries the fault. Attempt() turns it back into a
// value where a caller decides.
class AutomationError : public std::runtime_error {
  public:
    explicit AutomationError(const std::string& message)
        : AutomationError(AutomationFault{AutomationFailure::Refused, message}) {}
    explicit AutomationError(AutomationFault fault)
        : std::runtime_error(fault.message), fault_(std::move(fault)) {}
    const AutomationFault& Fault() const { return fault_; }

  private:
    AutomationFault fault_;
};

// Runs steps of the automation and gives their failure as a value.
template <class Steps>
AutomationStatus Attempt(Steps&& steps) {
    try {
        std::forward<Steps>(steps)();
    } catch (const AutomationError& error) {
        return error.Fault();
    }
    return {};
}

class AutomationObject {
  public:
    virtual ~AutomationObject() = default;
    // Writes a property; `args` are the indexes of a parameterised property.
    virtual void PutProperty(std::string_view name, const AutomationValue& value,
                             std::span<const AutomationValue> args = {}) = 0;
    virtual AutomationValue GetProperty(std::string_view name,
                                        std::span<const AutomationValue> args = {}) = 0;
    virtual AutomationValue CallMethod(std::string_view name,
                                       std::span<const AutomationValue> args = {}) = 0;
};

// How the caller's thread spends the time while a call into the word
// processor runs elsewhere: the window goes on drawing meanwhile, so that a
// slow or hung word processor does not freeze it.
class CallWaiter {
  public:
    virtual ~CallWaiter() = default;
    // Returns once `finished()` is true or `until` has passed, and returns
    // what `finished()` then says. Called on the caller's thread only.
    virtual bool WaitUntil(const std::function<bool()>& finished,
                           std::chrono::steady_clock::time_point until) = 0;
    // Called from another thread once `finished()` has turned true, also
    // when no one waits any more: makes a waiting WaitUntil look again.
    virtual void Wake() = 0;
};

// Creates objects by program identifier ("Word.Application").
class Automation {
  public:
    virtual ~Automation() = default;
    virtual AutomationRef CreateObject(std::string_view progId) = 0;
    // Where the calls of the objects created from now on wait. Backends whose
    // calls do not run elsewhere (COM, whose own modal loop runs the
    // window's messages meanwhile) have no use for it.
    virtual void SetCallWaiter(std::shared_ptr<CallWaiter>) {}
};

// The reference held in a value, or an AutomationError when it holds none.
AutomationRef AsObject(const AutomationValue& value, std::string_view what);

// The platform's automation: COM on Windows, the LibreOffice module
// elsewhere (creation fails when the module or the office is missing).
std::unique_ptr<Automation> MakeSystemAutomation();

// The component-object support of the user-interface thread: on Windows
// CoInitialize (single-threaded apartment) for its lifetime, nothing
// elsewhere. main() makes one first of all and lets it go last, after the
// shared state that holds WordAutomation.
class ComponentObjectSupport {
  public:
    ComponentObjectSupport();
    ~ComponentObjectSupport();
    ComponentObjectSupport(const ComponentObjectSupport&) = delete;
    ComponentObjectSupport& operator=(const ComponentObjectSupport&) = delete;

  private:
    [[maybe_unused]] bool initialised_ = false;
};

}  // namespace framecalc
