// The person mode's subcommands and options are declared with the request
// fields they give (quote/quote.h: each request's help and each field's
// option, which protocol/request_schema.h carries). What the command line
// needs of them is checked here, so that a field added without a usable
// option does not build.
#pragma once

#include <cstddef>
#include <string_view>

#include "protocol/request_schema.h"

namespace framecalc::cli {

// Every tab has its help and every field an option with its help, and no
// two fields of a tab share an option (CLI11 would refuse at start-up).
constexpr bool EveryFieldHasAnOption() {
    bool all = true;
    ForEachSchema([&](const auto& schema) {
        all = all && !schema.about.empty();
        std::size_t index = 0;
        ForEachField(schema, [&](const auto& field) {
            all = all && !field.person.option.empty() && !field.person.about.empty();
            std::size_t other = 0;
            ForEachField(schema, [&](const auto& earlier) {
                all = all && (other >= index || earlier.person.option != field.person.option);
                ++other;
            });
            ++index;
        });
    });
    return all;
}
static_assert(EveryFieldHasAnOption(), "a request field has no person-mode option of its own");

}  // namespace framecalc::cli
