// The filter of the number edits: after every change of the text the edit
// keeps only its digits, without leading zeros, and never stays empty.
#pragma once

#include <QLineEdit>
#include <QString>

namespace framecalc {

struct FilterPass {
    QString text;     // what one pass leaves
    int removed = 0;  // characters it removed
};

// One pass over the text: a non-digit at each position is removed, then a
// leading "0" while more than one character remains. A character moved
// back onto a position already passed is left for the next pass.
FilterPass RunFilterPass(QString text);

// Runs on the edit whose text just changed. Its own writes change the text
// again and so run it again, nested, until a pass removes nothing; the
// caret that stays is the one this run computes: where it was, less what
// this run's pass removed before the write, kept within the text.
void ApplyEditFilter(QLineEdit& edit);

}  // namespace framecalc
