#include "form/edit_filter.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace framecalc {

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

// The same as erasing in place at each position, in one sweep: `kept`
// holds, from `front` on, the units now at the positions already passed, and
// `next` is the first unit of `text` not reached yet. Erasing in place would
// take time quadratic in the length of a pasted text.
FilterPass RunFilterPass(std::u16string text) {
    FilterPass pass;
    const std::size_t n = text.size();
    std::u16string kept;
    kept.reserve(n);
    std::size_t front = 0;
    std::size_t next = 0;
    const auto passed = [&] { return kept.size() - front; };
    for (std::size_t i = 0; i < n; ++i) {
        if (passed() + (n - next) > i) {
            // Units that front erasures moved back past position i stay as
            // they are until the next pass.
            while (passed() < i) {
                kept.push_back(text[next++]);
            }
            const char16_t unit = text[next++];
            if (IsDigit(unit)) {
                kept.push_back(unit);
            } else {
                ++pass.removed;
            }
        }
        if (passed() + (n - next) > 1) {
            const bool inKept = passed() > 0;
            if ((inKept ? kept[front] : text[next]) == u'0') {
                ++(inKept ? front : next);
                ++pass.removed;
            }
        }
    }
    pass.text.reserve(passed() + (n - next));
    pass.text.append(kept, front);
    pass.text.append(text, next);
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
        // After the zero, so that the next digit typed replaces it: before
        // it, typing 600 into an erased edit gave 6000.
        return {std::move(pass.text), 1};
    }
    // In 64 bits, so that no caret the caller passes can overflow.
    const long long length = static_cast<long long>(pass.text.size());
    const long long at = std::clamp(static_cast<long long>(caret) - firstRemoved, 0LL, length);
    return {std::move(pass.text), static_cast<int>(at)};
}

}  // namespace framecalc
