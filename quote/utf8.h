// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace framecalc {

// The well-formed UTF-8 sequence starting at text[at]: its code point and
// its length, which is 0 where none starts there. The one reading of UTF-8
// on the C++ side: the checks, the JSON writer's replacements and the
// WebAssembly module's UTF-16 all go through it.
struct Utf8Sequence {
    char32_t code = 0;
    std::size_t length = 0;
};

// At `p`, with `left` bytes from there to the end. By plain pointer and
// inlined: the WebAssembly module's UTF-16 took half as long again through
// a call per character.
[[gnu::always_inline]] inline Utf8Sequence DecodeUtf8(const unsigned char* p, std::size_t left) {
    const auto low = [p](std::size_t k) { return static_cast<char32_t>(p[k] & 0x3Fu); };
    const auto continuation = [p](std::size_t k) { return (p[k] & 0xC0) == 0x80; };
    const unsigned char c = p[0];
    if (c < 0x80) {
        return {c, 1};
    }
    if (c >= 0xC2 && c <= 0xDF) {
        if (left < 2 || !continuation(1)) {
            return {};
        }
        return {((c & 0x1Fu) << 6) | low(1), 2};
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !continuation(1) || !continuation(2)) {
            return {};
        }
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) {
            return {};  // overlong, or a surrogate
        }
        return {((c & 0x0Fu) << 12) | (low(1) << 6) | low(2), 3};
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !continuation(1) || !continuation(2) || !continuation(3)) {
            return {};
        }
        if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) {
            return {};  // overlong, or beyond U+10FFFF
        }
        return {((c & 0x07u) << 18) | (low(1) << 12) | (low(2) << 6) | low(3), 4};
    }
    return {};
}

// Where the sequence at `p` stops being well-formed, for a message that
// names the byte at fault: the offset of the first byte that no sequence
// begun with the bytes before it may have (`left` where the text ends
// first). Only asked where DecodeUtf8 found no sequence.
inline std::size_t Utf8FaultOffset(const unsigned char* p, std::size_t left) {
    const unsigned char c = p[0];
    const std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                               : c >= 0xE0 && c <= 0xEF ? 3
                               : c >= 0xF0 && c <= 0xF4 ? 4
                                                        : 0;
    if (length == 0) {
        return 0;
    }
    // The second byte's range is narrower after four leads: no overlong
    // form, no surrogate, nothing above U+10FFFF.
    const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= left) {
            return left;
        }
        if (p[k] < (k == 1 ? low : 0x80) || p[k] > (k == 1 ? high : 0xBF)) {
            return k;
        }
    }
    return length;
}

inline Utf8Sequence DecodeUtf8(std::string_view text, std::size_t at) {
    return DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at);
}

// Length of the well-formed UTF-8 sequence starting at text[at], or 0.
inline std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    return DecodeUtf8(text, at).length;
}

namespace detail {

// Whether the eight bytes at `at` are all ASCII.
inline bool AsciiWord(std::string_view text, std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    return (word & 0x8080808080808080u) == 0;
}

// Sequence by sequence, the whole way.
inline bool WalksAsUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

}  // namespace detail

inline bool IsValidUtf8(std::string_view text) {
    // Most texts checked are short and ASCII (contacts, sizes, a separator):
    // those are settled without a branch per byte, eight bytes at a time,
    // the last eight overlapping the ones before.
    if (text.size() >= 8) {
        std::size_t at = 0;
        while (at + 8 < text.size() && detail::AsciiWord(text, at)) {
            at += 8;
        }
        // Either a word that is not ASCII stopped it, or the last eight
        // bytes cover what is left.
        if (at + 8 >= text.size() && detail::AsciiWord(text, text.size() - 8)) {
            return true;
        }
    } else {
        unsigned char any = 0;
        for (const char c : text) {
            any |= static_cast<unsigned char>(c);
        }
        if (any < 0x80) {
            return true;
        }
    }
    return detail::WalksAsUtf8(text);
}

}  // namespace framecalc
