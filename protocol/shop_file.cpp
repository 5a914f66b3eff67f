#include "protocol/shop_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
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
    // Columns count from 1 and the end column lies just past the value: in "markup = 1.15" the
    // value spans columns 10 to 14, so 4 characters are taken from offset 9.
    const std::size_t from = where.begin.column - 1;
    if (from >= line.size()) {
        return {};
    }
    return line.substr(from, where.end.column - where.begin.column);
}

// Element i is line i + 1 of the text. A text ending in a line break gets an empty last element,
// and an empty text gives one empty line; a CR before the LF stays in its line.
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

// The row of a table of terms whose key in the file is `key`; null for none.
template <class Row, std::size_t N>
const Row* RowOfKey(const Row (&rows)[N], std::string_view key) {
    for (const auto& row : rows) {
        if (row.fileKey == key) {
            return &row;
        }
    }
    return nullptr;
}

// The names of the [offer] table's keys, for the message about another.
std::string OfferKeys() {
    std::string keys = "valid_days, vat";
    for (const OfferTermText& term : kOfferTermTexts) {
        keys += ", " + std::string(term.fileKey);
    }
    return keys;
}

// The names of the [orders] table's keys, for the message about another.
std::string OrdersKeys() {
    std::string keys;
    for (const OrdersTermText& term : kOrdersTermTexts) {
        keys += (keys.empty() ? "" : ", ") + std::string(term.fileKey);
    }
    for (const OrdersTermNumber& term : kOrdersTermNumbers) {
        keys += ", " + std::string(term.fileKey);
    }
    return keys;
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

    // Collects the leaves of [prices] as rates, in the order of the tables;
    // a fault stops the walk. An explicit stack, not recursion: the depth
    // is the file's.
    std::optional<ShopFileFault> CollectRates(const toml::table& prices) {
        struct Open {
            toml::table::const_iterator next;
            toml::table::const_iterator end;
            std::string prefix;
        };
        std::vector<Open> open{{prices.begin(), prices.end(), {}}};
        while (!open.empty()) {
            Open& at = open.back();
            if (at.next == at.end) {
                open.pop_back();
                continue;
            }
            const auto entry = *at.next;
            ++at.next;
            const toml::node& node = entry.second;
            const std::string key(entry.first.str());
            std::string role = at.prefix.empty() ? key : at.prefix + "." + key;
            if (const toml::table* inner = node.as_table()) {
                open.push_back({inner->begin(), inner->end(), std::move(role)});
                continue;
            }
            if (!node.is_integer() && !node.is_floating_point()) {
                return Fault(LineOf(node), "prices." + role,
                             "a rate is a number such as 120 or 0.05");
            }
            roles.push_back(std::move(role));
            texts.push_back(SourceText(lines, node));
            rateLines.push_back(LineOf(node));
        }
        return std::nullopt;
    }

    // The [offer] table: each key known, each value of its form.
    std::optional<ShopFileFault> ReadOffer(const toml::table& table, OfferTerms& terms) const {
        for (const auto& [name, node] : table) {
            const std::string_view key = name.str();
            const std::string dotted = "offer." + std::string(key);
            if (key == "valid_days") {
                const auto days = node.value_exact<std::int64_t>();
                if (!node.is_integer() || !days || *days < kMinValidDays || *days > kMaxValidDays) {
                    return Fault(LineOf(node), dotted,
                                 "how long an offer holds: a whole number of days from " +
                                     std::to_string(kMinValidDays) + " to " +
                                     std::to_string(kMaxValidDays));
                }
                terms.ValidDays = static_cast<int>(*days);
                continue;
            }
            if (key == "vat") {
                // "none", or the rate from the text of its number as written.
                if (node.is_string() && *node.value<std::string>() == kNoVat) {
                    terms.VatPercent.clear();
                    continue;
                }
                const std::string_view text = node.is_integer() || node.is_floating_point()
                                                  ? SourceText(lines, node)
                                                  : std::string_view();
                if (auto fault = VatRateFault(text)) {
                    return Fault(LineOf(node), dotted, *std::move(fault));
                }
                terms.VatPercent = std::string(text);
                continue;
            }
            const OfferTermText* term = RowOfKey(kOfferTermTexts, key);
            if (term == nullptr) {
                return Fault(LineOf(node), dotted,
                             "is not one of the offer's terms (" + OfferKeys() + ")");
            }
            if (!node.is_string()) {
                return Fault(LineOf(node), dotted, "must be a text in quotes");
            }
            std::string value = *node.value<std::string>();
            if (!value.empty() && term->check != nullptr) {
                if (auto fault = term->check(value)) {
                    return Fault(LineOf(node), dotted, *std::move(fault));
                }
            }
            terms.*term->member = std::move(value);
        }
        return std::nullopt;
    }

    // The [orders] table: each key known, each value of its form, the
    // required ones given.
    std::optional<ShopFileFault> ReadOrders(const toml::table& table, OrdersTerms& terms) const {
        for (const auto& [name, node] : table) {
            const std::string_view key = name.str();
            const std::string dotted = "orders." + std::string(key);
            const OrdersTermNumber* number = RowOfKey(kOrdersTermNumbers, key);
            if (number != nullptr) {
                const auto value = node.value_exact<std::int64_t>();
                if (!node.is_integer() || !value || *value < number->min || *value > number->max) {
                    return Fault(LineOf(node), dotted,
                                 "a whole number from " + std::to_string(number->min) + " to " +
                                     std::to_string(number->max));
                }
                terms.*number->member = static_cast<int>(*value);
                continue;
            }
            const OrdersTermText* term = RowOfKey(kOrdersTermTexts, key);
            if (term == nullptr) {
                return Fault(LineOf(node), dotted,
                             "is not one of the orders' settings (" + OrdersKeys() + ")");
            }
            if (!node.is_string()) {
                return Fault(LineOf(node), dotted, "must be a text in quotes");
            }
            std::string value = *node.value<std::string>();
            if (value.empty() && term->required) {
                return Fault(LineOf(node), dotted, "must not be empty");
            }
            if (!value.empty() && term->check != nullptr) {
                if (auto fault = term->check(value)) {
                    return Fault(LineOf(node), dotted, *std::move(fault));
                }
            }
            terms.*term->member = std::move(value);
        }
        for (const OrdersTermText& term : kOrdersTermTexts) {
            if (term.required && table.get(term.fileKey) == nullptr &&
                (terms.*term.member).empty()) {
                return Fault(LineOf(table), "orders." + std::string(term.fileKey), "is missing");
            }
        }
        return std::nullopt;
    }
};

// The deepest setting a file can hold: "prices" and the parts of the
// deepest role, as prices.torn.a2.protectorKgPerFrame.
struct DeepestSetting {
    std::size_t parts = 0;
    std::string key;
};

DeepestSetting FindDeepestSetting() {
    DeepestSetting deepest{2, "contacts.site_base_url"};
    for (const std::string_view role : PriceList::Roles()) {
        const auto parts = static_cast<std::size_t>(std::count(role.begin(), role.end(), '.')) + 2;
        if (parts > deepest.parts) {
            deepest = {parts, "prices." + std::string(role)};
        }
    }
    return deepest;
}

// toml++ builds, finishes and frees its tree by recursion, and bounds only
// the nesting of inline tables and arrays: a table header or a dotted key
// of thousands of parts would exhaust the stack. This walks the text first,
// without recursion, and finds the first key that stands deeper than any
// setting. It means to follow every document toml++ takes; where it loses
// the thread (text that is no TOML, or TOML it misreads) it must not hand
// toml++ anything deep all the same, so from there on it only counts the
// dots and brackets of each line outside strings and comments.
class DepthScan {
  public:
    struct Deep {
        int line = 0;
        // The parts of the key up to the first one beyond the limit.
        std::string key;
        // Whether the scan had lost the thread and only counted: then there
        // is no key, and the fields below say where.
        bool counted = false;
        // Where the count went beyond the limit: the text before it is
        // shallow, and toml++ may read it for the fault it holds.
        std::size_t at = 0;
        int column = 0;  // of `at`, in characters as toml++ counts them
    };

    DepthScan(std::string_view text, std::size_t limit) : text_(text), limit_(limit) {}

    std::optional<Deep> Run() {
        // toml++ skips a byte order mark; read as a key, it would lose the
        // thread at once.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
            i_ = 3;
        }
        std::vector<std::string_view> table;
        while (!Lost() && !found_ && i_ < text_.size()) {
            SkipBlank();
            if (i_ >= text_.size()) {
                break;
            }
            const char c = text_[i_];
            if (c == '\n' || c == '#') {
                SkipBlankLines();
            } else if (c == '[') {
                ++i_;
                if (Peek('[')) {
                    ++i_;
                }
                table.clear();
                // A table holds settings: it stands at least one above them.
                if (!ReadKey(table, 0, limit_ - 1)) {
                    lost_ = !found_;
                    break;
                }
                SkipBlank();
                for (int close = 0; close < 2 && Peek(']'); ++close) {
                    ++i_;
                }
            } else {
                std::vector<std::string_view> path = table;
                if (!ReadKey(path, table.size(), limit_) || !Expect('=') || !ReadValue(path)) {
                    lost_ = !found_;
                    break;
                }
            }
        }
        if (found_) {
            return Deep{foundLine_, foundKey_, false, 0, 0};
        }
        if (lost_) {
            return Count();
        }
        return std::nullopt;
    }

  private:
    // From where the scan lost the thread: the first line with more dots
    // and opening brackets than the limit. Strings and comments are
    // skipped as TOML has them; what stood before on the same line is
    // counted whole, strings and all, as the scan may have misread it.
    std::optional<Deep> Count() const {
        const std::size_t lost = std::min(i_, text_.size());
        const std::size_t lineStart = text_.rfind('\n', lost == 0 ? 0 : lost - 1);
        std::size_t from = lineStart == std::string_view::npos || lost == 0 ? 0 : lineStart + 1;
        std::size_t count = 0;
        const auto counts = [](char c) { return c == '.' || c == '[' || c == '{'; };
        std::size_t j = from;
        const auto deep = [&](std::size_t at) -> std::optional<Deep> {
            if (++count <= limit_) {
                return std::nullopt;
            }
            Deep found;
            found.counted = true;
            found.line = 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + at, '\n'));
            found.at = at;
            found.column = 1;
            const std::size_t before = at == 0 ? std::string_view::npos : text_.rfind('\n', at - 1);
            for (std::size_t k = before == std::string_view::npos ? 0 : before + 1; k < at; ++k) {
                // UTF-8 continuation bytes are no characters of their own.
                found.column += (static_cast<unsigned char>(text_[k]) & 0xC0) != 0x80;
            }
            return found;
        };
        for (; j < lost; ++j) {
            if (counts(text_[j])) {
                if (auto found = deep(j)) {
                    return found;
                }
            }
        }
        while (j < text_.size()) {
            const char c = text_[j];
            if (c == '\n') {
                count = 0;
                ++j;
            } else if (c == '#') {
                while (j < text_.size() && text_[j] != '\n') {
                    ++j;
                }
            } else if (c == '"' || c == '\'') {
                j = PastString(j);
            } else {
                if (counts(c)) {
                    if (auto found = deep(j)) {
                        return found;
                    }
                }
                ++j;
            }
        }
        return std::nullopt;
    }

    // Past the string whose opening quote stands at `j`, as TOML reads it:
    // a one-line string ends at its line's end at the latest.
    std::size_t PastString(std::size_t j) const {
        const char quote = text_[j];
        const bool escapes = quote == '"';
        if (text_.substr(j, 3) == std::string(3, quote)) {
            j += 3;
            while (j < text_.size()) {
                if (escapes && text_[j] == '\\') {
                    j += 2;
                } else if (text_.substr(j, 3) == std::string(3, quote)) {
                    j += 3;
                    // Up to two more quotes belong to the text.
                    for (int more = 0; more < 2 && j < text_.size() && text_[j] == quote; ++more) {
                        ++j;
                    }
                    return j;
                } else {
                    ++j;
                }
            }
            return text_.size();
        }
        for (++j; j < text_.size() && text_[j] != '\n'; ++j) {
            if (text_[j] == quote) {
                return j + 1;
            }
            if (escapes && text_[j] == '\\' && j + 1 < text_.size() && text_[j + 1] != '\n') {
                ++j;
            }
        }
        return j;
    }

    struct Open {
        bool array;
        std::size_t depth;  // of the array or table itself
        std::size_t pathSize;
    };

    bool Lost() const { return lost_; }
    bool Peek(char c) const { return i_ < text_.size() && text_[i_] == c; }

    void SkipBlank() {
        while (i_ < text_.size() && (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\r')) {
            ++i_;
        }
    }

    // Blanks, comments and line breaks.
    void SkipBlankLines() {
        for (;;) {
            SkipBlank();
            if (Peek('#')) {
                while (i_ < text_.size() && text_[i_] != '\n') {
                    ++i_;
                }
            } else if (Peek('\n')) {
                ++i_;
                ++line_;
            } else {
                return;
            }
        }
    }

    bool Expect(char c) {
        SkipBlank();
        if (!Peek(c)) {
            return false;
        }
        ++i_;
        return true;
    }

    // A string at its opening quote: its text as written between the
    // quotes. A line break ends a one-line string (which toml++ refuses).
    std::string_view ReadString() {
        const char quote = text_[i_];
        if (text_.substr(i_, 3) == std::string(3, quote)) {
            i_ += 3;
            const std::size_t from = i_;
            while (i_ < text_.size()) {
                const char c = text_[i_];
                if (c == '\\' && quote == '"') {
                    // An escape, or a line break the backslash takes away.
                    if (i_ + 1 < text_.size() && text_[i_ + 1] == '\n') {
                        ++line_;
                    }
                    i_ += 2;
                    continue;
                }
                if (c == '\n') {
                    ++line_;
                }
                if (c == quote && text_.substr(i_, 3) == std::string(3, quote)) {
                    // Up to two more quotes belong to the text.
                    std::size_t run = 3;
                    while (run < 5 && i_ + run < text_.size() && text_[i_ + run] == quote) {
                        ++run;
                    }
                    const std::string_view inside = text_.substr(from, i_ + run - 3 - from);
                    i_ += run;
                    return inside;
                }
                ++i_;
            }
            return text_.substr(from);
        }
        const std::size_t from = ++i_;
        while (i_ < text_.size() && text_[i_] != quote && text_[i_] != '\n') {
            i_ += text_[i_] == '\\' && quote == '"' && i_ + 1 < text_.size() ? 2 : 1;
        }
        const std::string_view inside = text_.substr(from, std::min(i_, text_.size()) - from);
        if (Peek(quote)) {
            ++i_;
        }
        return inside;
    }

    static bool EndsBareKey(char c) {
        return std::string_view(" \t\r\n.=[]{}\"'#,").find(c) != std::string_view::npos;
    }

    // A dotted key whose first part stands at depth `depth` + 1, its last at
    // most at `limit`; its parts are added to `path`. False where it is no
    // key or too deep.
    bool ReadKey(std::vector<std::string_view>& path, std::size_t depth, std::size_t limit) {
        for (;;) {
            SkipBlank();
            std::string_view part;
            if (Peek('"') || Peek('\'')) {
                part = ReadString();
            } else {
                const std::size_t from = i_;
                while (i_ < text_.size() && !EndsBareKey(text_[i_])) {
                    ++i_;
                }
                if (i_ == from) {
                    lost_ = true;
                    return false;
                }
                part = text_.substr(from, i_ - from);
            }
            path.push_back(part);
            if (++depth > limit) {
                Found(path);
                return false;
            }
            SkipBlank();
            if (!Peek('.')) {
                return true;
            }
            ++i_;
        }
    }

    void Found(const std::vector<std::string_view>& path) {
        found_ = true;
        foundLine_ = line_;
        for (const std::string_view part : path) {
            foundKey_ += (foundKey_.empty() ? "" : ".") + std::string(part);
        }
    }

    // A number, a boolean or a date and time: up to what ends a value. The
    // one blank a date and time may hold is part of it.
    void ReadScalar() {
        const std::size_t from = i_;
        while (i_ < text_.size()) {
            const char c = text_[i_];
            if (c == ' ' && i_ - from == 10 && text_[from + 4] == '-' && i_ + 1 < text_.size() &&
                text_[i_ + 1] >= '0' && text_[i_ + 1] <= '9') {
                ++i_;
                continue;
            }
            if (std::string_view(" \t\r\n,]}#").find(c) != std::string_view::npos) {
                break;
            }
            ++i_;
        }
        if (i_ == from) {
            lost_ = true;
        }
    }

    // The value of the key `path` names, with every array and inline table
    // in it: the open ones on a stack of their own.
    bool ReadValue(std::vector<std::string_view>& path) {
        std::vector<Open> open;
        std::size_t depth = path.size();  // of the value about to be read
        for (;;) {
            SkipBlank();
            if (Peek('"') || Peek('\'')) {
                ReadString();
            } else if (Peek('[') || Peek('{')) {
                const bool array = Peek('[');
                ++i_;
                // Its elements, or its keys, stand one deeper.
                if (depth + 1 > limit_) {
                    Found(path);
                    return false;
                }
                open.push_back({array, depth, path.size()});
                if (array) {
                    SkipBlankLines();
                    if (!Peek(']')) {
                        depth += 1;
                        continue;
                    }
                } else {
                    SkipBlankLines();
                    if (!Peek('}')) {
                        if (!ReadKey(path, depth, limit_) || !Expect('=')) {
                            return false;
                        }
                        depth += path.size() - open.back().pathSize;
                        continue;
                    }
                }
                // An empty one: closed below.
            } else {
                ReadScalar();
                if (lost_) {
                    return false;
                }
            }
            // A value is read: what follows it in the arrays and tables open.
            for (;;) {
                if (open.empty()) {
                    return true;
                }
                const Open at = open.back();
                SkipBlankLines();
                const char close = at.array ? ']' : '}';
                if (Peek(close)) {
                    ++i_;
                    open.pop_back();
                    path.resize(at.pathSize);
                    continue;
                }
                if (!Peek(',')) {
                    lost_ = true;
                    return false;
                }
                ++i_;
                SkipBlankLines();
                if (Peek(close)) {
                    continue;  // a trailing comma
                }
                path.resize(at.pathSize);
                if (at.array) {
                    depth = at.depth + 1;
                } else {
                    if (!ReadKey(path, at.depth, limit_) || !Expect('=')) {
                        return false;
                    }
                    depth = at.depth + path.size() - at.pathSize;
                }
                break;
            }
        }
    }

    std::string_view text_;
    std::size_t limit_;
    std::size_t i_ = 0;
    int line_ = 1;
    bool lost_ = false;
    bool found_ = false;
    int foundLine_ = 0;
    std::string foundKey_;
};

}  // namespace

std::variant<ShopFile, ShopFileFault> ParseShopFile(std::string_view text, std::string_view path) {
    Reader reader{std::string(path), SplitLines(text), {}, {}, {}};
    static const DeepestSetting deepest = FindDeepestSetting();
    const auto syntaxFault = [&](const toml::parse_error& error) {
        return reader.Fault(static_cast<int>(error.source().begin.line), {},
                            std::string(error.description()));
    };
    if (const auto tooDeep = DepthScan(text, deepest.parts).Run()) {
        if (!tooDeep->counted) {
            return reader.Fault(
                tooDeep->line, tooDeep->key,
                "stands deeper than any setting (the deepest is " + deepest.key + ")");
        }
        // The scan lost the thread before: a fault toml++ finds in the
        // shallow text before the deep place is the one to tell.
        const toml::parse_result head = toml::parse(text.substr(0, tooDeep->at), path);
        if (!head) {
            const toml::source_position at = head.error().source().begin;
            if (static_cast<int>(at.line) < tooDeep->line ||
                (static_cast<int>(at.line) == tooDeep->line &&
                 static_cast<int>(at.column) < tooDeep->column)) {
                return syntaxFault(head.error());
            }
        }
        return reader.Fault(tooDeep->line, {},
                            "nests deeper than any setting (the deepest is " + deepest.key + ")");
    }
    toml::parse_result parsed = toml::parse(text, path);
    if (!parsed) {
        return syntaxFault(parsed.error());
    }
    const toml::table& root = parsed.table();
    ShopFile file;
    file.Path = std::string(path);
    for (const auto& [key, node] : root) {
        if (key.str() != "contacts" && key.str() != "prices" && key.str() != "offer" &&
            key.str() != "orders") {
            return reader.Fault(
                LineOf(node), std::string(key.str()),
                "is not a setting of the shop (contacts, offer, orders and prices are)");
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
    if (const toml::table* offer = root["offer"].as_table()) {
        if (auto fault = reader.ReadOffer(*offer, file.Offer)) {
            return *std::move(fault);
        }
    }
    if (const toml::table* orders = root["orders"].as_table()) {
        OrdersTerms terms;
        if (auto fault = reader.ReadOrders(*orders, terms)) {
            return *std::move(fault);
        }
        file.Orders = std::move(terms);
    }
    if (const toml::table* prices = root["prices"].as_table()) {
        if (auto fault = reader.CollectRates(*prices)) {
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

namespace {

ShopFileFault Unreadable(const std::string& path, const std::string& why) {
    return {path, 0, {}, "cannot be read" + (why.empty() ? "" : ": " + why)};
}

ShopFileFault TooLarge(const std::string& path) {
    return {path,
            0,
            {},
            "is larger than " + std::to_string(kShopFileMaxBytes) + " bytes: not a settings file"};
}

// The first of ShopFilePlaces() where there is anything, even what cannot
// be read: that is the shop's file, and a program must not fall back to
// other prices behind its back.
std::optional<std::string> FoundPlace() {
    for (const std::string& place : ShopFilePlaces()) {
        std::error_code error;
        const std::filesystem::path where(
            std::u8string(reinterpret_cast<const char8_t*>(place.data()), place.size()));
        if (std::filesystem::symlink_status(where, error).type() !=
            std::filesystem::file_type::not_found) {
            return place;
        }
    }
    return std::nullopt;
}

}  // namespace

#ifndef _WIN32

namespace {

struct Opened {
    int fd = -1;
    Opened() = default;
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    ~Opened() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

ShopFileStamp StampOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size),
            std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

// Opens `path` without waiting: a named pipe opened for reading would wait
// for a writer for ever. Only a regular file is to be read. `error` is the
// errno where the file cannot be opened or told of.
std::optional<ShopFileFault> Open(const std::string& path, Opened& opened, struct stat& info,
                                  int& error) {
    error = 0;
    opened.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened.fd < 0 || ::fstat(opened.fd, &info) != 0) {
        error = errno;
        return Unreadable(path, std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        const char* what = S_ISDIR(info.st_mode)    ? "a folder"
                           : S_ISFIFO(info.st_mode) ? "a named pipe"
                           : S_ISSOCK(info.st_mode) ? "a socket"
                                                    : "a device";
        return Unreadable(path, std::string("it is ") + what + ", not a file");
    }
    return std::nullopt;
}

std::variant<std::string, ShopFileFault> ReadAll(int fd, const std::string& path) {
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Unreadable(path, std::strerror(errno));
        }
        if (got == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kShopFileMaxBytes) {
            return TooLarge(path);
        }
    }
}

}  // namespace

std::variant<ShopFile, ShopFileFault> ReadShopFile(const std::string& path) {
    Opened opened;
    struct stat info {};
    int error = 0;
    if (auto fault = Open(path, opened, info, error)) {
        return *std::move(fault);
    }
    auto text = ReadAll(opened.fd, path);
    if (auto* fault = std::get_if<ShopFileFault>(&text)) {
        return *std::move(fault);
    }
    return ParseShopFile(std::get<std::string>(text), path);
}

ShopFileLook LookAtShopFile(const std::string* named, const ShopFile& inEffect,
                            const ShopFileStamp* settled) {
    ShopFileLook look;
    // A file gone, perhaps for a moment while it is replaced, is read where
    // it was: said so, and the settings in effect stay.
    look.path = named != nullptr ? *named : FoundPlace().value_or(inEffect.Path);
    if (look.path.empty()) {
        look.read = BuiltInShop();
        return look;
    }
    Opened opened;
    struct stat info {};
    if (auto fault = Open(look.path, opened, info, look.error)) {
        if (look.error == 0) {
            look.stamp = StampOf(info);
        }
        look.read = *std::move(fault);
        return look;
    }
    look.stamp = StampOf(info);
    // Read and parsed only once the file stands as it stood a moment ago.
    if (settled == nullptr || *look.stamp != *settled) {
        return look;
    }
    auto text = ReadAll(opened.fd, look.path);
    if (::fstat(opened.fd, &info) != 0) {
        look.error = errno;
        look.read = Unreadable(look.path, std::strerror(errno));
        return look;
    }
    look.stamp = StampOf(info);
    if (*look.stamp != *settled) {
        return look;  // written while it was read
    }
    if (auto* fault = std::get_if<ShopFileFault>(&text)) {
        look.read = *std::move(fault);
    } else {
        look.read = ParseShopFile(std::get<std::string>(text), look.path);
    }
    return look;
}

#else

std::variant<ShopFile, ShopFileFault> ReadShopFile(const std::string& path) {
    // The path is UTF-8 on every system; Windows wants it as wide text.
    const std::filesystem::path where(
        std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    std::ifstream in(where, std::ios::binary);
    if (!in) {
        return Unreadable(path, std::strerror(errno));
    }
    std::string text;
    char buffer[8192];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kShopFileMaxBytes) {
            return TooLarge(path);
        }
    }
    if (in.bad()) {
        return Unreadable(path, {});
    }
    return ParseShopFile(text, path);
}

#endif

std::variant<ShopFile, ShopFileFault> LoadShop(const std::string* named) {
    if (named != nullptr) {
        return ReadShopFile(*named);
    }
    if (const auto place = FoundPlace()) {
        return ReadShopFile(*place);
    }
    return BuiltInShop();
}

}  // namespace framecalc
