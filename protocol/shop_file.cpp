#include "protocol/shop_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

// Errors as values: a refused file is the caller's to report.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace framecalc {

namespace {

int LineOf(const toml::node& node) {
    return static_cast<int>(node.source().begin.line);
}

// The text a value node stands on, as the file writes it.
std::string_view SourceText(const std::vector<std::string_view>& lines, const toml::node& node) {
    const toml::source_region& where = node.source();
    if (where.begin.line == 0 || where.begin.line != where.end.line ||
        where.begin.line > lines.size() || where.end.column <= where.begin.column) {
        return {};
    }
    const std::string_view line = lines[where.begin.line - 1];
    const std::size_t from = where.begin.column - 1;
    if (from >= line.size()) {
        return {};
    }
    return line.substr(from, where.end.column - where.begin.column);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

struct Reader {
    std::string path;
    std::vector<std::string_view> lines;
    // Each rate's role, text and line, in the order of the file.
    std::vector<std::string> roles;
    std::vector<std::string_view> texts;
    std::vector<int> rateLines;

    ShopFileFault Fault(int line, std::string key, std::string message) const {
        return {path, line, std::move(key), std::move(message)};
    }

    // Collects the leaves of [prices] as rates; a fault stops the walk.
    std::optional<ShopFileFault> CollectRates(const toml::table& table, const std::string& prefix) {
        for (const auto& [key, node] : table) {
            const std::string role =
                prefix.empty() ? std::string(key.str()) : prefix + "." + std::string(key.str());
            if (const toml::table* inner = node.as_table()) {
                if (auto fault = CollectRates(*inner, role)) {
                    return fault;
                }
                continue;
            }
            if (!node.is_integer() && !node.is_floating_point()) {
                return Fault(LineOf(node), "prices." + role,
                             "a rate is a number such as 120 or 0.05");
            }
            roles.push_back(role);
            texts.push_back(SourceText(lines, node));
            rateLines.push_back(LineOf(node));
        }
        return std::nullopt;
    }
};

}  // namespace

std::variant<ShopFile, ShopFileFault> ParseShopFile(std::string_view text, std::string_view path) {
    Reader reader{std::string(path), SplitLines(text), {}, {}, {}};
    toml::parse_result parsed = toml::parse(text, path);
    if (!parsed) {
        const toml::parse_error& error = parsed.error();
        return reader.Fault(static_cast<int>(error.source().begin.line), {},
                            std::string(error.description()));
    }
    const toml::table& root = parsed.table();
    ShopFile file;
    file.Path = std::string(path);
    for (const auto& [key, node] : root) {
        if (key.str() != "contacts" && key.str() != "prices") {
            return reader.Fault(LineOf(node), std::string(key.str()),
                                "is not a setting of the shop (contacts and prices are)");
        }
        if (!node.is_table()) {
            return reader.Fault(LineOf(node), std::string(key.str()), "must be a [table]");
        }
    }
    const toml::table* contacts = root["contacts"].as_table();
    if (contacts == nullptr) {
        return reader.Fault(0, "contacts", "the shop's four contacts are missing");
    }
    for (const auto& [key, node] : *contacts) {
        bool known = false;
        for (const ShopText& contact : kShopTexts) {
            known = known || contact.fileKey == key.str();
        }
        if (!known) {
            return reader.Fault(LineOf(node), "contacts." + std::string(key.str()),
                                "is not one of the shop's contacts");
        }
    }
    for (const ShopText& contact : kShopTexts) {
        const toml::node* node = contacts->get(contact.fileKey);
        const std::string key = "contacts." + std::string(contact.fileKey);
        if (node == nullptr && contact.optional) {
            file.*contact.member = BuiltInShop().*contact.member;
            continue;
        }
        if (node == nullptr) {
            return reader.Fault(0, key, "is missing");
        }
        const auto value = node->value<std::string>();
        if (!value || value->empty()) {
            return reader.Fault(LineOf(*node), key, "must be a text in quotes, not empty");
        }
        file.*contact.member = *value;
    }
    if (const toml::table* prices = root["prices"].as_table()) {
        if (auto fault = reader.CollectRates(*prices, {})) {
            return *std::move(fault);
        }
    }
    std::vector<RateText> changes;
    for (std::size_t i = 0; i < reader.roles.size(); ++i) {
        changes.push_back({reader.roles[i], reader.texts[i]});
    }
    auto list = PriceList::WithChanges(changes);
    if (auto* fault = std::get_if<RateFault>(&list)) {
        int line = 0;
        for (std::size_t i = 0; i < reader.roles.size(); ++i) {
            if (reader.roles[i] == fault->role) {
                line = reader.rateLines[i];
            }
        }
        return reader.Fault(line, "prices." + fault->role, fault->Message());
    }
    file.Prices = std::get<PriceList>(std::move(list));
    return file;
}

std::variant<ShopFile, ShopFileFault> ReadShopFile(const std::string& path) {
    // The path is UTF-8 on every system; Windows wants it as wide text.
    const std::filesystem::path where(
        std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    std::ifstream in(where, std::ios::binary);
    if (!in) {
        return ShopFileFault{path, 0, {}, std::string("cannot be read: ") + std::strerror(errno)};
    }
    std::string text;
    char buffer[8192];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kShopFileMaxBytes) {
            return ShopFileFault{path,
                                 0,
                                 {},
                                 "is larger than " + std::to_string(kShopFileMaxBytes) +
                                     " bytes: not a settings file"};
        }
    }
    if (in.bad()) {
        return ShopFileFault{path, 0, {}, "cannot be read"};
    }
    return ParseShopFile(text, path);
}

std::variant<ShopFile, ShopFileFault> LoadShop(const std::string* named) {
    if (named != nullptr) {
        return ReadShopFile(*named);
    }
    for (const std::string& place : ShopFilePlaces()) {
        std::error_code error;
        const std::filesystem::path where(
            std::u8string(reinterpret_cast<const char8_t*>(place.data()), place.size()));
        // Anything there, even what cannot be read, is the shop's file: a
        // calculator must not fall back to other prices behind its back.
        if (std::filesystem::symlink_status(where, error).type() !=
            std::filesystem::file_type::not_found) {
            return ReadShopFile(place);
        }
    }
    return BuiltInShop();
}

}  // namespace framecalc
