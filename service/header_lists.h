// Pieces of HTTP header values that more than one header needs: the
// blanks around a list's items, case-blind tokens and their "q" weights.
#pragma once

#include <string_view>

namespace framecalc::serve {

std::string_view Trimmed(std::string_view text);
// Tokens are case-blind (ASCII only).
bool SameWord(std::string_view a, std::string_view b);
// The weight of an item's parameters ("; q=0.8") in thousandths, 1000 when
// none is given, or -1 for one that is no weight.
int Weight(std::string_view parameters);

// Calls each(value, weight) for every item of a weighed list (Accept,
// Accept-Encoding): its value trimmed, its weight as Weight gives it.
// Items without a value, or with a weight that is none, are left out.
template <class Each>
void ForEachWeighed(std::string_view list, Each&& each) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        const std::string_view value = Trimmed(item.substr(0, semicolon));
        const int weight = Weight(semicolon == std::string_view::npos ? std::string_view{}
                                                                      : item.substr(semicolon + 1));
        if (!value.empty() && weight >= 0) {
            each(value, weight);
        }
    }
}

}  // namespace framecalc::serve
