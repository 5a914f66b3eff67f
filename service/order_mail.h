// An order's e-mail to the shop, as the text that SMTP carries (RFC 5322
// with MIME): a plain-text body with every line, the totals and the
// customer's contact, and the offer attached as PDF and HTML. No I/O.
//
// It goes to the shop's own mailbox only: the customer's e-mail is at most
// its Reply-To, and only when it is one plain address, so that nothing a
// customer types can add a recipient or a header.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "offer/offer.h"
#include "protocol/shop.h"

namespace framecalc::orders {

// The settings check the shop's addresses with the same test (protocol/shop.h).
using framecalc::IsPlainAddress;

struct OrderMailLine {
    std::string summary;  // what the line is, as the offer names it
    std::int64_t quantity = 0;
    std::string unitPrice;  // amounts as the documents write them
    std::string lineTotal;  // (offer::RoubleAmount)
};

struct OrderMail {
    std::string mailFrom;  // [orders] mail_from
    std::string mailbox;   // the shop's order mailbox, the only recipient
    std::string number;
    std::chrono::sys_seconds date;
    std::vector<OrderMailLine> lines;
    std::string total;   // "12 345,00 руб."
    std::string weight;  // "12,34 кг"
    std::string vat;     // the tax line, as the offer writes it
    offer::Customer customer;
    std::string_view pdf;  // the offer's documents, as made
    std::string_view html;
};

struct MailRefusal {
    std::string message;
};

// The message, CRLF line ends, no line over 998 bytes; refused only when
// the shop's own addresses are not plain addresses (a fault of the
// settings, which their reader checks first).
std::variant<std::string, MailRefusal> OrderMessage(const OrderMail& mail);

}  // namespace framecalc::orders
