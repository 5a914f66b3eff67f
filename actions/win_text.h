// UTF-8 and UTF-16 for the Windows APIs (Windows only).
#pragma once

#include <string>
#include <string_view>

namespace framecalc {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace framecalc
