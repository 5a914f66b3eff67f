// The tabs' forms as one JSON document, for front ends that are not written
// in C++: the price widget's page is generated from it at build time. Every
// default is resolved, so a reader needs nothing else.
#pragma once

#include <string>

namespace framecalc::form {

// {"tabs":[{"tab","caption","sheet","button","calculate",
//           "sections":[...], "hideRules":[...], "fixRules":[...]}, ...]}
// A section has "kind" (numbers, buttons, items, check, colours), "name",
// "key", "caption" (as the window shows it), "hint", and by kind: "fields"
// (name, key, caption, maxLength, hint, value), "choices" (name, value,
// text, hint, enabled, link, checked), "columns", "applies", "checked", or
// "colours" (name, hint, value, fill, rgb as #rrggbb, checked).
std::string FormsJson();

}  // namespace framecalc::form
