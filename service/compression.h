// Bytes the service makes itself (the generated settings.json), compressed
// in a coding of kCodings as the precompressed files beside the widget's
// are: with Debian's brotli and zlib, at their best ratio, for bytes made
// once and sent many times.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace framecalc::serve {

// `bytes` in the coding named ("br" or "gzip"); nothing for another name
// or when the library fails (it runs out of memory), so that the bytes go
// as they are.
std::optional<std::string> Compressed(std::string_view bytes, std::string_view coding);

}  // namespace framecalc::serve
