// The filter of the number edits, shared by the window and the WebAssembly
// module of the browser's number fields: after every change of the text an
// edit keeps only its digits, without leading zeros, and never stays empty.
// Texts and carets count UTF-16 code units, as QString and JavaScript do, so
// that a caret means the same position everywhere.
#pragma once

#include <string>

namespace framecalc {

struct FilterPass {
    std::u16string text;  // what one pass leaves
    int removed = 0;      // code units it removed
};

// One pass over the text: a non-digit (anything but U+0030 to U+0039) at
// each position is removed, then a leading "0" while more than one unit
// remains. A unit moved back onto a position already passed is left for the
// next pass.
FilterPass RunFilterPass(std::u16string text);

struct FilteredEdit {
    std::u16string text;  // what the edit holds in the end
    int caret = 0;        // where its caret stays
};

// The outcome of the whole filter on an edit whose text has just become
// `text` with the caret at `caret`, nested runs included: passes repeat
// until one removes nothing, and "0" replaces an empty result, with the
// caret after it so that the next digit typed replaces it; otherwise the
// caret is `caret` less what the first pass removed, kept within the final
// text (a caret below 0 or past the end is allowed and kept within as well).
FilteredEdit FilterEdit(std::u16string text, int caret);

}  // namespace framecalc
