/*
 * Lets callers that know only a form and a section at run time use the schema templates of the
 * header. The starting functions look a key up in a default-built request and unwrap the variant,
 * falling back to an empty string or false when the key is absent or holds the other type.
 * RequestFor goes the opposite way, from values to a request. Both directions choose the schema by
 * the form's tab, and no state is kept between calls.
 */
#include "form/form_values.h"

namespace framecalc::form {

namespace {

std::optional<FieldValue> Default(const TabForm& form, std::string_view key) {
    std::optional<FieldValue> value;
    // For an unknown tab the lambda never runs, so the result is empty, just as for an unknown
    // key.
    WithSchema(form.tab, [&](const auto& schema) { value = DefaultValue(schema, key); });
    return value;
}

}  // namespace

std::string StartingText(const TabForm& form, const NumberField& field) {
    const auto value = Default(form, field.key);
    const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
    return text != nullptr ? *text : std::string();
}

std::string StartingChoice(const TabForm& form, const Section& section) {
    if (section.key.empty()) {
        return std::string(section.standing);
    }
    const auto value = Default(form, section.key);
    const auto* name = value ? std::get_if<std::string>(&*value) : nullptr;
    return name != nullptr ? *name : std::string();
}

bool StartingCheck(const TabForm& form, const Section& section) {
    const auto value = Default(form, section.key);
    const bool* on = value ? std::get_if<bool>(&*value) : nullptr;
    return on != nullptr && *on;
}

int ChoiceIndex(const Section& section, std::string_view value) {
    for (std::size_t i = 0; i < section.choices.size(); ++i) {
        if (section.choices[i].value == value) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::variant<QuoteRequest, ValueFault> RequestFor(const TabForm& form, const FormValues& values) {
    // This fault survives only when no schema matches the tab; otherwise the lambda overwrites it.
    std::variant<QuoteRequest, ValueFault> outcome = ValueFault{std::string("tab")};
    WithSchema(form.tab, [&](const auto& schema) {
        auto request = RequestFromValues(schema, values);
        if (auto* fault = std::get_if<ValueFault>(&request)) {
            outcome = std::move(*fault);
        } else {
            // Taken by position because the request's type differs from schema to schema.
            outcome = QuoteRequest(std::move(std::get<0>(request)));
        }
    });
    return outcome;
}

}  // namespace framecalc::form
