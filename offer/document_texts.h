// What the offer's printed documents say, for the HTML and the PDF alike:
// the shop's and the customer's details, the table's columns and cells and
// the closing lines. Each document only lays these out, so that the two
// never differ in a word.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/offer.h"
#include "protocol/shop.h"

namespace framecalc::offer::document {

// A text as the documents show it: well-formed UTF-8, each control
// character but the tab and the line breaks, and each byte that is no
// character, replaced by U+FFFD. Pango drops the rest of a text at a NUL
// or at a broken sequence, and a browser shows none of them either.
// Given to `take` in pieces, runs of the text as it is between the
// replacements, so that a writer copies it as it escapes it.
template <typename Take>
void ShowablePieces(std::string_view text, Take&& take) {
    constexpr std::string_view kReplacement = "\uFFFD";
    std::size_t run = 0;  // where the piece not yet given starts
    std::size_t i = 0;
    const auto replace = [&](std::size_t length) {
        if (i > run) {
            take(text.substr(run, i - run));
        }
        take(kReplacement);
        i += length;
        run = i;
    };
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            const bool control =
                (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') || lead == 0x7f;
            if (control) {
                replace(1);
            } else {
                ++i;
            }
            continue;
        }
        // The sequence's length and the range its second byte must be in
        // (no overlong forms, no surrogates, nothing above U+10FFFF).
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xbf;
        }
        // The C1 controls, U+0080 to U+009F, are no text either.
        if (!valid || (lead == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0)) {
            replace(valid ? length : 1);
            continue;
        }
        i += length;
    }
    if (i > run) {
        take(text.substr(run, i - run));
    }
}

inline std::string Showable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ShowablePieces(text, [&out](std::string_view piece) { out += piece; });
    return out;
}

inline std::string Title(const Offer& offer) {
    return "Коммерческое предложение № " + offer.Number + " от " + RussianDate(offer.Date);
}

// A line of the head: its label ("Телефон"; empty for none), its text and
// where it links to (empty: nowhere).
struct Field {
    std::string_view Label;
    std::string Text;
    std::string Link;
};

// The shop's site as a link: a web address only, never another scheme
// (a "javascript:" address in a settings file must not run in the page).
inline std::string WebLink(const std::string& url) {
    return url.starts_with("https://") || url.starts_with("http://") ? url : std::string();
}

// The shop's details below its name, those given only, in the order a
// letterhead has them.
inline std::vector<Field> ShopFields(const ShopFile& shop) {
    std::vector<Field> fields;
    auto add = [&fields](std::string_view label, const std::string& text, std::string link = {}) {
        if (!text.empty()) {
            fields.push_back({label, text, std::move(link)});
        }
    };
    add("", shop.Offer.LegalName);
    std::string taxIds;
    if (!shop.Offer.Inn.empty()) {
        taxIds = "ИНН " + shop.Offer.Inn;
    }
    if (!shop.Offer.Kpp.empty()) {
        taxIds += (taxIds.empty() ? "" : ", ") + ("КПП " + shop.Offer.Kpp);
    }
    add("", taxIds);
    add("Адрес", shop.Offer.Address);
    add("Сайт", shop.SiteDisplayName, WebLink(shop.SiteBaseUrl));
    add("Телефон", shop.ConsultPhone);
    add("E-mail", shop.OrderMailbox);
    return fields;
}

// Said on the document of a shop whose contacts are placeholders, as the
// window's title says it: such an offer is not for a customer.
inline constexpr std::string_view kDemonstrationMark =
    "Демонстрационная версия: контакты магазина не заданы";

inline constexpr std::string_view kCustomerHeading = "Заказчик";

// The customer's details given; none: the document has no customer part.
inline std::vector<Field> CustomerFields(const Customer& customer) {
    std::vector<Field> fields;
    auto add = [&fields](std::string_view label, const std::string& text) {
        if (!text.empty()) {
            fields.push_back({label, text, {}});
        }
    };
    add("Организация", customer.Organisation);
    add("Контактное лицо", customer.Name);
    add("Телефон", customer.Phone);
    add("E-mail", customer.Email);
    add("Комментарий", customer.Comment);
    return fields;
}

enum class Column { Index, Drawing, Description, Quantity, UnitPrice, LineTotal, Weight };

struct ColumnLook {
    Column Id;
    std::string_view Heading;
    bool Numeric;     // right-aligned
    double PdfWidth;  // pt; the description takes what the others leave
};

inline constexpr ColumnLook kColumns[] = {
    {Column::Index, "№", true, 24},
    {Column::Drawing, "Эскиз", false, 104},
    {Column::Description, "Наименование", false, 0},
    {Column::Quantity, "Кол-во", true, 40},
    {Column::UnitPrice, "Цена за шт.", true, 68},
    {Column::LineTotal, "Сумма", true, 76},
    {Column::Weight, "Вес", true, 48},
};

// The per-unit price at the line's quantity, as the line total came from it.
inline std::int64_t UnitPriceRoubles(const OfferLine& line) {
    return line.Quantity > 0 ? line.LineTotal / line.Quantity : line.LineTotal;
}

// The text of one cell of the line numbered `index` (1-based); the
// drawing's cell has none.
inline std::string CellText(const OfferLine& line, std::size_t index, Column column) {
    switch (column) {
        case Column::Index:
            return std::to_string(index);
        case Column::Drawing:
            return {};
        case Column::Description:
            return line.Answer.SummaryLine;
        case Column::Quantity:
            return std::to_string(line.Quantity) + " шт.";
        case Column::UnitPrice:
            return RoubleAmount(UnitPriceRoubles(line) * 100);
        case Column::LineTotal:
            return RoubleAmount(line.LineTotal * 100);
        case Column::Weight:
            return KilogramAmount(line.LineWeightHundredths) + " кг";
    }
    return {};
}

// "стр. 2 из 5" at the foot of each page: the words around the numbers.
inline constexpr std::string_view kPageBefore = "стр. ";
inline constexpr std::string_view kPageOf = " из ";

// The lines below the table: the total, the weight, the tax and the
// validity, then the shop's note (empty where it has none).
struct Closing {
    std::string Total;
    std::string Weight;
    std::string Vat;
    std::string Validity;
    std::string Note;
};

inline Closing ClosingLines(const Offer& offer, const ShopFile& shop) {
    return {"Итого: " + RoubleAmount(offer.Total * 100),
            "Общий вес: " + KilogramAmount(offer.TotalWeightHundredths) + " кг", offer.VatText,
            "Предложение действительно до " + RussianDate(offer.ValidUntil), shop.Offer.Note};
}

}  // namespace framecalc::offer::document
