/*
 * Composes the texts of a quote's answer: the messages of failed checks, the item with its size,
 * the summary line and the full description. SizedItem reserves room that ComposeSummaryLine can
 * go on filling, and ComposeDescription joins finished pieces.
 */
#include "quote/quote.h"
#include "quote/request_checks.h"
#include "quote/summary_line.h"

#include <utility>

using namespace std::string_view_literals;

namespace framecalc {

// Messages and fields are gathered in the order of the list. Each message gets a closing '\r', so
// one failure, even with an empty message, leaves Text non-empty: failures "A" and "B" give
// "A\rB\r" and two fields.
std::optional<ValidationMessage> FailedChecks(std::initializer_list<RequestCheck> checks) {
    ValidationMessage failed;
    for (const RequestCheck& check : checks) {
        if (check.failed) {
            failed.Text += check.message;
            failed.Text += '\r';
            failed.Fields.push_back(check.field);
        }
    }
    if (failed.Text.empty()) {
        return std::nullopt;
    }
    return failed;
}

std::string ComposeDescription(std::string_view summaryLine, std::string_view discountLine,
                               std::string_view consultLead,
                               std::initializer_list<std::string_view> productDescription,
                               const ShopSettings& settings) {
    constexpr std::string_view kCrLf = "\r\n";
    constexpr std::string_view kOrderLead = "Сделать заказ можно по электронной почте: ";
    constexpr std::string_view kNameToSite = " - ";
    // The exact size: a text of up to 1,032 bytes stays within the
    // allocator's per-thread cache, which a few bytes more would miss.
    std::size_t size = summaryLine.size() + discountLine.size() + kOrderLead.size() +
                       settings.OrderMailbox.size() + consultLead.size() +
                       settings.ConsultPhone.size() + settings.ShopName.size() +
                       kNameToSite.size() + settings.SiteDisplayName.size() + 7 * kCrLf.size();
    for (const std::string_view piece : productDescription) {
        size += piece.size();
    }
    std::string text;
    // Each append below has its term in `size`, the seven line ends making 14 bytes; an append
    // without one would outgrow the reservation.
    text.reserve(size);
    text += summaryLine;
    text += kCrLf;
    text += kCrLf;
    text += discountLine;
    text += kCrLf;
    text += kOrderLead;
    text += settings.OrderMailbox;
    text += kCrLf;
    text += consultLead;
    text += settings.ConsultPhone;
    text += kCrLf;
    text += settings.ShopName;
    text += kNameToSite;
    text += settings.SiteDisplayName;
    text += kCrLf;
    text += kCrLf;
    // Joined without separators: spaces or line breaks between pieces must be in the pieces
    // themselves.
    for (const std::string_view piece : productDescription) {
        text += piece;
    }
    return text;
}

std::string ComposeSummaryLine(std::string item, std::string_view quantityText) {
    // Moving keeps the item's spare capacity, provided the caller moved the item in too; a copy
    // need not carry it over.
    std::string line = std::move(item);  // its room was reserved for this
    line += " - "sv;
    line += quantityText;
    line += " шт."sv;
    return line;
}

std::string SizedItem(std::string_view name, std::string_view widthText,
                      std::string_view heightText,
                      std::initializer_list<std::string_view> options) {
    std::string item;
    // Room for the options and for the summary line's quantity after it.
    item.reserve(name.size() + widthText.size() + heightText.size() + 96);
    item += name;
    item += " ("sv;
    item += widthText;
    item += "х"sv;  // Cyrillic ha
    item += heightText;
    item += "мм"sv;
    for (std::string_view option : options) {
        // An empty option is dropped along with its separator: "" and "A" add just ", A".
        if (!option.empty()) {
            item += ", "sv;
            item += option;
        }
    }
    item += ')';
    return item;
}

}  // namespace framecalc
