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
    {Column::Index, "№", true, 20},
    {Column::Drawing, "Эскиз", false, 74},
    {Column::Description, "Наименование", false, 0},
    {Column::Quantity, "Кол-во", true, 46},
    {Column::UnitPrice, "Цена за шт.", true, 68},
    {Column::LineTotal, "Сумма", true, 74},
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
