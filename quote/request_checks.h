// The checks of a request's values, as each quote lists them.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "quote/quote.h"

namespace framecalc {

// One check: whether it failed, the request field it is about (its key)
// and its message.
struct RequestCheck {
    bool failed;
    std::string_view field;
    std::string_view message;
};

// The validation message of the checks that failed, in order, or nothing
// when all passed.
std::optional<ValidationMessage> FailedChecks(std::initializer_list<RequestCheck> checks);

}  // namespace framecalc
