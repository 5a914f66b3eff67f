#include "ui/edit_filter.h"

#include <QString>
#include <algorithm>

namespace framecalc {

void ApplyEditFilter(QLineEdit& edit) {
    const int caret0 = edit.cursorPosition();
    // QString and std::u16string hold the same UTF-16 code units.
    const FilterPass pass = RunFilterPass(edit.text().toStdU16String());
    const QString left = QString::fromStdU16String(pass.text);
    // QLineEdit::setText re-emits textChanged synchronously, which nests the
    // next run; it would also move the caret and drop the undo history when
    // the text is the same, so an unchanged text is not written at all.
    if (left != edit.text()) {
        edit.setText(left);
    }
    if (edit.text().isEmpty()) {
        edit.setText(QStringLiteral("0"));
    }
    // setCursorPosition ignores positions past the end, so keep it within.
    const int length = static_cast<int>(edit.text().size());
    edit.setCursorPosition(std::clamp(caret0 - pass.removed, 0, length));
}

}  // namespace framecalc
