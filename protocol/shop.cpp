/*
 * Builds the shop settings used when no file gives others, and checks whether texts from a
 * settings file have the form their keys need. The Fault functions return nothing for a good text
 * and otherwise a sentence, which the settings reader puts into ShopFileFault::Message and Text()
 * turns into one printable line. The term tables in shop.h hold pointers to most of them, so a
 * changed signature breaks those tables. The small helpers work only on the views they are given
 * and keep no state between calls, so order of calls does not matter.
 */
#include "protocol/shop.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "protocol/build_settings.h"

namespace framecalc {

std::string ShopFileFault::Text() const {
    std::string text = Path;
    if (Line > 0) {
        text += ":" + std::to_string(Line);
    }
    text += ": ";
    if (!Key.empty()) {
        text += Key + ": ";
    }
    text += Message;
    return text;
}

ShopFile BuiltInShop() {
    // Fields not assigned below keep their member initializers: an empty Path, which marks the
    // settings as built in, the built-in price list, the default offer terms and no Orders.
    ShopFile shop;
    shop.SiteBaseUrl = kShopSettings.SiteBaseUrl;
    shop.SiteDisplayName = kShopSettings.SiteDisplayName;
    shop.OrderMailbox = kShopSettings.OrderMailbox;
    shop.ConsultPhone = kShopSettings.ConsultPhone;
    shop.ShopName = kShopSettings.ShopName;
    return shop;
}

bool IsDemonstration(const ShopSettings& shop) {
    return shop.SiteBaseUrl == kPlaceholderShop.SiteBaseUrl ||
           shop.SiteDisplayName == kPlaceholderShop.SiteDisplayName ||
           shop.OrderMailbox == kPlaceholderShop.OrderMailbox ||
           shop.ConsultPhone == kPlaceholderShop.ConsultPhone;
}

namespace {

// Refuses an empty text, a sign and a blank, so std::stoi on a text that passed cannot fail for
// want of digits; its length must still be bounded against overflow.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsAddressByte(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // The rest of an atom's letters (RFC 5322), and the dot between atoms.
    return std::string_view("!#$%&'*+-/=?^_`{|}~.").find(c) != std::string_view::npos;
}

bool IsDotAtom(std::string_view text) {
    // The empty test must come first, as front() and back() need at least one character.
    if (text.empty() || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string_view::npos) {
        return false;
    }
    for (const char c : text) {
        if (!IsAddressByte(c)) {
            return false;
        }
    }
    return true;
}

// Narrower than a dot atom: "a_b.ru" passes IsDotAtom but is refused here for its underscore.
bool IsDomain(std::string_view text) {
    if (!IsDotAtom(text)) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.')) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsPlainAddress(std::string_view address) {
    if (address.size() > 254) {
        return false;
    }
    const auto at = address.rfind('@');
    if (at == std::string_view::npos) {
        return false;
    }
    const auto local = address.substr(0, at);
    return local.size() <= 64 && IsDotAtom(local) && IsDomain(address.substr(at + 1));
}

std::optional<std::string> VatRateFault(std::string_view text) {
    const std::string rule = "the tax rate in percent is \"" + std::string(kNoVat) +
                             "\" or a number more than 0 and less than 100, with at most " +
                             std::to_string(kMaxVatDecimals) + " decimals, as 22 or 10.5";
    // Without a point, substr(0, npos) takes the whole text, so "22" gives whole "22" and no
    // places.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view places =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // A point needs digits on both sides: ".5" and "10." are refused.
    if (!AllDigits(whole) || (point != std::string_view::npos && !AllDigits(places)) ||
        places.size() > static_cast<std::size_t>(kMaxVatDecimals)) {
        return rule;
    }
    // Drops leading zeros by position; where whole is all zeros, find_first_not_of gives npos and
    // min turns it into the size, leaving an empty view rather than an out-of-range substr.
    const std::string_view significant =
        whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
    const bool zero =
        significant.empty() && places.find_first_not_of('0') == std::string_view::npos;
    // Compares by digit count, without converting to a number: "007" leaves "7" and passes, "100"
    // leaves three digits and is refused, "0.5" passes because its places are not all zero.
    if (zero || significant.size() > 2) {
        return rule;
    }
    return std::nullopt;
}

std::optional<std::string> InnFault(std::string_view text) {
    if (AllDigits(text) && (text.size() == 10 || text.size() == 12)) {
        return std::nullopt;
    }
    return std::string("an INN is 10 or 12 digits");
}

std::optional<std::string> KppFault(std::string_view text) {
    if (AllDigits(text) && text.size() == 9) {
        return std::nullopt;
    }
    return std::string("a KPP is 9 digits");
}

}  // namespace framecalc

namespace framecalc {

namespace {

bool IsHostByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

// "host" or "host:port" with a host name or a bracketed IPv6 address and
// a port of digits: what follows a URL's scheme up to its path.
bool IsAuthority(std::string_view text) {
    std::string_view host = text;
    std::string_view port;
    bool hasPort = false;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        // For "[::1]:25" close is 4, so the three characters from 1 are "::1"; a returned value
        // means a fault.
        if (close == std::string_view::npos || IpAddressFault(text.substr(1, close - 1))) {
            return false;
        }
        const std::string_view after = text.substr(close + 1);
        if (!after.empty() && !after.starts_with(':')) {
            return false;
        }
        hasPort = !after.empty();
        port = hasPort ? after.substr(1) : after;
    } else {
        // An IPv6 address without brackets fails here, since the colons left in host are not host
        // bytes; so does "user@host".
        const std::size_t colon = text.rfind(':');
        hasPort = colon != std::string_view::npos;
        host = text.substr(0, colon);
        port = hasPort ? text.substr(colon + 1) : std::string_view();
        if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostByte)) {
            return false;
        }
    }
    // The length test stands before std::stoi, so at most five digits are converted and the value
    // cannot overflow an int.
    return !hasPort ||
           (AllDigits(port) && port.size() <= 5 && std::stoi(std::string(port)) <= 65535);
}

// The part of `text` after "scheme://" for one of `schemes`, or nothing.
std::optional<std::string_view> AfterScheme(std::string_view text,
                                            std::initializer_list<std::string_view> schemes) {
    for (const std::string_view scheme : schemes) {
        const std::string prefix = std::string(scheme) + "://";
        if (text.starts_with(prefix)) {
            return text.substr(prefix.size());
        }
    }
    return std::nullopt;
}

bool IsIpv4(std::string_view text) {
    int parts = 0;
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        // A leading zero is refused, as some readers take "010" for octal. The size test keeps
        // std::stoi in range.
        if (part.empty() || part.size() > 3 || !AllDigits(part) ||
            (part.size() > 1 && part[0] == '0') || std::stoi(std::string(part)) > 255) {
            return false;
        }
        ++parts;
        // The last part decides: "1.2.3" ends with three parts and is refused, while "1.2.3."
        // leaves an empty part and fails above.
        if (dot == std::string_view::npos) {
            return parts == 4;
        }
        text.remove_prefix(dot + 1);
    }
}

bool IsIpv6(std::string_view text) {
    // At most one "::" may stand in an address; searching from gap + 1 also catches ":::".
    const std::size_t gap = text.find("::");
    if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) {
        return false;
    }
    int groups = 0;
    bool lastIpv4 = false;
    std::size_t at = 0;
    // at may equal the size, so that a final colon yields an empty last group: "1:" is refused,
    // "1::" passes as part of the gap.
    while (at <= text.size()) {
        const std::size_t colon = text.find(':', at);
        const std::string_view group = text.substr(at, colon - at);
        if (group.empty()) {
            // Only the two sides of "::" (or its start or end) are empty.
            const bool inGap = gap != std::string_view::npos && at >= gap && at <= gap + 2;
            if (!inGap) {
                return false;
            }
        } else if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
            if (!IsIpv4(group)) {
                return false;
            }
            lastIpv4 = true;
        } else if (group.size() > 4 || !std::all_of(group.begin(), group.end(), [](char c) {
                       return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                              (c >= 'A' && c <= 'F');
                   })) {
            return false;
        } else {
            ++groups;
        }
        if (colon == std::string_view::npos) {
            break;
        }
        at = colon + 1;
    }
    const int size = groups + (lastIpv4 ? 2 : 0);
    return gap == std::string_view::npos ? size == 8 : size < 8;
}

}  // namespace

std::optional<std::string> HttpUrlFault(std::string_view text) {
    const auto rest = AfterScheme(text, {"http", "https"});
    const std::string_view authority =
        rest ? rest->substr(0, rest->find_first_of("/?#")) : std::string_view();
    if (!rest || !IsAuthority(authority) || std::any_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '"' || c == '\\';
        })) {
        return "an http:// or https:// address such as https://www.example-shop.ru/orders";
    }
    return std::nullopt;
}

std::optional<std::string> MailFromFault(std::string_view text) {
    if (!IsPlainAddress(text)) {
        return "one plain e-mail address such as framecalc@example-shop.ru, nothing more";
    }
    return std::nullopt;
}

std::optional<std::string> SmtpUrlFault(std::string_view text) {
    // One final slash is dropped before the check; a second one, or a path, stays in the authority
    // and is refused.
    const auto rest = AfterScheme(text, {"smtp", "smtps"});
    // No user or password in it, and no path: they have keys of their own.
    if (!rest || !IsAuthority(rest->ends_with('/') ? rest->substr(0, rest->size() - 1) : *rest)) {
        return "smtp://host[:port] or smtps://host[:port], without a user or a path";
    }
    return std::nullopt;
}

std::optional<std::string> IpAddressFault(std::string_view text) {
    if (!IsIpv4(text) && !IsIpv6(text)) {
        return "an IP address such as 127.0.0.1 or ::1";
    }
    return std::nullopt;
}

std::optional<std::string> OriginFault(std::string_view text) {
    const auto rest = AfterScheme(text, {"http", "https"});
    if (!rest || !IsAuthority(*rest)) {
        return "scheme://host[:port] as a browser sends it, such as https://www.example-shop.ru, "
               "without a path or a final /";
    }
    return std::nullopt;
}

}  // namespace framecalc
