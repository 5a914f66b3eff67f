#include "protocol/json_writer.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <simdjson.h>

#include "quote/utf8.h"

namespace framecalc::jsonl {

namespace {

#if !defined(__SSE2__)
// Whether any of the eight bytes of w is a control character, '"' or '\\'
// (bytes of 0x80 and above never count). Exact as a whole, bit tricks per
// byte notwithstanding.
bool HasJsonSpecial(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    const auto hasZero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
    const bool control = ((w - 0x20 * kOnes) & ~w & kHighs) != 0;
    return control || hasZero(w ^ (0x22 * kOnes)) || hasZero(w ^ (0x5C * kOnes));
}
#endif

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\';
}

// The letter after the backslash of each escape that has a short form, by
// the byte it stands for; 0 for the others, written \u00XX.
constexpr auto kShortEscapes = [] {
    std::array<char, 256> letters{};
    letters['"'] = '"';
    letters['\\'] = '\\';
    letters['\r'] = 'r';
    letters['\n'] = 'n';
    letters['\t'] = 't';
    letters['\b'] = 'b';
    letters['\f'] = 'f';
    return letters;
}();

constexpr std::ptrdiff_t kBlock = 16;         // bytes looked at in one step
constexpr std::ptrdiff_t kLongestEscape = 6;  // \u00XX

// Writes the escape of c at w; returns the end of what it wrote.
char* WriteEscape(char* w, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    *w++ = '\\';
    // A table, not a switch: a line break's CR and LF alternate, which a
    // jump by the byte would mispredict every time.
    if (const char letter = kShortEscapes[c]; letter != 0) {
        *w++ = letter;
        return w;
    }
    *w++ = 'u';
    *w++ = '0';
    *w++ = '0';
    *w++ = kHex[c >> 4];
    *w++ = kHex[c & 0xF];
    return w;
}

void AppendEscaped(std::string& out, unsigned char c) {
    char escape[kLongestEscape];
    out.append(escape, WriteEscape(escape, c));
}

// Copies the kBlock bytes at p to w and says how many of them come before
// the first that needs an escape (kBlock when none does). Copying the whole
// block is as cheap as looking at it; the bytes past the count are
// overwritten next.
std::ptrdiff_t CopyBlock(const unsigned char* p, char* w) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    const __m128i special =
        _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    return mask == 0 ? kBlock : std::countr_zero(mask);
#else
    std::memcpy(w, p, kBlock);
    for (std::ptrdiff_t i = 0; i < kBlock; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + i, 8);
        if (HasJsonSpecial(word)) {
            while (!NeedsEscape(p[i])) {
                ++i;
            }
            return i;
        }
    }
    return kBlock;
#endif
}

}  // namespace

// `text` as a JSON string literal when it is well-formed UTF-8: only the
// escapes to find. A quote's text is short runs between line breaks, so
// it is written through a buffer on the stack: the string grows once per
// few hundred bytes, not once per run and escape.
void AppendWellFormedJsonString(std::string& out, std::string_view text) {
    std::array<char, 512> buffer;
    char* w = buffer.data();
    const auto makeRoom = [&](std::ptrdiff_t bytes) {
        if (buffer.data() + buffer.size() - w < bytes) {
            out.append(buffer.data(), w - buffer.data());
            w = buffer.data();
        }
    };
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    *w++ = '"';
    while (p < end) {
        makeRoom(kBlock + kLongestEscape);
        if (end - p >= kBlock) {
            const std::ptrdiff_t plain = CopyBlock(p, w);
            p += plain;
            w += plain;
            if (plain == kBlock) {
                continue;
            }
        } else {
            while (p < end && !NeedsEscape(*p)) {
                *w++ = static_cast<char>(*p++);
            }
            if (p == end) {
                break;
            }
        }
        // The escapes, as many as stand together: a line break is two.
        do {
            w = WriteEscape(w, *p++);
            makeRoom(kLongestEscape);
        } while (p < end && NeedsEscape(*p));
    }
    makeRoom(1);
    *w++ = '"';
    out.append(buffer.data(), w - buffer.data());
}

void AppendJsonString(std::string& out, std::string_view text) {
    if (simdjson::validate_utf8(text.data(), text.size())) {
        AppendWellFormedJsonString(out, text);  // as every quote's text is
        return;
    }
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = begin;
    const auto* const end = p + text.size();
    const auto* run = p;  // start of the bytes that are copied as they are
    const auto flush = [&] { out.append(reinterpret_cast<const char*>(run), p - run); };
    out += '"';
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            const auto at = static_cast<std::size_t>(p - begin);
            if (const std::size_t length = Utf8SequenceLength(text, at); length != 0) {
                p += length;
                continue;
            }
            flush();
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not text
        } else if (NeedsEscape(c)) {
            flush();
            AppendEscaped(out, c);
        } else {
            ++p;
            continue;
        }
        run = ++p;
    }
    flush();
    out += '"';
}

void JsonWriter::Hundredths(JsonKey key, std::int64_t hundredths) {
    // The magnitude unsigned: the most negative value has no positive twin.
    const bool negative = hundredths < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(hundredths)
                                             : static_cast<std::uint64_t>(hundredths);
    const std::uint64_t cents = magnitude % 100;
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 100);
    text += '.';
    text += static_cast<char>('0' + cents / 10);
    text += static_cast<char>('0' + cents % 10);
    Literal(key, text);
}

}  // namespace framecalc::jsonl
