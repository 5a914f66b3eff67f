#include "quote/quote.h"
#include "quote/request_checks.h"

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

}  // namespace framecalc
