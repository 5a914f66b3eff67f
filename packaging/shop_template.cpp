// Writes the shop's settings file a package installs: the file's opening
// comments and contacts as given, the offer's terms commented out (from
// protocol/shop.h's table), then every rate of the price list at its
// built-in value with its comment, from quote/price_rates.h, so that the
// file can never name a rate the program lacks or a value it does not use.
//
// Usage: framecalc-shop-template CONTACTS OUT
#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "protocol/shop.h"
#include "quote/price_rates.h"

namespace {

// The column a line's comment starts in: the one rate of no product has a
// short line of its own.
std::size_t CommentColumn(std::string_view prefix) {
    return prefix.empty() ? 16 : 34;
}

std::string_view HeadingOf(std::string_view prefix) {
    for (const framecalc::RateGroup& group : framecalc::kRateGroups) {
        if (group.prefix == prefix) {
            return group.heading;
        }
    }
    return {};
}

std::string Prices() {
    std::string out;
    std::string_view group = "-";  // none yet
    framecalc::PriceRates<char> any{};
    framecalc::ForEachRate(any, [&](const framecalc::RateDeclaration& rate, char&) {
        const std::size_t dot = rate.role.rfind('.');
        const std::string_view prefix =
            dot == std::string_view::npos ? std::string_view() : rate.role.substr(0, dot);
        const std::string_view key =
            dot == std::string_view::npos ? rate.role : rate.role.substr(dot + 1);
        if (prefix != group) {
            if (group != "-") {
                out += '\n';
            }
            out += prefix.empty() ? std::string("[prices]\n")
                                  : "[prices." + std::string(prefix) + "]\n";
            if (const std::string_view heading = HeadingOf(prefix); !heading.empty()) {
                out += "# " + std::string(heading) + '\n';
            }
            group = prefix;
        }
        std::string line = std::string(key) + " = " + std::string(rate.builtIn);
        line.resize(std::max(line.size() + 1, CommentColumn(prefix)), ' ');
        out += line + "# " + std::string(rate.comment) + '\n';
    });
    return out;
}

// A commented line "# key = value", its comment in the prices' column.
std::string CommentedLine(std::string_view key, std::string_view value, std::string_view comment) {
    std::string line = "# " + std::string(key) + " = " + std::string(value);
    // Columns are characters: the examples are in Cyrillic, two bytes each.
    std::size_t width = 0;
    for (const char c : line) {
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    line.append(width + 1 > 34 ? 1 : 34 - width, ' ');
    return line + "# " + std::string(comment) + '\n';
}

// Every term optional, so each stands commented out at an example value.
std::string Offer() {
    const framecalc::OfferTerms defaults;
    std::string out =
        "[offer]\n"
        "# Коммерческое предложение: сколько дней действуют цены, НДС и реквизиты\n"
        "# магазина в его шапке; всё необязательно. The commercial offer: how long\n"
        "# its prices hold, the tax line and the shop's details; all optional.\n";
    out += CommentedLine("valid_days", std::to_string(defaults.ValidDays),
                         "дней действия цен / days the prices hold, " +
                             std::to_string(framecalc::kMinValidDays) + " to " +
                             std::to_string(framecalc::kMaxValidDays));
    out += CommentedLine("vat", "\"" + std::string(framecalc::kNoVat) + "\"",
                         "«Без НДС», или ставка в процентах / or the rate: vat = 22");
    for (const framecalc::OfferTermText& term : framecalc::kOfferTermTexts) {
        out += CommentedLine(term.fileKey, "\"" + std::string(term.example) + "\"", term.comment);
    }
    return out + '\n';
}

// The whole table commented out, its header too: orders are taken only
// where the administrator has given it.
std::string Orders() {
    const framecalc::OrdersTerms defaults;
    std::string out =
        "# [orders]\n"
        "# Заказы с сайта: служба framecalc-quote --serve принимает их, хранит и\n"
        "# отправляет письмом на order_mailbox; раскомментируйте, чтобы включить.\n"
        "# Orders from the site: the service takes, keeps and mails them to\n"
        "# order_mailbox; uncomment to take them (mail_from is required).\n";
    for (const framecalc::OrdersTermText& term : framecalc::kOrdersTermTexts) {
        const std::string given = defaults.*term.member;
        out += CommentedLine(term.fileKey,
                             "\"" + (given.empty() ? std::string(term.example) : given) + "\"",
                             term.comment);
    }
    for (const framecalc::OrdersTermNumber& term : framecalc::kOrdersTermNumbers) {
        out += CommentedLine(term.fileKey, std::to_string(defaults.*term.member),
                             std::string(term.comment) + ", " + std::to_string(term.min) + " to " +
                                 std::to_string(term.max));
    }
    return out + '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: framecalc-shop-template CONTACTS OUT\n";
        return 2;
    }
    std::ifstream contacts(argv[1], std::ios::binary);
    std::stringstream head;
    head << contacts.rdbuf();
    if (!contacts) {
        std::cerr << "framecalc-shop-template: " << argv[1] << ": cannot be read\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << head.str() << Offer() << Orders() << Prices();
    out.close();
    if (!out) {
        std::cerr << "framecalc-shop-template: " << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
