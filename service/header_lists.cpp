/*
 * Pulls weighed HTTP header lists apart without copying: what Trimmed returns is a view into the
 * caller's text, which must outlive it. Weight walks an item's parameters, using Trimmed for the
 * blanks and SameWord to find "q", and ForEachWeighed leaves out an item for which it gives -1.
 */
#include "service/header_lists.h"

#include <algorithm>

namespace framecalc::serve {

std::string_view Trimmed(std::string_view text) {
    const std::size_t from = text.find_first_not_of(" \t");
    if (from == std::string_view::npos) {
        return {};
    }
    return text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
               return lower(x) == lower(y);
           });
}

int Weight(std::string_view parameters) {
    int weight = 1000;
    while (!parameters.empty()) {
        const std::size_t semicolon = parameters.find(';');
        const std::string_view parameter = Trimmed(parameters.substr(0, semicolon));
        parameters = semicolon == std::string_view::npos ? std::string_view{}
                                                         : parameters.substr(semicolon + 1);
        const std::size_t eq = parameter.find('=');
        if (eq == std::string_view::npos || !SameWord(Trimmed(parameter.substr(0, eq)), "q")) {
            continue;
        }
        // 0, 1, or 0. and up to three digits, or 1. and zeros.
        const std::string_view value = Trimmed(parameter.substr(eq + 1));
        // Five characters hold the longest form, "0.125"; "0." passes too and weighs 0.
        if (value.empty() || value.size() > 5 || (value[0] != '0' && value[0] != '1') ||
            (value.size() > 1 && value[1] != '.')) {
            return -1;
        }
        int thousandths = (value[0] - '0') * 1000;
        int scale = 100;
        // A lone "0" or "1" has no third character, and substr past the end would throw, hence the
        // min.
        for (const char c : value.substr(std::min<std::size_t>(2, value.size()))) {
            if (c < '0' || c > '9') {
                return -1;
            }
            // "0.85" adds 800, then 50: 850.
            thousandths += (c - '0') * scale;
            scale /= 10;
        }
        // "1.000" passes, "1.001" makes 1001 and is refused.
        if (thousandths > 1000) {
            return -1;
        }
        // A later "q" replaces an earlier one.
        weight = thousandths;
    }
    return weight;
}

}  // namespace framecalc::serve
