#include "ui/edit_filter.h"

#include <QString>
#include <string>

namespace framecalc {

void ApplyEditFilter(QLineEdit& edit) {
    // QString and std::u16string hold the same UTF-16 code units.
    const std::u16string text = edit.text().toStdU16String();
    // The caret the shared filter leaves: whether the nested runs end by
    // writing "0" into an emptied edit, which puts the caret after it, shows
    // there and not in this run's own pass.
    const int caret = FilterEdit(text, edit.cursorPosition()).caret;
    const FilterPass pass = RunFilterPass(text);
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
    edit.setCursorPosition(caret);
}

}  // namespace framecalc
