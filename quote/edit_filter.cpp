#include "quote/edit_filter.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace framecalc {

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

FilterPass RunFilterPass(std::u16string text) {
    FilterPass pass;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (text.size() > i && !IsDigit(text[i])) {
            text.erase(i, 1);
            ++pass.removed;
        }
        if (text.size() > 1 && text[0] == u'0') {
            text.erase(0, 1);
            ++pass.removed;
        }
    }
    pass.text = std::move(text);
    return pass;
}

// The window's handler writes each pass's text, which runs it again, nested,
// until a pass removes nothing; then it writes "0" into an empty edit. Every
// nested run sets its caret before the outermost one, so the outermost
// run's caret is the one that stays.
FilteredEdit FilterEdit(std::u16string text, int caret) {
    FilterPass pass = RunFilterPass(std::move(text));
    const int firstRemoved = pass.removed;
    while (pass.removed > 0) {
        pass = RunFilterPass(std::move(pass.text));
    }
    if (pass.text.empty()) {
        // Not `= u"0"`: GCC 12 warns wrongly about that at -O2 (-Wrestrict).
        pass.text.push_back(u'0');
    }
    // In 64 bits, so that no caret the caller passes can overflow.
    const long long length = static_cast<long long>(pass.text.size());
    const long long at = std::clamp(static_cast<long long>(caret) - firstRemoved, 0LL, length);
    return {std::move(pass.text), static_cast<int>(at)};
}

}  // namespace framecalc
