#include "ui/edit_filter.h"

#include <algorithm>

namespace framecalc {

namespace {

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

}  // namespace

FilterPass RunFilterPass(QString text) {
    FilterPass pass;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text.size() > i && !IsDigit(text.at(i))) {
            text.remove(i, 1);
            ++pass.removed;
        }
        if (text.size() > 1 && text.at(0) == QLatin1Char('0')) {
            text.remove(0, 1);
            ++pass.removed;
        }
    }
    pass.text = std::move(text);
    return pass;
}

void ApplyEditFilter(QLineEdit& edit) {
    const int caret0 = edit.cursorPosition();
    const FilterPass pass = RunFilterPass(edit.text());
    // QLineEdit::setText re-emits textChanged synchronously, which nests the
    // next run; it would also move the caret and drop the undo history when
    // the text is the same, so an unchanged text is not written at all.
    if (pass.text != edit.text()) {
        edit.setText(pass.text);
    }
    if (edit.text().isEmpty()) {
        edit.setText(QStringLiteral("0"));
    }
    // setCursorPosition ignores positions past the end, so keep it within.
    const int length = static_cast<int>(edit.text().size());
    edit.setCursorPosition(std::clamp(caret0 - pass.removed, 0, length));
}

}  // namespace framecalc
