// A tab's form as values: what its controls hold, by the request field they
// fill, and the way between those values and the tab's request. The window
// and the price widget read their controls into these values; the defaults
// they start from are the request's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "form/tab_forms.h"
#include "protocol/request_schema.h"
#include "quote/quote.h"

namespace framecalc::form {

// An edit's text or a choice's named value, or a flag.
using FieldValue = std::variant<std::string, bool>;

class FormValues {
  public:
    void Set(std::string_view key, FieldValue value) {
        for (auto& [k, v] : values_) {
            if (k == key) {
                v = std::move(value);
                return;
            }
        }
        values_.emplace_back(std::string(key), std::move(value));
    }

    const FieldValue* Find(std::string_view key) const {
        for (const auto& [k, v] : values_) {
            if (k == key) {
                return &v;
            }
        }
        return nullptr;
    }

    // The text of `key`, empty when it holds none.
    std::string_view Text(std::string_view key) const {
        const FieldValue* value = Find(key);
        const auto* text = value != nullptr ? std::get_if<std::string>(value) : nullptr;
        return text != nullptr ? std::string_view(*text) : std::string_view();
    }

  private:
    std::vector<std::pair<std::string, FieldValue>> values_;
};

namespace detail {
// The value of a field of `request` as a form holds it.
template <class Field, class Request>
FieldValue FieldOf(const Field& field, const Request& request) {
    if constexpr (kIsNamedField<Field>) {
        return std::string(NameOf(field, request.*field.member));
    } else {
        return request.*field.member;
    }
}
}  // namespace detail

// The value of `key` in a default request of `schema`: where a form starts.
// Nothing for a key the request does not hold.
template <class Schema>
std::optional<FieldValue> DefaultValue(const Schema& schema, std::string_view key) {
    const typename Schema::Request request{};
    std::optional<FieldValue> found;
    ForEachField(schema, [&](const auto& field) {
        if (field.key == key) {
            found = detail::FieldOf(field, request);
        }
    });
    return found;
}

// Why a form's values make no request: the first key at fault.
struct ValueFault {
    std::string key;
};

// The request the values describe. A key the values do not hold keeps the
// request's default (or its flag's rule); a value of the wrong kind, or a
// name the field does not know, is a fault of the form's description.
template <class Schema>
std::variant<typename Schema::Request, ValueFault> RequestFromValues(const Schema& schema,
                                                                     const FormValues& values) {
    typename Schema::Request request{};
    std::optional<ValueFault> fault;
    ForEachField(schema, [&](const auto& field) {
        using Field = std::decay_t<decltype(field)>;
        const FieldValue* value = values.Find(field.key);
        if (value == nullptr || fault) {
            return;
        }
        if constexpr (kIsFlagField<Field>) {
            if (const bool* flag = std::get_if<bool>(value)) {
                request.*field.member = *flag;
                return;
            }
        } else if constexpr (kIsNamedField<Field>) {
            if (const auto* name = std::get_if<std::string>(value)) {
                if (const auto named = FindNamed(*field.names, *name)) {
                    request.*field.member = *named;
                    return;
                }
            }
        } else {
            if (const auto* text = std::get_if<std::string>(value)) {
                request.*field.member = *text;
                return;
            }
        }
        fault = ValueFault{std::string(field.key)};
    });
    if (fault) {
        return *fault;
    }
    ApplyDefaultRules(schema, request,
                      [&](std::string_view key) { return values.Find(key) != nullptr; });
    return request;
}

// Calls f(schema) with the request schema of the tab named `tab`; false
// when there is none.
template <class F>
bool WithSchema(std::string_view tab, F&& f) {
    bool found = false;
    ForEachSchema([&](const auto& schema) {
        if (!found && schema.tab == tab) {
            found = true;
            f(schema);
        }
    });
    return found;
}

// What a tab's controls show at start-up: an edit's text, the value of the
// choice made in a section (the request's default, or the choice that
// stands in a group the request does not hold), a check box's state.
std::string StartingText(const TabForm& form, const NumberField& field);
std::string StartingChoice(const TabForm& form, const Section& section);
bool StartingCheck(const TabForm& form, const Section& section);

// The place of the choice `value` among the section's choices, or -1.
int ChoiceIndex(const Section& section, std::string_view value);

// The request of the tab `form` that the values describe.
std::variant<QuoteRequest, ValueFault> RequestFor(const TabForm& form, const FormValues& values);

}  // namespace framecalc::form
