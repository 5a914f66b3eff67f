// The first line of an answer, as every tab words it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace framecalc {

// "<item> - <quantity> шт."
std::string ComposeSummaryLine(std::string item, std::string_view quantityText);

// An item with a size: "<name> (<width>х<height>мм, <option>, ...)"; an
// empty option is one the request does not have and is left out.
std::string SizedItem(std::string_view name, std::string_view widthText,
                      std::string_view heightText, std::initializer_list<std::string_view> options);

}  // namespace framecalc
