#!/usr/bin/env python3
"""Writes quote/separator_table.h: the code points that may be a decimal
separator, as sorted ranges.

A separator is one punctuation mark or symbol. Letters, digits, spaces,
control, format and combining characters and unassigned code points are
left out, and so are dashes and signs, which a reader takes for part of
the number ("0-58", "0+58", "0e58").

Usage: scripts/separator-table.py > quote/separator_table.h
The categories are those of this Python's Unicode database; the file says
which version it was made from.
"""
import unicodedata

# Signs outside the dash punctuation category.
SIGNS = {
    0x002B,  # + PLUS SIGN
    0x00B1,  # ± PLUS-MINUS SIGN
    0x2052,  # ⁒ COMMERCIAL MINUS SIGN
    0x207A,  # ⁺ SUPERSCRIPT PLUS SIGN
    0x207B,  # ⁻ SUPERSCRIPT MINUS
    0x208A,  # ₊ SUBSCRIPT PLUS SIGN
    0x208B,  # ₋ SUBSCRIPT MINUS
    0x2212,  # − MINUS SIGN
    0x2213,  # ∓ MINUS-OR-PLUS SIGN
    0x2214,  # ∔ DOT PLUS
    0x2238,  # ∸ DOT MINUS
    0x2795,  # ➕ HEAVY PLUS SIGN
    0x2796,  # ➖ HEAVY MINUS SIGN
    0xFB29,  # ﬩ HEBREW LETTER ALTERNATIVE PLUS SIGN
    0xFE62,  # ﹢ SMALL PLUS SIGN
    0xFF0B,  # ＋ FULLWIDTH PLUS SIGN
}


def allowed(code):
    category = unicodedata.category(chr(code))
    if code in SIGNS or category == "Pd":
        return False
    return category[0] in "PS"


def ranges():
    start = None
    for code in range(0x110001):
        if code <= 0x10FFFF and allowed(code):
            if start is None:
                start = code
        elif start is not None:
            yield start, code - 1
            start = None


def main():
    rows = list(ranges())
    print("// Made by scripts/separator-table.py from Unicode %s; do not edit."
          % unicodedata.unidata_version)
    print("// The code points that may be a decimal separator: punctuation and")
    print("// symbols, less dashes and signs. Sorted, not overlapping.")
    print("#pragma once")
    print()
    print("#include <array>")
    print("#include <cstdint>")
    print()
    print("namespace framecalc::detail {")
    print()
    print("struct CodePointRange {")
    print("    std::uint32_t first;")
    print("    std::uint32_t last;")
    print("};")
    print()
    print("// clang-format off")
    print("inline constexpr std::array<CodePointRange, %d> kSeparatorRanges{{" % len(rows))
    for first, last in rows:
        print("    {0x%04X, 0x%04X}," % (first, last))
    print("}};")
    print("// clang-format on")
    print()
    print("}  // namespace framecalc::detail")


if __name__ == "__main__":
    main()
