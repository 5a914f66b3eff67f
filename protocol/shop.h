// A shop as a front end runs it: its four contacts, its name and its price list, and
// where they came from (a settings file, or what the program has built in).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quote/price_list.h"
#include "quote/shop_settings.h"

namespace framecalc {

// What a commercial offer says besides its lines, from the settings file's
// [offer] table: how long it holds, the tax line, and the shop's details
// for the document's head (each optional: empty is left out).
struct OfferTerms {
    int ValidDays = 30;
    // The tax rate in percent as the file writes it ("22", "10.5"); empty:
    // no tax ("Без НДС").
    std::string VatPercent;
    std::string LegalName;
    std::string Inn;
    std::string Kpp;
    std::string Address;
    std::string Note;  // e.g. the production time

    friend bool operator==(const OfferTerms&, const OfferTerms&) = default;
};

// How long an offer can hold, in days: a day at least, ten years at most.
inline constexpr int kMinValidDays = 1;
inline constexpr int kMaxValidDays = 3650;
// The tax rate as the settings write it: a decimal of at most this many
// places, so that the tax is computed exactly in 64-bit integers.
inline constexpr int kMaxVatDecimals = 4;
// The settings file's word for no tax (OfferTerms::VatPercent empty).
inline constexpr std::string_view kNoVat = "none";

// Why `text` is no tax rate: digits with an optional decimal point and at
// most kMaxVatDecimals places, more than 0 and less than 100. Nothing
// where it is one.
std::optional<std::string> VatRateFault(std::string_view text);

// The [offer] table's texts, as the settings file and the settings in JSON
// ("Offer") name them; the check of a text that must have a form (empty is
// always taken: left out); the settings file's template comment.
// valid_days and vat, which are no texts, are read beside them.
struct OfferTermText {
    std::string_view fileKey;
    std::string_view jsonKey;
    std::string OfferTerms::*member;
    std::optional<std::string> (*check)(std::string_view text);  // may be null
    std::string_view example;                                    // for the template
    std::string_view comment;                                    // for the template
};

std::optional<std::string> InnFault(std::string_view text);
std::optional<std::string> KppFault(std::string_view text);

inline constexpr OfferTermText kOfferTermTexts[] = {
    {"legal_name", "LegalName", &OfferTerms::LegalName, nullptr, "ООО «Рамки»",
     "юридическое название / the legal name"},
    {"inn", "Inn", &OfferTerms::Inn, &InnFault, "7701234567",
     "ИНН: 10 или 12 цифр / 10 or 12 digits"},
    {"kpp", "Kpp", &OfferTerms::Kpp, &KppFault, "770101001", "КПП: 9 цифр / 9 digits"},
    {"address", "Address", &OfferTerms::Address, nullptr, "г. Москва, ул. Примерная, д. 1",
     "адрес / the address"},
    {"note", "Note", &OfferTerms::Note, nullptr, "Срок изготовления — 5 рабочих дней",
     "примечание / a closing note, e.g. the production time"},
};

// How the service takes orders, from the settings file's [orders] table:
// orders are taken only where the table is given. The database, the mail
// server and the password file are taken at the service's start; the
// others follow a reload.
struct OrdersTerms {
    std::string Url;  // where a page posts them (settings.json "OrdersUrl"); "": not named
    std::string Database = "/var/lib/framecalc/orders.sqlite";
    std::string MailFrom;
    std::string SmtpUrl = "smtp://localhost:25";
    std::string SmtpUser;          // "": no login
    std::string SmtpPasswordFile;  // its path only: the password is read at the start
    int PerClient = 5;             // orders per client address per ten minutes
    std::string TrustedProxy;      // "": X-Forwarded-For is never taken
    std::string AllowedOrigin;     // "": no cross-origin post
    int KeepDays = 365;            // then the customer's fields are erased

    friend bool operator==(const OrdersTerms&, const OrdersTerms&) = default;
};

// One address, local@domain, with nothing that a header could be split or
// extended by: printable ASCII without spaces, commas, angle brackets,
// quotes, parentheses or semicolons, at most 254 bytes.
bool IsPlainAddress(std::string_view address);

// Why a text is not of the form an [orders] key needs; nothing where it is.
std::optional<std::string> HttpUrlFault(std::string_view text);
std::optional<std::string> MailFromFault(std::string_view text);
std::optional<std::string> SmtpUrlFault(std::string_view text);
std::optional<std::string> IpAddressFault(std::string_view text);
std::optional<std::string> OriginFault(std::string_view text);

// The [orders] table's texts and numbers, as the settings file and the
// settings in JSON ("Orders") name them, with their checks (empty is taken
// unless `required`) and the template's comments.
struct OrdersTermText {
    std::string_view fileKey;
    std::string_view jsonKey;
    std::string OrdersTerms::*member;
    std::optional<std::string> (*check)(std::string_view text);  // may be null
    bool required;
    std::string_view example;  // for the template
    std::string_view comment;  // for the template
};

inline constexpr OrdersTermText kOrdersTermTexts[] = {
    {"url", "Url", &OrdersTerms::Url, &HttpUrlFault, false,
     "https://www.example-shop.ru/framecalc/orders",
     "куда страница отправляет заказ / where the page posts orders"},
    {"database", "Database", &OrdersTerms::Database, nullptr, true,
     "/var/lib/framecalc/orders.sqlite", "база заказов / the orders' database"},
    {"mail_from", "MailFrom", &OrdersTerms::MailFrom, &MailFromFault, true,
     "framecalc@example-shop.ru", "адрес отправителя писем / the mail's sender"},
    {"smtp_url", "SmtpUrl", &OrdersTerms::SmtpUrl, &SmtpUrlFault, true, "smtp://localhost:25",
     "почтовый сервер: smtp:// или smtps:// / the mail server"},
    {"smtp_user", "SmtpUser", &OrdersTerms::SmtpUser, nullptr, false, "",
     "имя для входа, пусто — без входа / the login, empty for none"},
    {"smtp_password_file", "SmtpPasswordFile", &OrdersTerms::SmtpPasswordFile, nullptr, false,
     "/etc/framecalc/smtp-password",
     "файл с паролем, читаемый только владельцем / the password's file, for its owner alone"},
    {"trusted_proxy", "TrustedProxy", &OrdersTerms::TrustedProxy, &IpAddressFault, false,
     "127.0.0.1", "X-Forwarded-For только от этого адреса / X-Forwarded-For from it alone"},
    {"allowed_origin", "AllowedOrigin", &OrdersTerms::AllowedOrigin, &OriginFault, false,
     "https://www.example-shop.ru",
     "сайт, с которого можно отправлять заказы / the site that may post cross-origin"},
};

struct OrdersTermNumber {
    std::string_view fileKey;
    std::string_view jsonKey;
    int OrdersTerms::*member;
    int min;
    int max;
    std::string_view comment;  // for the template; also what the number counts
};

inline constexpr OrdersTermNumber kOrdersTermNumbers[] = {
    {"per_client", "PerClient", &OrdersTerms::PerClient, 1, 10000,
     "заказов с одного адреса за 10 минут / orders per client address per ten minutes"},
    {"keep_days", "KeepDays", &OrdersTerms::KeepDays, 1, 36500,
     "дней хранения данных заказчика / days the customer's data is kept"},
};

struct ShopFile {
    std::string Path;  // the settings file read; empty: the built-in settings
    std::string SiteBaseUrl;
    std::string SiteDisplayName;
    std::string OrderMailbox;
    std::string ConsultPhone;
    std::string ShopName;
    PriceList Prices = PriceList::BuiltIn();
    OfferTerms Offer;
    std::optional<OrdersTerms> Orders;  // none: orders are not taken

    // The shop as a quote takes it, valid while these settings live and
    // are not moved.
    ShopSettings Shop() const {
        return {SiteBaseUrl, SiteDisplayName, OrderMailbox, ConsultPhone, ShopName, &Prices};
    }
};

// The shop's texts, as the settings file names them (in [contacts]) and as
// the settings in JSON do. Every one but an optional one must be given; an
// optional one lacking in settings written before it existed keeps the
// built-in value.
struct ShopText {
    std::string_view fileKey;
    std::string_view jsonKey;
    std::string ShopFile::*member;
    bool optional = false;
};

inline constexpr ShopText kShopTexts[] = {
    {"site_base_url", "SiteBaseUrl", &ShopFile::SiteBaseUrl},
    {"site_display_name", "SiteDisplayName", &ShopFile::SiteDisplayName},
    {"order_mailbox", "OrderMailbox", &ShopFile::OrderMailbox},
    {"consult_phone", "ConsultPhone", &ShopFile::ConsultPhone},
    {"shop_name", "ShopName", &ShopFile::ShopName, true},
};

struct ShopFileFault {
    std::string Path;
    int Line = 0;     // 0 where the fault has no line (a missing key, an unreadable file)
    std::string Key;  // dotted, as "prices.frame.plasticMouldingPerMetre"; may be empty
    std::string Message;

    // "PATH:LINE: KEY: MESSAGE", the parts there are.
    std::string Text() const;
};

// The settings a program has when no file gives others: the contacts and
// the name it was built with (placeholder contacts unless the build named a
// shop's) and the built-in price list.
ShopFile BuiltInShop();

// True while any contact is still a placeholder that reaches nobody: such
// settings are for a demonstration and must not reach a shop's customers.
// The name takes no part: a customer's order reaches the shop whatever it
// is called.
bool IsDemonstration(const ShopSettings& shop);

}  // namespace framecalc
