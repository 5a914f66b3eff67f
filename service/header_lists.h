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

}  // namespace framecalc::serve
