// The orders' mail from outside, for order_mail_test.py and smtp_test.py:
//   order_mail_tool message < ORDER.json   the message's bytes on stdout
//   order_mail_tool send URL FROM TO MESSAGE_FILE [--login USER PASSWORD_FILE]
//                   [--ca-file CERTIFICATES] [--timeout-ms N]
// "send" prints "sent", or "failed CODE: MESSAGE" and exits 1.
// ORDER.json: {"MailFrom", "Mailbox", "Number", "Date" (Unix seconds),
//   "Lines": [{"Summary", "Quantity", "UnitPrice", "LineTotal"}], "Total",
//   "Weight", "Vat", "Customer": {...}, "PdfFile", "HtmlFile"}.
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "service/order_mail.h"
#include "service/smtp_sender.h"

namespace {

using framecalc::orders::OrderMail;

// A file that cannot be opened gives an empty string and no error. The empty braces are the
// iterator that marks the end of the stream.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A missing key or a value of the wrong type makes the JSON library throw, and nothing here
// catches it, so bad input ends the program abnormally instead of with code 1.
int Message() {
    const auto order = nlohmann::json::parse(std::cin);
    const std::string pdf = FileBytes(order.at("PdfFile"));
    const std::string html = FileBytes(order.at("HtmlFile"));
    OrderMail mail;
    mail.mailFrom = order.at("MailFrom");
    mail.mailbox = order.at("Mailbox");
    mail.number = order.at("Number");
    // The count is taken as seconds since 1970 in UTC: 86400 is midnight at the start of 2 January
    // 1970.
    mail.date = std::chrono::sys_seconds{std::chrono::seconds{order.at("Date").get<long>()}};
    for (const auto& line : order.at("Lines")) {
        mail.lines.push_back(
            {line.at("Summary"), line.at("Quantity"), line.at("UnitPrice"), line.at("LineTotal")});
    }
    mail.total = order.at("Total");
    mail.weight = order.at("Weight");
    mail.vat = order.at("Vat");
    const auto& customer = order.at("Customer");
    // The customer object itself must be there, but each field in it may be absent and is then
    // empty. The values are matched by position, so their order must follow the members of the
    // struct.
    mail.customer = {customer.value("Name", ""), customer.value("Organisation", ""),
                     customer.value("Phone", ""), customer.value("Email", ""),
                     customer.value("Comment", "")};
    mail.pdf = pdf;
    mail.html = html;
    const auto message = framecalc::orders::OrderMessage(mail);
    if (const auto* refusal = std::get_if<framecalc::orders::MailRefusal>(&message)) {
        std::cerr << refusal->message << '\n';
        return 1;
    }
    // No newline is added, so that stdout carries the message's bytes and nothing more.
    std::cout << std::get<std::string>(message);
    return 0;
}

// The caller must have made sure of at least six arguments, since argv[2] to argv[5] are read
// unchecked. Options start at index 6.
int Send(int argc, char** argv) {
    framecalc::orders::SmtpSettings settings;
    settings.url = argv[2];
    for (int i = 6; i < argc; ++i) {
        const std::string option = argv[i];
        // An option without its values fails this test and ends up as unknown: with --login and
        // only USER after it, i is 6 and argc 8, and 6 + 2 < 8 is false.
        if (option == "--login" && i + 2 < argc) {
            settings.user = argv[++i];
            const auto password = framecalc::orders::ReadPasswordFile(argv[++i]);
            if (const auto* fault = std::get_if<framecalc::orders::PasswordFileFault>(&password)) {
                std::cout << "refused: " << fault->message << '\n';
                return 1;
            }
            settings.password = std::get<std::string>(password);
        } else if (option == "--ca-file" && i + 1 < argc) {
            settings.caFile = argv[++i];
        } else if (option == "--timeout-ms" && i + 1 < argc) {
            // One option sets both limits. std::stol throws on text that does not start with a
            // number, and that is not caught here.
            settings.transferTimeout = std::chrono::milliseconds{std::stol(argv[++i])};
            settings.connectTimeout = settings.transferTimeout;
        } else {
            std::cerr << "unknown option " << option << '\n';
            return 2;
        }
    }
    const auto sent = framecalc::orders::SendMail(settings, argv[3], argv[4], FileBytes(argv[5]));
    if (const auto* failure = std::get_if<framecalc::orders::SendFailure>(&sent)) {
        std::cout << "failed " << failure->responseCode << ": " << failure->message << '\n';
        return 1;
    }
    std::cout << "sent\n";
    return 0;
}

}  // namespace

// Exit code 2 means wrong usage, while 1 means that the message was refused or not sent.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "message") {
        return Message();
    }
    if (mode == "send" && argc >= 6) {
        return Send(argc, argv);
    }
    std::cerr << "usage: order_mail_tool message | send URL FROM TO FILE [--login USER "
                 "PASSWORD_FILE] [--ca-file FILE] [--timeout-ms N]\n";
    return 2;
}
