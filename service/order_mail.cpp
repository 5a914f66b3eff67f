#include "service/order_mail.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace framecalc::orders {
namespace {

constexpr std::string_view kCrlf = "\r\n";
// Bytes of text in one encoded-word: its base64 (52 characters) and its
// frame make 64, so that "Subject: " and one word stay under 78.
constexpr std::size_t kWordBytes = 39;
// Characters of a filename's percent-encoded parts, one part a line.
constexpr std::size_t kFilenamePartChars = 56;

void AppendBase64Lines(std::string& out, std::string_view bytes) {
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) {
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        if (left > 2) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[group & 63] : '=';
        column += 4;
        // 76 characters a line, as MIME has it.
        if (column == 76) {
            out += kCrlf;
            column = 0;
        }
    }
    if (column != 0) {
        out += kCrlf;
    }
}

std::string Base64(std::string_view bytes) {
    std::string lines;
    AppendBase64Lines(lines, bytes);
    std::string out;
    for (const char c : lines) {
        if (c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

// One line of a customer's text: no control character at all, so that it
// cannot end a header or a line of the body.
std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += (byte < 0x20 || byte == 0x7f) ? ' ' : c;
    }
    return out;
}

// Text of several lines, its line breaks (CR, LF or CRLF) made CRLF and
// any other control character a space.
std::string Lines(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += kCrlf;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += (byte < 0x20 || byte == 0x7f) ? ' ' : c;
        }
    }
    return out;
}

// How many bytes the UTF-8 character starting with `lead` takes.
std::size_t CharacterBytes(unsigned char lead) {
    if (lead >= 0xf0) {
        return 4;
    }
    if (lead >= 0xe0) {
        return 3;
    }
    if (lead >= 0xc0) {
        return 2;
    }
    return 1;
}

// A header of any text: encoded-words (RFC 2047, UTF-8, base64), each of
// whole characters, one a line.
void AppendEncodedHeader(std::string& out, std::string_view name, std::string_view text) {
    out += name;
    out += ':';
    std::size_t start = 0;
    while (start < text.size() || start == 0) {
        std::size_t end = start;
        while (end < text.size()) {
            const std::size_t next = end + CharacterBytes(static_cast<unsigned char>(text[end]));
            if (next - start > kWordBytes) {
                break;
            }
            end = next;
        }
        end = std::min(end, text.size());
        if (start != 0) {
            out += kCrlf;
        }
        out += " =?UTF-8?B?";
        out += Base64(text.substr(start, end - start));
        out += "?=";
        if (end == start) {
            break;
        }
        start = end;
    }
    out += kCrlf;
}

// filename*0*=utf-8''...; filename*1*=... (RFC 2231), a part a line.
void AppendFilename(std::string& out, std::string_view filename) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::vector<std::string> parts(1);
    for (const char c : filename) {
        std::string piece;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_') {
            piece = c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            piece = {'%', kHex[byte >> 4], kHex[byte & 0xf]};
        }
        if (parts.back().size() + piece.size() > kFilenamePartChars) {
            parts.emplace_back();
        }
        parts.back() += piece;
    }
    out += "Content-Disposition: attachment";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += ';';
        out += kCrlf;
        out += " filename*" + std::to_string(i) + "*=";
        if (i == 0) {
            out += "utf-8''";
        }
        out += parts[i];
    }
    out += kCrlf;
}

// "Mon, 04 Jan 2027 21:52:45 +0000", in English whatever the locale.
std::string MailDate(std::chrono::sys_seconds date) {
    constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = date.time_since_epoch().count();
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000",
                  kDays[static_cast<std::size_t>(parts.tm_wday)], parts.tm_mday,
                  kMonths[static_cast<std::size_t>(parts.tm_mon)], parts.tm_year + 1900,
                  parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// The number where it stands in a header's syntax (Message-ID, the
// boundary): letters, digits and hyphens only.
std::string Token(std::string_view number) {
    std::string out;
    for (const char c : number) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-') {
            out += c;
        }
    }
    return out.empty() ? std::string("order") : out;
}

std::string Body(const OrderMail& mail) {
    std::string text;
    const auto line = [&text](std::string_view part) {
        text += part;
        text += kCrlf;
    };
    line("Заказ №" + OneLine(mail.number));
    line("");
    std::size_t index = 0;
    for (const auto& item : mail.lines) {
        line(std::to_string(++index) + ". " + OneLine(item.summary));
        line("   Количество: " + std::to_string(item.quantity) + " шт., цена за единицу: " +
             OneLine(item.unitPrice) + ", сумма: " + OneLine(item.lineTotal));
    }
    line("");
    line("Итого: " + OneLine(mail.total));
    line("Вес: " + OneLine(mail.weight));
    line(OneLine(mail.vat));
    line("");
    const auto& customer = mail.customer;
    line("Заказчик: " + OneLine(customer.Name));
    if (!customer.Organisation.empty()) {
        line("Организация: " + OneLine(customer.Organisation));
    }
    if (!customer.Phone.empty()) {
        line("Телефон: " + OneLine(customer.Phone));
    }
    if (!customer.Email.empty()) {
        line("E-mail: " + OneLine(customer.Email));
    }
    if (!customer.Comment.empty()) {
        line("Комментарий:");
        line(Lines(customer.Comment));
    }
    return text;
}

void AppendPart(std::string& out, std::string_view boundary, std::string_view type,
                std::string_view filename, std::string_view bytes) {
    out += "--";
    out += boundary;
    out += kCrlf;
    out += "Content-Type: ";
    out += type;
    out += kCrlf;
    if (!filename.empty()) {
        AppendFilename(out, filename);
    }
    out += "Content-Transfer-Encoding: base64";
    out += kCrlf;
    out += kCrlf;
    AppendBase64Lines(out, bytes);
}

}  // namespace

std::variant<std::string, MailRefusal> OrderMessage(const OrderMail& mail) {
    if (!IsPlainAddress(mail.mailFrom)) {
        return MailRefusal{"the sender's address is not one plain address"};
    }
    if (!IsPlainAddress(mail.mailbox)) {
        return MailRefusal{"the order mailbox is not one plain address"};
    }
    const std::string number = Token(mail.number);
    const std::string boundary = "=_framecalc_" + number;
    std::string out;
    out += "From: " + mail.mailFrom + std::string(kCrlf);
    out += "To: " + mail.mailbox + std::string(kCrlf);
    // Only a plain address: one with a comma or angle brackets could name
    // further recipients for whoever answers.
    if (IsPlainAddress(mail.customer.Email)) {
        out += "Reply-To: " + mail.customer.Email + std::string(kCrlf);
    }
    AppendEncodedHeader(out, "Subject",
                        "Заказ №" + OneLine(mail.number) + ": " + OneLine(mail.customer.Name) +
                            ", " + OneLine(mail.total));
    out += "Date: " + MailDate(mail.date) + std::string(kCrlf);
    // The same order mailed again has the same Message-ID, so that the
    // shop's mail program can tell the copy.
    out += "Message-ID: <" + number + "@" + mail.mailFrom.substr(mail.mailFrom.rfind('@') + 1) +
           ">" + std::string(kCrlf);
    out += "MIME-Version: 1.0";
    out += kCrlf;
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + std::string(kCrlf);
    out += kCrlf;
    // Base64 has no "-" or "_": no part's text can hold the boundary.
    AppendPart(out, boundary, "text/plain; charset=utf-8", "", Body(mail));
    AppendPart(out, boundary, "application/pdf", "Заказ-" + number + ".pdf", mail.pdf);
    AppendPart(out, boundary, "text/html; charset=utf-8", "Заказ-" + number + ".html", mail.html);
    out += "--" + boundary + "--" + std::string(kCrlf);
    return out;
}

}  // namespace framecalc::orders
