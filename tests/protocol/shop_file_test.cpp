// The shop's settings file: what a good file gives, and each refusal as a
// person reads it (file, line, key, what is wrong).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <variant>

#include "protocol/shop_file.h"
#include "quote/quote.h"

namespace framecalc {
namespace {

const std::string kContacts =
    "[contacts]\n"
    "site_base_url = \"https://www.shop.example\"\n"
    "site_display_name = \"www.shop.example\"\n"
    "order_mailbox = \"order@shop.example\"\n"
    "consult_phone = \"+7 000 000-00-00\"\n";

std::string Replaced(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

TEST(ShopFileTest, AGoodFileGivesItsContactsAndChangesOnlyItsRates) {
    const auto read = ParseShopFile(kContacts +
                                        "[prices]\n"
                                        "markup = 1.2\n"
                                        "[prices.frame]\n"
                                        "plasticMouldingPerMetre = 123.45  # the new moulding\n"
                                        "[prices.torn.a3]\n"
                                        "framePrice = 0.3333\n",
                                    "shop.toml");
    // The streamed std::get runs only when the assertion fails, which is when the variant holds
    // the fault; on success it would throw.
    ASSERT_TRUE(std::holds_alternative<ShopFile>(read)) << std::get<ShopFileFault>(read).Text();
    const ShopFile& file = std::get<ShopFile>(read);
    EXPECT_EQ(file.SiteBaseUrl, "https://www.shop.example");
    EXPECT_EQ(file.ConsultPhone, "+7 000 000-00-00");
    // The texts as written, never through a double.
    EXPECT_EQ(*file.Prices.Text("markup"), "1.2");
    // Rates are looked up without the leading "prices.", and the TOML comment after the number is
    // no part of the text.
    EXPECT_EQ(*file.Prices.Text("frame.plasticMouldingPerMetre"), "123.45");
    EXPECT_EQ(*file.Prices.Text("torn.a3.framePrice"), "0.3333");
    EXPECT_FALSE(file.Prices.IsBuiltIn("torn.a3.framePrice"));
    EXPECT_TRUE(file.Prices.IsBuiltIn("pocket.flatOrderCharge"));
    EXPECT_EQ(*file.Prices.Text("pocket.flatOrderCharge"), "50");

    // A quote with the file's shop: 4 m at 123.45 and 50 per order, x 1.2.
    FrameRequest request;
    request.WidthText = "1000";
    request.HeightText = "1000";
    // With no base, the expected price is made of moulding and the order charge alone: 4 x 123.45
    // = 493.8, plus 50 gives 543.8.
    request.FrameBase = FrameBase::None;
    const QuoteOutcome outcome = CalcFrame(request, {",", file.Shop()});
    ASSERT_TRUE(std::holds_alternative<QuoteResult>(outcome));
    EXPECT_EQ(std::get<QuoteResult>(outcome).UnitPriceText, "653");  // 543.8 x 1.2 = 652.56
    // The price above shows that the file's rates reach the quote; the mailbox shows that its
    // contacts do too.
    EXPECT_NE(std::get<QuoteResult>(outcome).DescriptionText.find("order@shop.example"),
              std::string::npos);
}

TEST(ShopFileTest, ContactsAloneKeepTheBuiltInList) {
    const auto read = ParseShopFile(kContacts, "shop.toml");
    ASSERT_TRUE(std::holds_alternative<ShopFile>(read));
    // Walks the price list's own roles, so a rate added there later is checked as well.
    for (const std::string_view role : PriceList::Roles()) {
        EXPECT_TRUE(std::get<ShopFile>(read).Prices.IsBuiltIn(role)) << role;
    }
}

struct BadFile {
    const char* name;
    std::string text;
    const char* fault;  // as a person reads it
};

TEST(ShopFileTest, RefusesABadFileNamingFileLineAndKey) {
    const BadFile table[] = {
        {"negative", kContacts + "[prices.frame]\nplasticMouldingPerMetre = -100\n",
         "s.toml:7: prices.frame.plasticMouldingPerMetre: frame.plasticMouldingPerMetre is not "
         "a decimal number such as 120 or 0.05"},
        {"exponent", kContacts + "[prices]\nmarkup = 1.15e0\n",
         "s.toml:7: prices.markup: markup is not a decimal number such as 120 or 0.05"},
        {"too many digits", kContacts + "[prices]\nmarkup = 1.15000\n",
         "s.toml:7: prices.markup: markup has more digits than a price list needs (at most 7 "
         "before the point and 4 after it)"},
        {"unknown rate", kContacts + "[prices.frame]\ngoldLeaf = 5\n",
         "s.toml:7: prices.frame.goldLeaf: no rate is called frame.goldLeaf"},
        {"a text for a rate", kContacts + "[prices]\nmarkup = \"1.15\"\n",
         "s.toml:7: prices.markup: a rate is a number such as 120 or 0.05"},
        {"duplicate", kContacts + "[prices]\nmarkup = 1.15\nmarkup = 1.2\n", "s.toml:8: "},
        {"missing contact",
         "[contacts]\nsite_base_url = \"a\"\nsite_display_name = \"b\"\norder_mailbox = \"c\"\n",
         "s.toml: contacts.consult_phone: is missing"},
        {"unknown contact", kContacts + "fax = \"1\"\n",
         "s.toml:6: contacts.fax: is not one of the shop's contacts"},
        {"unknown table", kContacts + "[delivery]\nprice = 5\n",
         "s.toml:6: delivery: is not a setting of the shop (contacts, offer, orders and prices "
         "are)"},
        {"offer: unknown term", kContacts + "[offer]\nvalid_days = 10\ndiscount = 5\n",
         "s.toml:8: offer.discount: is not one of the offer's terms (valid_days, vat, legal_name, "
         "inn, kpp, address, note)"},
        {"offer: no days", kContacts + "[offer]\nvalid_days = 0\n",
         "s.toml:7: offer.valid_days: how long an offer holds: a whole number of days from 1 to "
         "3650"},
        {"offer: days over ten years", kContacts + "[offer]\nvalid_days = 3651\n",
         "s.toml:7: offer.valid_days: how long"},
        {"offer: days as a fraction", kContacts + "[offer]\nvalid_days = 30.5\n",
         "s.toml:7: offer.valid_days: how long"},
        {"offer: days in quotes", kContacts + "[offer]\nvalid_days = \"30\"\n",
         "s.toml:7: offer.valid_days: how long"},
        {"offer: tax of 0", kContacts + "[offer]\nvat = 0\n",
         "s.toml:7: offer.vat: the tax rate in percent is \"none\" or a number more than 0 and "
         "less than 100, with at most 4 decimals, as 22 or 10.5"},
        {"offer: tax of 100", kContacts + "[offer]\nvat = 100\n", "s.toml:7: offer.vat: the tax"},
        {"offer: negative tax", kContacts + "[offer]\nvat = -5\n", "s.toml:7: offer.vat: the tax"},
        {"offer: tax as an exponent", kContacts + "[offer]\nvat = 2.2e1\n",
         "s.toml:7: offer.vat: the tax"},
        {"offer: tax of five decimals", kContacts + "[offer]\nvat = 10.12345\n",
         "s.toml:7: offer.vat: the tax"},
        {"offer: tax as a text", kContacts + "[offer]\nvat = \"22\"\n",
         "s.toml:7: offer.vat: the tax"},
        {"offer: tax as a word", kContacts + "[offer]\nvat = \"no\"\n",
         "s.toml:7: offer.vat: the tax"},
        {"offer: short INN", kContacts + "[offer]\ninn = \"123456789\"\n",
         "s.toml:7: offer.inn: an INN is 10 or 12 digits"},
        {"offer: INN of 11", kContacts + "[offer]\ninn = \"12345678901\"\n",
         "s.toml:7: offer.inn: an INN is 10 or 12 digits"},
        {"offer: INN with a letter", kContacts + "[offer]\ninn = \"77012345A7\"\n",
         "s.toml:7: offer.inn: an INN is 10 or 12 digits"},
        {"offer: INN as a number", kContacts + "[offer]\ninn = 7701234567\n",
         "s.toml:7: offer.inn: must be a text in quotes"},
        {"offer: KPP of 10", kContacts + "[offer]\nkpp = \"7701010010\"\n",
         "s.toml:7: offer.kpp: a KPP is 9 digits"},
        {"offer: a name that is no text", kContacts + "[offer]\nlegal_name = 5\n",
         "s.toml:7: offer.legal_name: must be a text in quotes"},
        {"offer: not a table", "offer = 5\n" + kContacts, "s.toml:1: offer: must be a [table]"},
        {"orders: no sender", kContacts + "[orders]\nurl = \"https://a.example/orders\"\n",
         "s.toml:6: orders.mail_from: is missing"},
        {"orders: two senders", kContacts + "[orders]\nmail_from = \"a@b.example, c@d.example\"\n",
         "s.toml:7: orders.mail_from: one plain e-mail address"},
        {"orders: a sender with a header",
         kContacts + "[orders]\nmail_from = \"a@b.example\\r\\nBcc: c@d.example\"\n",
         "s.toml:7: orders.mail_from: one plain e-mail address"},
        {"orders: an empty database",
         kContacts + "[orders]\nmail_from = \"a@b.example\"\ndatabase = \"\"\n",
         "s.toml:8: orders.database: must not be empty"},
        {"orders: an ftp url",
         kContacts + "[orders]\nmail_from = \"a@b.example\"\nurl = \"ftp://a.example/\"\n",
         "s.toml:8: orders.url: an http:// or https://"},
        {"orders: a url without its host",
         kContacts + "[orders]\nmail_from = \"a@b.example\"\nurl = \"https:///orders\"\n",
         "s.toml:8: orders.url: an http:// or https://"},
        {"orders: a mail server over http",
         kContacts + "[orders]\nmail_from = \"a@b.example\"\nsmtp_url = \"http://mail\"\n",
         "s.toml:8: orders.smtp_url: smtp://host[:port]"},
        {"orders: a password in the mail server's url",
         kContacts + "[orders]\nmail_from = \"a@b.example\"\nsmtp_url = \"smtp://u:secret@mail\"\n",
         "s.toml:8: orders.smtp_url: smtp://host[:port]"},
        {"orders: no orders per client",
         kContacts + "[orders]\nmail_from = \"a@b.example\"\nper_client = 0\n",
         "s.toml:8: orders.per_client: a whole number from 1 to 10000"},
        {"orders: too many per client",
         kContacts + "[orders]\nmail_from = \"a@b.example\"\nper_client = 10001\n",
         "s.toml:8: orders.per_client: a whole number from 1 to 10000"},
        {"orders: kept for ever",
         kContacts + "[orders]\nmail_from = \"a@b.example\"\nkeep_days = 36501\n",
         "s.toml:8: orders.keep_days: a whole number from 1 to 36500"},
        {"orders: days in quotes",
         kContacts + "[orders]\nmail_from = \"a@b.example\"\nkeep_days = \"365\"\n",
         "s.toml:8: orders.keep_days: a whole number"},
        {"orders: a proxy by name",
         kContacts + "[orders]\nmail_from = \"a@b.example\"\ntrusted_proxy = \"localhost\"\n",
         "s.toml:8: orders.trusted_proxy: an IP address"},
        {"orders: a proxy of three parts",
         kContacts + "[orders]\nmail_from = \"a@b.example\"\ntrusted_proxy = \"10.0.1\"\n",
         "s.toml:8: orders.trusted_proxy: an IP address"},
        {"orders: a proxy of two gaps",
         kContacts + "[orders]\nmail_from = \"a@b.example\"\ntrusted_proxy = \"1::2::3\"\n",
         "s.toml:8: orders.trusted_proxy: an IP address"},
        {"orders: an origin with a path",
         kContacts +
             "[orders]\nmail_from = \"a@b.example\"\nallowed_origin = \"https://a.example/\"\n",
         "s.toml:8: orders.allowed_origin: scheme://host[:port]"},
        {"orders: an origin without a scheme",
         kContacts + "[orders]\nmail_from = \"a@b.example\"\nallowed_origin = \"a.example\"\n",
         "s.toml:8: orders.allowed_origin: scheme://host[:port]"},
        {"orders: a password in the file",
         kContacts + "[orders]\nmail_from = \"a@b.example\"\nsmtp_password = \"x\"\n",
         "s.toml:8: orders.smtp_password: is not one of the orders' settings"},
        {"no contacts", "[prices]\nmarkup = 1.15\n",
         "s.toml: contacts: the shop's four contacts are missing"},
        {"not TOML", "[contacts\n", "s.toml:1: "},
    };
    for (const BadFile& bad : table) {
        SCOPED_TRACE(bad.name);
        const auto read = ParseShopFile(bad.text, "s.toml");
        ASSERT_TRUE(std::holds_alternative<ShopFileFault>(read));
        const std::string text = std::get<ShopFileFault>(read).Text();
        EXPECT_EQ(text.substr(0, std::string_view(bad.fault).size()), bad.fault) << text;
    }
    // An empty contact.
    std::string empty = kContacts;
    empty.replace(empty.find("\"+7 000 000-00-00\""), 18, "\"\"");
    const auto read = ParseShopFile(empty, "s.toml");
    ASSERT_TRUE(std::holds_alternative<ShopFileFault>(read));
    EXPECT_EQ(std::get<ShopFileFault>(read).Text(),
              "s.toml:5: contacts.consult_phone: must be a text in quotes, not empty");
}

// The shop's name stands before its site in every answer text. A file
// written before there was a name keeps the built-in one; a name is taken
// as the other contacts are: any text but an empty one, control characters
// and length as the file has them.
TEST(ShopFileTest, TheShopsNameIsTheFilesOrWithoutOneTheBuiltIn) {
    const std::string longName(100000, 'x');
    const struct {
        const char* name;
        std::string line;      // the key's line in [contacts], or none
        std::string expected;  // the name read; empty: refused with `fault`
        const char* fault;
    } table[] = {
        {"none", "", BuiltInShop().ShopName, nullptr},
        {"the shop's", "shop_name = \"Рамки «Север» & Co\"\n", "Рамки «Север» & Co", nullptr},
        {"control characters", "shop_name = \"Рамки\\t\\u0007Север\"\n", "Рамки\t\aСевер", nullptr},
        {"long", "shop_name = \"" + longName + "\"\n", longName, nullptr},
        {"empty", "shop_name = \"\"\n", "",
         "s.toml:6: contacts.shop_name: must be a text in quotes, not empty"},
        {"a number", "shop_name = 5\n", "",
         "s.toml:6: contacts.shop_name: must be a text in quotes, not empty"},
        {"misspelt", "shopname = \"Б\"\n", "",
         "s.toml:6: contacts.shopname: is not one of the shop's contacts"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const auto read = ParseShopFile(kContacts + row.line, "s.toml");
        if (row.fault != nullptr) {
            ASSERT_TRUE(std::holds_alternative<ShopFileFault>(read));
            EXPECT_EQ(std::get<ShopFileFault>(read).Text(), row.fault);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ShopFile>(read)) << std::get<ShopFileFault>(read).Text();
        const ShopFile& file = std::get<ShopFile>(read);
        EXPECT_EQ(file.ShopName, row.expected);
        PocketRequest request;
        const QuoteOutcome outcome = CalcPocket(request, {",", file.Shop()});
        ASSERT_TRUE(std::holds_alternative<QuoteResult>(outcome));
        // The site's line, with the empty line after it.
        EXPECT_NE(std::get<QuoteResult>(outcome).DescriptionText.find(
                      "\r\n" + row.expected + " - www.shop.example\r\n\r\n"),
                  std::string::npos)
            << std::get<QuoteResult>(outcome).DescriptionText;
    }
}

// The offer's terms: each as the file writes it, the rest at their
// defaults (30 days, no tax, no details).
TEST(ShopFileTest, TheOffersTermsAreTheFilesOrTheDefaults) {
    const auto terms = [](const std::string& table) {
        const auto read = ParseShopFile(kContacts + table, "s.toml");
        EXPECT_TRUE(std::holds_alternative<ShopFile>(read)) << std::get<ShopFileFault>(read).Text();
        return std::holds_alternative<ShopFile>(read) ? std::get<ShopFile>(read).Offer
                                                      : OfferTerms{};
    };
    OfferTerms all;
    all.ValidDays = 14;
    all.VatPercent = "10.5";
    all.LegalName = "ООО «Рамки»";
    all.Inn = "770123456789";
    all.Kpp = "770101001";
    all.Address = "г. Москва, ул. Примерная, д. 1";
    all.Note = "Срок изготовления — 5 рабочих дней";
    OfferTerms days;
    days.ValidDays = 3650;
    OfferTerms whole;
    whole.VatPercent = "22";
    OfferTerms tenInn;
    tenInn.Inn = "0123456789";
    OfferTerms smallest;
    smallest.VatPercent = "0.0001";
    smallest.ValidDays = 1;
    const struct {
        const char* name;
        std::string table;
        OfferTerms expected;
    } rows[] = {
        {"none", "", OfferTerms{}},
        {"empty", "[offer]\n", OfferTerms{}},
        {"every term",
         "[offer]\nvalid_days = 14\nvat = 10.5\nlegal_name = \"ООО «Рамки»\"\n"
         "inn = \"770123456789\"\nkpp = \"770101001\"\n"
         "address = \"г. Москва, ул. Примерная, д. 1\"\n"
         "note = \"Срок изготовления — 5 рабочих дней\"\n",
         all},
        {"ten years", "[offer]\nvalid_days = 3650\n", days},
        {"a whole rate", "[offer]\nvat = 22  # НДС\n", whole},
        {"no tax said so", "[offer]\nvat = \"none\"\n", OfferTerms{}},
        {"an INN of 10 from 0", "[offer]\ninn = \"0123456789\"\n", tenInn},
        {"empty details are none", "[offer]\ninn = \"\"\nkpp = \"\"\nnote = \"\"\n", OfferTerms{}},
        {"the smallest", "[offer]\nvat = 0.0001\nvalid_days = 1\n", smallest},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(terms(row.table), row.expected);
    }
}

TEST(ShopFileTest, TheOrdersAreTakenOnlyWithTheirTable) {
    const auto orders = [](const std::string& table) {
        const auto read = ParseShopFile(kContacts + table, "s.toml");
        EXPECT_TRUE(std::holds_alternative<ShopFile>(read)) << std::get<ShopFileFault>(read).Text();
        return std::holds_alternative<ShopFile>(read) ? std::get<ShopFile>(read).Orders
                                                      : std::nullopt;
    };
    EXPECT_EQ(orders(""), std::nullopt);
    OrdersTerms least;
    least.MailFrom = "framecalc@a.example";
    EXPECT_EQ(orders("[orders]\nmail_from = \"framecalc@a.example\"\n"), least);
    OrdersTerms all = least;
    all.Url = "https://www.a.example:8443/framecalc/orders?x=1";
    all.Database = "/srv/orders.sqlite";
    all.SmtpUrl = "smtps://[2001:db8::25]:465";
    all.SmtpUser = "shop";
    all.SmtpPasswordFile = "/run/credentials/framecalc-quote.service/smtp-password";
    all.PerClient = 10000;
    all.TrustedProxy = "::ffff:127.0.0.1";
    all.AllowedOrigin = "http://[::1]:8080";
    all.KeepDays = 1;
    EXPECT_EQ(
        orders("[orders]\nmail_from = \"framecalc@a.example\"\n"
               "url = \"https://www.a.example:8443/framecalc/orders?x=1\"\n"
               "database = \"/srv/orders.sqlite\"\nsmtp_url = \"smtps://[2001:db8::25]:465\"\n"
               "smtp_user = \"shop\"\n"
               "smtp_password_file = \"/run/credentials/framecalc-quote.service/smtp-password\"\n"
               "per_client = 10000\ntrusted_proxy = \"::ffff:127.0.0.1\"\n"
               "allowed_origin = \"http://[::1]:8080\"\nkeep_days = 1\n"),
        all);
}

TEST(ShopFileTest, AFileThatCannotBeReadSaysSo) {
    const auto read = ReadShopFile("/nonexistent/shop.toml");
    ASSERT_TRUE(std::holds_alternative<ShopFileFault>(read));
    EXPECT_EQ(std::get<ShopFileFault>(read).Text(),
              "/nonexistent/shop.toml: cannot be read: No such file or directory");

    const std::string path = testing::TempDir() + "framecalc_shop_file_test.toml";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path) << kContacts;
    const auto good = ReadShopFile(path);
    // Removed before the assertions, because a failing ASSERT leaves the test at once.
    std::remove(path.c_str());
    ASSERT_TRUE(std::holds_alternative<ShopFile>(good));
    EXPECT_EQ(std::get<ShopFile>(good).OrderMailbox, "order@shop.example");
}

// What is not a settings file is refused before it is held whole: a file
// one byte over the bound, an endless device, a folder.
TEST(ShopFileTest, ReadingIsBoundedAndRefusesWhatIsNoFile) {
    const std::string big = testing::TempDir() + "framecalc_shop_file_big.toml";
    {
        std::ofstream out(big, std::ios::binary);
        out << kContacts << "# " << std::string(kShopFileMaxBytes, 'x') << "\n";
    }
    const auto tooBig = ReadShopFile(big);
    std::remove(big.c_str());
    const std::string bound = std::to_string(kShopFileMaxBytes);
    const struct {
        std::string path;
        std::variant<ShopFile, ShopFileFault> read;
        std::string fault;
    } rows[] = {
        {big, tooBig, big + ": is larger than " + bound + " bytes: not a settings file"},
        {"/dev/zero", ReadShopFile("/dev/zero"), "/dev/zero: cannot be read: it is a device"},
        {"/", ReadShopFile("/"), "/: cannot be read"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(std::holds_alternative<ShopFileFault>(row.read)) << row.path;
        EXPECT_EQ(std::get<ShopFileFault>(row.read).Text().rfind(row.fault, 0), 0u)
            << std::get<ShopFileFault>(row.read).Text();
    }
}

// Nesting deeper than any setting is refused before a tree is built: the
// reader, the checks and the freeing of a tree each go as deep as it is, so
// thousands of levels from a short file would exhaust the stack. Run on a
// thread with a small stack, where a few hundred levels of recursion fail.
TEST(ShopFileTest, RefusesNestingDeeperThanAnySetting) {
    const auto dotted = [](const std::string& first, std::size_t parts) {
        std::string key = first;
        for (std::size_t i = 1; i < parts; ++i) {
            key += ".a";
        }
        return key;
    };
    const std::size_t deep = 40000;
    const struct {
        const char* name;
        std::string text;
        std::string fault;  // empty: taken
    } rows[] = {
        {"a header of 25000 parts", kContacts + "[" + dotted("prices", 25000) + "]\n",
         "s.toml:6: prices.a.a.a: stands deeper than any setting"},
        {"a dotted key of 40000 parts", kContacts + "[prices]\n" + dotted("a", deep) + " = 1\n",
         "s.toml:7: prices.a.a.a.a: stands deeper than any setting"},
        {"a dotted key at the top", dotted("prices", deep) + " = 1\n" + kContacts,
         "s.toml:1: prices.a.a.a.a: stands deeper than any setting"},
        {"a dotted key in an inline table",
         kContacts + "[prices]\nframe = { " + dotted("a", deep) + " = 1 }\n",
         "s.toml:7: prices.frame.a.a.a: stands deeper than any setting"},
        {"inline tables in a multi-line array, after a date and a string",
         kContacts + "[prices]\nx = [\n  1979-05-27 07:32:00,\n  \"\"\"a ] }\n\"\"\",\n  {" +
             dotted("b", deep) + " = 1},\n]\n",
         "s.toml:11: prices.x.b.a: stands deeper than any setting"},
        {"a table where rates stand", kContacts + "[prices.torn.a2.x]\n",
         "s.toml:6: prices.torn.a2.x: stands deeper than any setting"},
        // toml++ skips a byte order mark: so must the scan, or it loses the
        // thread at once and toml++ recurses into the header.
        {"a byte order mark, then a deep header",
         "\xEF\xBB\xBF" + kContacts + "[" + dotted("prices", deep) + "]\n",
         "s.toml:6: prices.a.a.a: stands deeper than any setting"},
        // Where the scan cannot follow the text: refused, never recursed
        // into. toml++'s own fault where it comes first (the file, the line).
        {"carriage returns alone for line ends",
         Replaced(kContacts, '\n', '\r') + "[" + dotted("prices", deep) + "]\n",
         "s.toml:1: prices.a.a.a: stands deeper than any setting"},
        {"a comment ended by a carriage return alone",
         "# shop\r[" + dotted("prices", deep) + "]\n" + kContacts, "s.toml:1: "},
        {"a NUL byte before a deep header",
         kContacts + std::string("x\0", 2) + "[" + dotted("prices", deep) + "]\n", "s.toml:6: "},
        {"a NUL byte as a key",
         kContacts + std::string("\0 = 1\n", 6) + dotted("a", deep) + " = 1\n",
         "s.toml:7: contacts.a.a.a.a: stands deeper than any setting"},
        // toml++ tells where its decoder stood: at the end of the line before.
        {"invalid UTF-8 before a deep header",
         kContacts + "\xFF\xFE[" + dotted("prices", deep) + "]\n", "s.toml:5: "},
        {"invalid UTF-8 in a deep header", kContacts + "[prices.\xFF" + dotted("", deep) + "]\n",
         "s.toml:6: prices.\xFF.a.a: "},
        {"a line of 900000 characters, then a deep header",
         kContacts + "# " + std::string(900000, 'x') + "\n[" + dotted("prices", deep) + "]\n",
         "s.toml:7: prices.a.a.a: stands deeper than any setting"},
        {"a key with no '=' before a deep header",
         kContacts + "@@@ [" + dotted("prices", deep) + "]\n", "s.toml:6: "},
        {"no value, then a deep header", kContacts + "x =\n[" + dotted("prices", deep) + "]\n",
         "s.toml:6: "},
        {"an empty header, then a deep one", kContacts + "[]\n[" + dotted("prices", deep) + "]\n",
         "s.toml:6: "},
        {"a syntax error, then a deep header",
         kContacts + "consult_phone \"x\"\n[prices]\n[" + dotted("prices", deep) + "]\n",
         "s.toml:6: "},
        {"a byte order mark before a shallow file",
         "\xEF\xBB\xBF" + kContacts + "[prices]\nmarkup = 1.2\n", ""},
        // As deep as a setting goes, and quoted dots, are no nesting.
        {"the deepest rate", "prices.torn.a2.framePrice = 30\n" + kContacts, ""},
        {"the deepest rate in a table", kContacts + "[prices.torn]\na2 . framePrice = 30\n", ""},
        {"the deepest rate inline",
         kContacts + "[prices]\ntorn = { a2 = { framePrice = 30 } }  # [a.a.a.a.a]\n", ""},
        {"dots in quotes",
         kContacts.substr(0, kContacts.size() - 1) + "  # \"a.a.a.a.a\"\n" +
             "[prices.\"frame\"]\nplasticMouldingPerMetre = 1.5\n",
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::variant<ShopFile, ShopFileFault> read;
        // 256 KiB: a thread's stack as small as a program may give one.
        {
            pthread_attr_t attributes;
            pthread_attr_init(&attributes);
            pthread_attr_setstacksize(&attributes, 256 * 1024);
            pthread_t thread;
            struct Job {
                const std::string* text;
                std::variant<ShopFile, ShopFileFault>* read;
            } job{&row.text, &read};
            ASSERT_EQ(pthread_create(
                          &thread, &attributes,
                          [](void* argument) -> void* {
                              auto* j = static_cast<Job*>(argument);
                              *j->read = ParseShopFile(*j->text, "s.toml");
                              return nullptr;
                          },
                          &job),
                      0);
            pthread_join(thread, nullptr);
            pthread_attr_destroy(&attributes);
        }
        if (row.fault.empty()) {
            EXPECT_TRUE(std::holds_alternative<ShopFile>(read))
                << std::get<ShopFileFault>(read).Text();
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ShopFileFault>(read));
        const std::string text = std::get<ShopFileFault>(read).Text();
        EXPECT_EQ(text.rfind(row.fault, 0), 0u) << text;
        EXPECT_LT(text.size(), 200u) << "the whole key repeated";
    }
}

// Where the depth scan cannot follow a file, an ordinary mistake in it is
// told as toml++ tells it, deep lines after it or not.
TEST(ShopFileTest, AMistakeBeforeADeepLineIsToldAsWithoutIt) {
    const std::string mistakes[] = {
        kContacts + "consult_phone \"x\"\n[prices]\n",
        kContacts + "x =\n",
        kContacts + "[prices]\nmarkup = 1.2 3\nframe.x = \"a.b.c.d.e.f.g\"\n",
    };
    for (const std::string& mistake : mistakes) {
        std::string deep = "[prices";
        for (int i = 0; i < 25000; ++i) {
            deep += ".a";
        }
        const auto alone = ParseShopFile(mistake, "s.toml");
        const auto before = ParseShopFile(mistake + deep + "]\n", "s.toml");
        ASSERT_TRUE(std::holds_alternative<ShopFileFault>(alone)) << mistake;
        ASSERT_TRUE(std::holds_alternative<ShopFileFault>(before)) << mistake;
        EXPECT_EQ(std::get<ShopFileFault>(before).Text(), std::get<ShopFileFault>(alone).Text());
    }
}

// A named pipe is refused at once, not waited on for a writer.
TEST(ShopFileTest, ANamedPipeIsRefusedWithoutWaiting) {
    const std::string path = testing::TempDir() + "framecalc_shop_file_fifo.toml";
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Were the reader to wait, a writer opening after 20 s would end it.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 400 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!done) {
            const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                close(fd);
            }
        }
    });
    const auto read = ReadShopFile(path);
    done = true;
    writer.join();
    std::remove(path.c_str());
    ASSERT_TRUE(std::holds_alternative<ShopFileFault>(read));
    EXPECT_EQ(std::get<ShopFileFault>(read).Text(),
              path + ": cannot be read: it is a named pipe, not a file");
}

}  // namespace
}  // namespace framecalc
