// The shop's settings file: its four contacts, its name, its offers' terms
// and its prices, in TOML.
//
//   [contacts]
//   site_base_url = "https://www.example-shop.ru"
//   site_display_name = "www.example-shop.ru"
//   order_mailbox = "zakaz@example-shop.ru"
//   consult_phone = "+7 (495) 123-45-67"
//   shop_name = "Рамки на заказ"   # before the site in the answer text;
//                                  # none: the built-in name
//
//   [offer]             # a commercial offer's terms, each optional:
//   valid_days = 30     # how long its prices hold, 1 to 3650 days
//   vat = 22            # the tax rate in percent, or "none" (the default)
//   legal_name = "ООО «Рамки»"   # and inn, kpp, address, note: texts
//
//   [prices]            # any rates of the price list, by role; the rest
//   markup = 1.15       # keep their built-in values
//   [prices.frame]
//   plasticMouldingPerMetre = 100
//
// Every rate is read from the text of its number as the file writes it,
// never through a binary floating-point value. A file is taken whole or
// not at all: the first fault is reported with the file, the line and the
// key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/shop.h"

namespace framecalc {

// Settings files are a page or two; a bigger one is not a settings file.
inline constexpr std::size_t kShopFileMaxBytes = 1 << 20;

// Reads the file at `path` (UTF-8); only a regular file, and never waits for
// a writer (a named pipe is refused at once).
std::variant<ShopFile, ShopFileFault> ReadShopFile(const std::string& path);

// Where a program looks for the shop's settings file when none is named, in
// order: on Windows the folder of the program (a zip unpacked anywhere)
// and then the program's folder under %ProgramData% (written by the
// installer); elsewhere the one in the system's configuration folder.
std::vector<std::string> ShopFilePlaces();

// The settings a program runs with: the file `named` names (which must
// exist), else the first of ShopFilePlaces() that exists, else
// BuiltInShop(). A file is taken whole or refused.
std::variant<ShopFile, ShopFileFault> LoadShop(const std::string* named);

#ifndef _WIN32

// Which file a settings file is, and its size and modification time, as
// fstat tells them of the file opened: two equal stamps a moment apart tell
// that nobody was writing it meanwhile.
struct ShopFileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds

    bool operator==(const ShopFileStamp&) const = default;
};

// A look at the settings a running program would read again: as LoadShop,
// but where the settings in effect came from a file that is no longer
// there (for a moment, perhaps, while it is replaced) that is a fault,
// never a reason to take the built-in settings: only a start without any
// file does.
struct ShopFileLook {
    std::string path;  // empty: the built-in settings
    int error = 0;     // errno where the file could not be opened
    std::optional<ShopFileStamp> stamp;
    // Unset where the file was not read: only a regular file whose stamp
    // equals the one asked for is, and taken only where it stayed so until
    // read to the end. A fault found before reading is given at once.
    std::optional<std::variant<ShopFile, ShopFileFault>> read;
};
ShopFileLook LookAtShopFile(const std::string* named, const ShopFile& inEffect,
                            const ShopFileStamp* settled);

#endif

// Reads settings from `text`, reported as coming from `path`.
std::variant<ShopFile, ShopFileFault> ParseShopFile(std::string_view text, std::string_view path);

}  // namespace framecalc
