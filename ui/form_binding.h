// The window's controls bound to the tabs' descriptions: reading a tab
// into the values its request is made of, and applying the tab's rules.
// Controls are found by the names the description gives them; one that
// is not there is thrown as a fault of the program.
#pragma once

#include <QWidget>
#include <string_view>

#include "form/form_values.h"
#include "form/tab_forms.h"

namespace framecalc {

// The values of the tab's controls on `sheet`: the edits' texts, the
// chosen options, the check boxes, `colourWord` for the colours, and for
// a section that may be hidden whether it is shown (its own visibility,
// not the window's: the tab may not be the one on screen).
form::FormValues ReadFormValues(const QWidget& sheet, const form::TabForm& tab,
                                std::string_view colourWord);

// The tab's rules as its controls stand now: a choice that hides a group
// hides it (any other shows it again); a choice that fixes a radio group's
// item chooses it and disables the others (any other enables them and
// keeps what is chosen).
void ApplyTabRules(QWidget& sheet, const form::TabForm& tab);

}  // namespace framecalc
