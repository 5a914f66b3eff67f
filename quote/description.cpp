#include "quote/quote.h"
#include "quote/request_checks.h"
#include "quote/summary_line.h"

namespace framecalc {

std::optional<ValidationMessage> FailedChecks(std::initializer_list<RequestCheck> checks) {
    std::string text;
    for (const RequestCheck& check : checks) {
        if (check.failed) {
            text += check.message;
            text += '\r';
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return ValidationMessage{std::move(text)};
}

std::string ComposeDescription(std::string_view summaryLine, std::string_view discountLine,
                               std::string_view consultLead, std::string_view productDescription,
                               const ShopSettings& settings) {
    constexpr std::string_view kCrLf = "\r\n";
    std::string text;
    text.reserve(summaryLine.size() + discountLine.size() + consultLead.size() +
                 productDescription.size() + 256);
    text += summaryLine;
    text += kCrLf;
    text += kCrLf;
    text += discountLine;
    text += kCrLf;
    text += "Сделать заказ можно по электронной почте: ";
    text += settings.OrderMailbox;
    text += kCrLf;
    text += consultLead;
    text += settings.ConsultPhone;
    text += kCrLf;
    text += "Тальвеста - ";
    text += settings.SiteDisplayName;
    text += kCrLf;
    text += kCrLf;
    text += productDescription;
    return text;
}

std::string ComposeSummaryLine(std::string_view item, std::string_view quantityText) {
    std::string line;
    line.reserve(item.size() + quantityText.size() + 16);
    line += item;
    line += " - ";
    line += quantityText;
    line += " шт.";
    return line;
}

std::string SizedItem(std::string_view name, std::string_view widthText,
                      std::string_view heightText,
                      std::initializer_list<std::string_view> options) {
    std::string item;
    item.reserve(name.size() + widthText.size() + heightText.size() + 64);
    item += name;
    item += " (";
    item += widthText;
    item += "х";  // Cyrillic ha
    item += heightText;
    item += "мм";
    for (std::string_view option : options) {
        if (!option.empty()) {
            item += ", ";
            item += option;
        }
    }
    item += ")";
    return item;
}

}  // namespace framecalc
