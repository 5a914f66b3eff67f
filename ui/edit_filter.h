// The filter of the number edits: after every change of the text the edit
// keeps only its digits, without leading zeros, and never stays empty. The
// pass itself is shared with the browser's number fields
// (form/edit_filter.h); this is the window's handler around it.
#pragma once

#include <QLineEdit>

#include "form/edit_filter.h"

namespace framecalc {

// Runs on the edit whose text just changed. Its own writes change the text
// again and so run it again, nested, until a pass removes nothing; the
// caret that stays is the one this outermost run sets: FilterEdit's for
// the text and caret it started from. The text it leaves is FilterEdit's
// too.
void ApplyEditFilter(QLineEdit& edit);

}  // namespace framecalc
