// A shop's settings as one JSON object: what framecalc-quote --settings
// prints, GET /settings answers and a page's settings.json holds.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "protocol/shop.h"

namespace framecalc::jsonl {

// A shop's settings as one JSON object with a line break, as
// framecalc-quote --settings prints them: the four contacts,
// "DemonstrationBuild" (true while any is a placeholder), "File" (the
// settings file read, or null; left out where `file` says so),
// "ContactsFrom" and, by role in the list's order, every rate in effect as
// {"Text": its decimal, "From": "file" or "default"}.
// With an [orders] table: "OrdersUrl" where it names one, and for the
// administrator alone "Orders", its terms (the password file's path, never
// the password).
// Where the file lives is for the administrator (--settings), not for a
// service's clients.
enum class SettingsFile { Named, LeftOut };
void AppendSettings(std::string& out, const ShopFile& shop,
                    SettingsFile file = SettingsFile::Named);

// Reads settings as AppendSettings writes them (a page's settings file),
// reported as coming from `path`. The contacts are required; a rate whose
// text differs from the built-in one, or that says it is from a file,
// changes the list; a rate is refused as in a settings file.
std::variant<ShopFile, ShopFileFault> ParseSettings(std::string_view text, std::string_view path);

}  // namespace framecalc::jsonl
