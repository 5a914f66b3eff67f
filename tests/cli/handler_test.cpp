// The service's handler on its own, without sockets: routing, the query,
// the answers and their parts, as a client of --serve would get them.
#include "service/handler.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "offer/offer.h"
#include "offer/offer_document.h"
#include "protocol/jsonl.h"
#include "protocol/shop.h"
#include "quote/numeric.h"

namespace {

using framecalc::serve::Handler;
using framecalc::serve::Method;
using framecalc::serve::Response;
using framecalc::serve::Status;
using nlohmann::json;

// A valid one-line request with a width and height, used as the body wherever a test only needs
// something the service can quote. Its weight comes out with a fraction, which the separator test
// relies on.
constexpr std::string_view kFrame = R"({"tab":"frame","WidthText":"400","HeightText":"300"})";

// Base fixture. A request goes through Handle with the fixture's shop and answerer, and the
// expected text comes from JsonlAnswer, which reads the same shop, so the tests compare two paths
// to an answer and need no fixed prices.
struct HandlerTest : ::testing::Test {
    // Passed to the handler with each call, not held by it, so a derived fixture can put another
    // shop here in SetUp and both Handle and JsonlAnswer follow.
    std::shared_ptr<const framecalc::ShopFile> shop =
        std::make_shared<const framecalc::ShopFile>(framecalc::BuiltInShop());
    // Shared by the requests of one test and lent again to the pulled parts of a long batch.
    framecalc::jsonl::LineAnswerer answerer;
    // The comma is the separator that applies when the query names none.
    Handler handler{","};

    Response Handle(Method method, std::string_view target, std::string_view body = {}) {
        return handler.Handle(method, target, body, shop, answerer);
    }
    // The line --jsonl gives for `line` with `separator`.
    std::string JsonlAnswer(std::string_view line, std::string_view separator) {
        std::string out;
        // A fresh answerer for each line, so the expected text cannot depend on anything the
        // handler's calls left in the shared one.
        framecalc::jsonl::LineAnswerer own;
        own.Answer(out, line, {separator, shop->Shop()});
        // Answer leaves the line without its end; the service sends one, so it is added here.
        return out + '\n';
    }
};

// Parsing and at() both throw on a body that is not JSON or has no "error", and gtest reports the
// exception as a failure of the test that asked.
std::string ErrorOf(const Response& response) {
    return json::parse(response.body).at("error").get<std::string>();
}

// Paths match exactly: a trailing slash or a capital letter makes another path, which is 404
// whatever the method. A known path with the wrong method is 405 and says in `allow` what it
// takes.
TEST_F(HandlerTest, RoutesByPathAndMethod) {
    struct Case {
        Method method;
        std::string_view target;
        Status status;
        std::string_view allow;
    };
    // The `allow` text is empty in the rows that are not 405. The row with %ZZ shows that
    // /settings does not check its query, while the same text after /quote is refused in the next
    // test.
    const Case cases[] = {
        {Method::get, "/quote", Status::method_not_allowed, "POST"},
        {Method::head, "/quotes", Status::method_not_allowed, "POST"},
        {Method::put, "/quotes", Status::method_not_allowed, "POST"},
        {Method::post, "/settings", Status::method_not_allowed, "GET, HEAD"},
        {Method::delete_, "/health", Status::method_not_allowed, "GET, HEAD"},
        {Method::get, "/", Status::not_found, ""},
        {Method::get, "/quote/", Status::not_found, ""},
        {Method::post, "/Quote", Status::not_found, ""},
        {Method::post, "/../etc/passwd", Status::not_found, ""},
        {Method::get, "*", Status::not_found, ""},
        {Method::get, "/health", Status::ok, ""},
        {Method::head, "/health", Status::ok, ""},
        {Method::get, "/settings", Status::ok, ""},
        {Method::get, "/settings?decimal-separator=%ZZ", Status::ok, ""},
        {Method::post, "/quote", Status::ok, ""},
        {Method::post, "/quotes", Status::ok, ""},
        {Method::get, "/offer", Status::method_not_allowed, "POST"},
        {Method::head, "/offer", Status::method_not_allowed, "POST"},
        {Method::put, "/offer", Status::method_not_allowed, "POST"},
        {Method::post, "/offer/", Status::not_found, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(boost::beast::http::to_string(c.method)) + " " +
                     std::string(c.target));
        // The same body goes with each method, GET and HEAD included, so the routes that read a
        // body have a good one and the others show that they do not mind it.
        const Response response = Handle(c.method, c.target, kFrame);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.allow, c.allow);
        // This holds for /quotes too, because one request line gives one answer line, which is a
        // whole JSON document. HEAD gets a body from the handler as well.
        EXPECT_TRUE(json::accept(response.body));
        if (c.status != Status::ok) {
            EXPECT_EQ(response.contentType, framecalc::serve::kJson);
            EXPECT_FALSE(ErrorOf(response).empty());
        }
    }
    // The exact bytes, line end included, since a probe may compare them as text.
    EXPECT_EQ(Handle(Method::get, "/health").body, "{\"status\":\"ok\"}\n");
    EXPECT_EQ(ErrorOf(Handle(Method::get, "/")),
              "no such path (POST /quote, POST /quotes, POST /offer, GET /settings, GET /health)");
    // The message names one method only, even where Allow lists both GET and HEAD.
    EXPECT_EQ(ErrorOf(Handle(Method::get, "/quote")), "use POST here");
    EXPECT_EQ(ErrorOf(Handle(Method::post, "/health")), "use GET here");
}

// The separator a query names, decoded as a form encodes it, or the
// refusal; the answer is otherwise that of --jsonl.
TEST_F(HandlerTest, ReadsTheSeparatorFromTheQuery) {
    struct Case {
        std::string_view query;
        std::string_view separator;  // empty: refused with `error`
        std::string_view error;
    };
    // Built from the library's own rule text, so a change of that wording does not break the rows
    // that use it.
    const std::string mustBe =
        "decimal-separator must be " + std::string(framecalc::kDecimalSeparatorRule);
    // Parameters are taken from left to right and the first fault is the answer: an unknown name
    // is refused before its value is decoded, and a repeated one before its second value is looked
    // at, even if both are equal. Empty pieces between ampersands are skipped. Names are compared
    // undecoded, so %2D in place of the hyphen makes an unknown name, and in the message a quote,
    // a backslash, a control byte or a byte above ASCII appears as \x and two small hex digits.
    const Case cases[] = {
        {"", ",", ""},
        {"?", ",", ""},
        {"?decimal-separator=.", ".", ""},
        {"?decimal-separator=%2E", ".", ""},
        {"?decimal-separator=%2e", ".", ""},
        {"?decimal-separator=%2C", ",", ""},
        {"?decimal-separator=%C2%B7", "\xC2\xB7", ""},
        {"?&&decimal-separator=.&", ".", ""},
        {"?decimal-separator=%2", "", "broken percent escape in decimal-separator"},
        {"?decimal-separator=%ZZ", "", "broken percent escape in decimal-separator"},
        {"?decimal-separator=%", "", "broken percent escape in decimal-separator"},
        {"?decimal-separator=.%", "", "broken percent escape in decimal-separator"},
        {"?decimal-separator=%%2E", "", "broken percent escape in decimal-separator"},
        {"?decimal-separator=%G0", "", "broken percent escape in decimal-separator"},
        {"?decimal-separator=%+1", "", "broken percent escape in decimal-separator"},
        {"?decimal-separator=", "", mustBe},
        {"?decimal-separator", "", mustBe},
        {"?decimal-separator=ab", "", mustBe},
        {"?decimal-separator=+", "", mustBe},
        {"?decimal-separator=%20", "", mustBe},
        {"?decimal-separator=%2B", "", mustBe},
        {"?decimal-separator=%00", "", mustBe},
        {"?decimal_separator=,", "",
         R"(unknown query parameter "decimal_separator" (only decimal-separator))"},
        {"?decimal%2Dseparator=.", "",
         R"(unknown query parameter "decimal%2Dseparator" (only decimal-separator))"},
        {"?=.", "", R"(unknown query parameter "" (only decimal-separator))"},
        {"?a\"b\\c\x01\xFF=1", "",
         R"(unknown query parameter "a\x22b\x5cc\x01\xff" (only decimal-separator))"},
        {"?sep=%ZZ&decimal-separator=.", "",
         R"(unknown query parameter "sep" (only decimal-separator))"},
        {"?decimal-separator=.&sep=.", "",
         R"(unknown query parameter "sep" (only decimal-separator))"},
        {"?decimal-separator=%ZZ&sep=.", "", "broken percent escape in decimal-separator"},
        {"?decimal-separator=.&decimal-separator=,", "", "decimal-separator given more than once"},
        {"?decimal-separator=.&decimal-separator=%ZZ", "",
         "decimal-separator given more than once"},
        {"?decimal-separator=,&decimal-separator=,", "", "decimal-separator given more than once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query));
        // The body is good in each row, so a 400 can only come from the query.
        const Response response = Handle(Method::post, "/quote" + std::string(c.query), kFrame);
        if (c.separator.empty()) {
            EXPECT_EQ(response.status, Status::bad_request);
            EXPECT_EQ(ErrorOf(response), c.error);
            continue;
        }
        EXPECT_EQ(response.status, Status::ok);
        // A correct separator must give the bytes --jsonl gives with the same one, not merely a
        // 200.
        EXPECT_EQ(response.body, JsonlAnswer(kFrame, c.separator));
        // Guards the comparison above: if both sides ignored the separator they would still agree,
        // so it must also be seen in a number that has a fraction.
        EXPECT_NE(json::parse(response.body).at("WeightText").get<std::string>().find(c.separator),
                  std::string::npos);
    }
    // An unknown name of 300 bytes is cut to its first 200 and three dots, so a long query cannot
    // swell the answer. Asked of /quotes, which shows that the batch route reads its query by the
    // same rules.
    const std::string longKey(300, 'k');
    EXPECT_EQ(
        ErrorOf(Handle(Method::post, "/quotes?" + longKey)),
        "unknown query parameter \"" + longKey.substr(0, 200) + "...\" (only decimal-separator)");
}

TEST_F(HandlerTest, AnswersAQuoteAsJsonLinesDoes) {
    EXPECT_EQ(Handle(Method::post, "/quote", kFrame).body, JsonlAnswer(kFrame, ","));
    // A UTF-8 byte order mark before the request is skipped and leaves no trace in the answer.
    EXPECT_EQ(Handle(Method::post, "/quote", "\xEF\xBB\xBF" + std::string(kFrame)).body,
              JsonlAnswer(kFrame, ","));
    // A broken request keeps the body --jsonl would give; only the status, 400, tells it apart
    // over HTTP.
    const Response malformed = Handle(Method::post, "/quote", "{\"tab\":");
    EXPECT_EQ(malformed.status, Status::bad_request);
    EXPECT_EQ(malformed.body, JsonlAnswer("{\"tab\":", ","));
    // With no query, the separator given to the constructor decides, here a point where the
    // fixture's handler has a comma.
    EXPECT_EQ(Handler(".").Handle(Method::post, "/quote", kFrame, shop, answerer).body,
              JsonlAnswer(kFrame, "."));
}

TEST_F(HandlerTest, AnswersABatchWholeOrInParts) {
    const std::string other = R"({"tab":"pocket","PocketKind":"Deep"})";
    // Three oddities in one body: a byte order mark, a first line ended by CR LF, and an empty
    // line before a last one that has no line end. Two answers are expected, so the empty line
    // gives none.
    const std::string lines = "\xEF\xBB\xBF" + std::string(kFrame) + "\r\n\n" + other;
    const Response few = Handle(Method::post, "/quotes?decimal-separator=.", lines);
    EXPECT_EQ(few.status, Status::ok);
    EXPECT_EQ(few.contentType, framecalc::serve::kJsonLines);
    // A short batch is complete in `body`; `rest` is set only when answers remain to be made.
    EXPECT_EQ(few.rest, nullptr);
    EXPECT_EQ(few.body, JsonlAnswer(kFrame, ".") + JsonlAnswer(other, "."));

    // Answers far longer than the part held: the rest is made as it is
    // pulled, to the length announced, from the body.
    std::string many;
    std::string want;
    // Exactly the largest batch allowed, each line ended, so the line end after the last one must
    // not count as one more line. The two kinds of request alternate to make answers of different
    // lengths.
    for (std::size_t i = 0; i < framecalc::serve::kMaxBatchLines; ++i) {
        const std::string line = i % 2 == 0 ? std::string(kFrame) : other;
        many += line + "\n";
        want += JsonlAnswer(line, ",");
    }
    // The test means something only if the answers outgrow what is held at first plus one part.
    // Should answers become shorter, this fails here instead of letting the pulled path go
    // untested.
    ASSERT_GT(want.size(), framecalc::serve::kHeldAnswerBytes + framecalc::serve::kAnswerPartBytes);
    // Not const, since pulling the rest changes it. `many` stays alive until the last part has
    // been taken.
    Response parts = Handle(Method::post, "/quotes", many);
    ASSERT_NE(parts.rest, nullptr);
    // The length must be right before the rest has been made, because it is announced ahead of the
    // body.
    EXPECT_EQ(parts.Length(), want.size());
    EXPECT_LT(parts.body.size(), want.size());
    std::string got = parts.body;
    // Left() says how much is still to come; the loop ends when it reaches zero. Each part is
    // copied into `got` before the next is asked for, so nothing here relies on an earlier part
    // staying valid.
    while (parts.rest->Left() > 0) {
        const std::string* part = parts.rest->Next(answerer);
        // Must be fatal: the pointer is dereferenced in the lines below.
        ASSERT_NE(part, nullptr);
        // A part may run past its nominal size, but by no more than 64 * 1024 = 65536 bytes, which
        // bounds what is held in memory at a time.
        EXPECT_LE(part->size(), framecalc::serve::kAnswerPartBytes + 64 * 1024);
        got += *part;
    }
    // Joined, the first piece and the parts are byte for byte the answers made line by line, with
    // nothing lost or doubled at the seams.
    EXPECT_EQ(got, want);

    // One line more than allowed, this time without a line end. The batch is refused as a whole
    // with a single JSON error, not answered up to the limit.
    const Response tooMany = Handle(Method::post, "/quotes", many + std::string(kFrame));
    EXPECT_EQ(tooMany.status, Status::payload_too_large);
    EXPECT_EQ(tooMany.contentType, framecalc::serve::kJson);
    EXPECT_EQ(tooMany.rest, nullptr);
    EXPECT_EQ(ErrorOf(tooMany), "more than 1000 request lines; send them in several requests");
    // No lines, no answers: an empty batch is not an error.
    EXPECT_EQ(Handle(Method::post, "/quotes", "").body, "");
}

// One handler and two shops in turn: the answer must follow the shop passed with the call, so
// nothing of the first may be kept for the second.
TEST_F(HandlerTest, AnswersFromTheShopGiven) {
    framecalc::ShopFile changed = framecalc::BuiltInShop();
    changed.ConsultPhone = "+7 000 000-00-00";
    const auto other = std::make_shared<const framecalc::ShopFile>(changed);
    const std::string builtIn = handler.Handle(Method::get, "/settings", {}, shop, answerer).body;
    const std::string given = handler.Handle(Method::get, "/settings", {}, other, answerer).body;
    // Checks that the number is not in the built-in shop, without which finding it below would
    // prove nothing.
    EXPECT_EQ(builtIn.find(changed.ConsultPhone), std::string::npos);
    EXPECT_NE(given.find(changed.ConsultPhone), std::string::npos);
}

// POST /offer with a fixed clock: the offer the offer room makes of the
// body, in the document the Accept header takes.
struct OfferHandlerTest : HandlerTest {
    // Static, so the lambda below can return it without a capture and Expected can use the same
    // value. Offer numbers are made from the moment, and with a real clock they would differ from
    // run to run.
    static constexpr framecalc::offer::OfferMoment kMoment{{2027, 1, 4}, 987654321};
    Handler fixed{",", [] { return kMoment; }};

    // The accept text is the last argument and empty by default, which stands for a request
    // without that header.
    Response Offer(std::string_view body, std::string_view accept = {},
                   std::string_view target = "/offer") {
        return fixed.Handle(Method::post, target, body, shop, answerer, accept);
    }
    // The JSON the offer room makes of `body` at the fixed moment.
    std::string Expected(std::string_view body, std::string_view separator = ",") {
        // Only for bodies the offer room takes: std::get throws if the reading or the making ended
        // in a refusal.
        auto read = framecalc::offer::ReadOfferRequest(body);
        auto made = framecalc::offer::MakeOffer(std::get<framecalc::offer::OfferRequest>(read),
                                                *shop, separator, kMoment);
        std::string out;
        framecalc::offer::AppendOfferJson(out, std::get<framecalc::offer::Offer>(made), *shop);
        return out + '\n';
    }
};

// Two lines of different kinds with quantities, and a customer name outside ASCII, so the
// documents are made from more than the simplest offer.
constexpr std::string_view kBasket =
    R"({"Lines":[{"tab":"frame","WidthText":"400","HeightText":"300","QuantityText":"5"},)"
    R"({"tab":"pocket","PocketKind":"Deep","QuantityText":"20"}],"Customer":{"Name":"Анна"}})";

TEST_F(OfferHandlerTest, TheOfferInTheDocumentAcceptAsksFor) {
    // This variable hides the alias of the same name, yet json::parse below still compiles: a name
    // before :: is looked up among types and namespaces only.
    const Response json = Offer(kBasket);
    EXPECT_EQ(json.status, Status::ok);
    EXPECT_EQ(json.contentType, framecalc::serve::kJson);
    EXPECT_EQ(json.body, Expected(kBasket));
    EXPECT_EQ(json::parse(json.body).at("Number"), framecalc::offer::OfferNumber(kMoment));
    // The separator a query names, as for the quotes.
    EXPECT_EQ(Offer(kBasket, {}, "/offer?decimal-separator=.").body, Expected(kBasket, "."));

    const std::string_view kHtml = framecalc::serve::kHtml;
    const std::string_view kPdf = framecalc::serve::kPdf;
    const std::string_view kJson = framecalc::serve::kJson;
    const struct {
        std::string_view accept;
        std::string_view type;  // empty: 406
    } rows[] = {
        {"", kJson},
        {"application/json", kJson},
        {"*/*", kJson},
        {"text/html", kHtml},
        {"TEXT/HTML", kHtml},
        {"application/pdf", kPdf},
        {" application/pdf ; q=1 ", kPdf},
        // What a browser sends when it opens a link.
        {"text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,*/*;q=0.8", kHtml},
        {"application/json;q=0.5, text/html;q=0.4", kJson},
        {"application/json;q=0.5, application/pdf", kPdf},
        {"text/*", kHtml},
        {"application/*", kJson},
        {"text/html;q=0, */*", kJson},
        {"text/html;q=0.001, application/pdf;q=0.0001x", kHtml},
        {"image/png", {}},
        {"text/html;q=0", {}},
        {"application/json;q=0, text/html;q=0, application/pdf;q=0", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.accept);
        const Response response = Offer(kBasket, row.accept);
        // With nothing acceptable to send, the refusal is still JSON, although the client did not
        // ask for it.
        if (row.type.empty()) {
            EXPECT_EQ(response.status, Status::not_acceptable);
            EXPECT_EQ(response.contentType, kJson);
            EXPECT_FALSE(ErrorOf(response).empty());
            continue;
        }
        EXPECT_EQ(response.status, Status::ok);
        EXPECT_EQ(response.contentType, row.type);
        // JSON can be compared whole with what the offer room makes. For the other two only the
        // start is checked, and for HTML also that the offer's number is in the page.
        if (row.type == kJson) {
            EXPECT_EQ(response.body, Expected(kBasket));
        } else if (row.type == kHtml) {
            // rfind with position 0 can only match at the very start, so this is a test for a
            // prefix.
            EXPECT_EQ(response.body.rfind("<!DOCTYPE html>", 0), 0u);
            EXPECT_NE(response.body.find(framecalc::offer::OfferNumber(kMoment)),
                      std::string::npos);
        } else {
            EXPECT_EQ(response.body.rfind("%PDF-", 0), 0u);
        }
    }
}

TEST_F(OfferHandlerTest, ARefusedOfferIs422NamingItsLine) {
    std::string many = R"({"Lines":[)";
    // 1001 lines, one over the limit of 1000 that the expected message names.
    for (int i = 0; i < 1001; ++i) {
        many += std::string(i == 0 ? "" : ",") + R"({"tab":"frame"})";
    }
    many += "]}";
    const struct {
        std::string body;
        std::string_view accept;
        std::string error;
        int line;  // 0: none in the answer
    } rows[] = {
        {R"({"Lines":[{"tab":"frame"},{"tab":"torn","FramesText":"0"}]})",
         {},
         "позиция 2: Количество рамок не меньше одной!",
         2},
        // Refused as JSON, whatever document was asked for.
        {R"({"Lines":[{"tab":"frame"},{"tab":"torn","FramesText":"0"}]})", "text/html",
         "позиция 2: Количество рамок не меньше одной!", 2},
        {R"({"Lines":[{"tab":"frame"},{"tab":"shelf"}]})", "application/pdf",
         R"(позиция 2: unknown value "shelf" for key "tab" (expected "frame", "pocket" or "torn"))",
         2},
        {R"({"Lines":[]})", {}, "в заказе нет ни одной позиции", 0},
        {"", {}, "", 0},
        {many, {}, "позиций в заказе: 1001, а можно не более 1000", 0},
        {R"({"Lines":[{"tab":"frame"}],"Customer":{"Name":)" + std::string(5000, '"') + "}}",
         {},
         "",
         0},
        {R"({"Lines":[{"tab":"frame"}],"Customer":{"Name":")" + std::string(4097, 'x') + "\"}}",
         {},
         "поле «Customer.Name» длиннее 4096 байт",
         0},
    };
    for (const auto& row : rows) {
        // Some bodies run to thousands of bytes, so only their start goes into the trace.
        SCOPED_TRACE(row.body.substr(0, 80));
        const Response response = Offer(row.body, row.accept);
        EXPECT_EQ(response.status, Status::unprocessable_entity);
        EXPECT_EQ(response.contentType, framecalc::serve::kJson);
        ASSERT_EQ(response.body.back(), '\n');
        const json answer = json::parse(response.body);
        if (!row.error.empty()) {
            EXPECT_EQ(answer.at("error"), row.error);
        } else {
            EXPECT_FALSE(answer.at("error").get<std::string>().empty());
        }
        // The key must be absent, not zero, when the fault lies in no single line.
        EXPECT_EQ(answer.contains("Line"), row.line != 0);
        if (row.line != 0) {
            EXPECT_EQ(answer.at("Line"), row.line);
        }
    }
}

// POST /orders with a database of its own in a temporary folder: what each
// refusal says, what a 202 carries, and what the database then holds.
struct OrdersHandlerTest : HandlerTest {
    // The moment of a test's first order; later ones get the same day with another random part,
    // see the clock in SetUp.
    static constexpr framecalc::offer::OfferMoment kMoment{{2027, 1, 4}, 987654321};

    // The order matters: the folder must exist before the database is opened in it, and both the
    // store and the changed shop must be ready before a request is sent. A fatal failure here
    // makes gtest skip the test body.
    void SetUp() override {
        // The process id and the test's name keep tests that run side by side out of each other's
        // folder. A folder left by an earlier process with the same id is removed first.
        dir = std::filesystem::path(FRAMECALC_TEST_TMP) /
              ("orders_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        auto opened = framecalc::orders::OrderStore::Open((dir / "orders.sqlite").string());
        ASSERT_TRUE(std::holds_alternative<framecalc::orders::OrderStore>(opened));
        // The store is shared by the handler and the fixture, so a test can read back what the
        // handler wrote.
        store = std::make_shared<framecalc::orders::OrderStore>(
            std::get<framecalc::orders::OrderStore>(std::move(opened)));
        // The built-in shop has no terms for orders, and without them /orders is 404. The proxy
        // and the origin set below are what the tests on client addresses and on cross-origin
        // requests work with.
        framecalc::ShopFile file = framecalc::BuiltInShop();
        file.Orders = framecalc::OrdersTerms{};
        file.Orders->MailFrom = "framecalc@example-shop.ru";
        file.Orders->TrustedProxy = "127.0.0.1";
        file.Orders->AllowedOrigin = "https://www.example-shop.ru";
        // Replaces the base fixture's shop, so Post and the expected offers use the one that takes
        // orders.
        shop = std::make_shared<const framecalc::ShopFile>(file);
        // Unlike the base `handler`, this one has a store and a callback, which here only counts
        // its calls.
        desk = std::make_unique<Handler>(
            ",",
            [this] {
                // Each call gives another random part: the first is kMoment itself, since `draws`
                // is 0 then, and the second has 987654322. So the first offer can be predicted,
                // while later orders in a test do not repeat its moment.
                return framecalc::offer::OfferMoment{kMoment.Today, kMoment.Random + draws++};
            },
            framecalc::serve::OrderDesk{store, [this] { ++woken; }, {}});
    }
    // Runs before the members are destroyed, so the store still exists when its file goes; POSIX
    // allows that even for an open file.
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Without an asker, the calls of a test come from one and the same client and add up against
    // its limit of five orders in ten minutes. The four fields are the peer's address, the
    // forwarded hops, the origin and the host.
    Response Post(std::string_view body, framecalc::serve::Asker asker = {"192.0.2.7", {}, {}, {}},
                  Method method = Method::post) {
        return desk->Handle(method, "/orders", body, shop, answerer, {}, asker);
    }
    std::vector<framecalc::orders::StoredOrder> Stored() {
        // Lists from the default Time, which takes in the orders a test has stored. std::get
        // throws if the store answered with anything but a list.
        auto listed = store->List(framecalc::orders::Time{});
        return std::get<std::vector<framecalc::orders::StoredOrder>>(std::move(listed));
    }
    // Gives "(none)" for a missing header, so a table can expect absence as it expects a value.
    // The name is compared with its exact case.
    std::string Header(const Response& response, std::string_view name) {
        for (const auto& [key, value] : response.headers) {
            if (key == name) {
                return value;
            }
        }
        return "(none)";
    }

    std::filesystem::path dir;
    std::shared_ptr<framecalc::orders::OrderStore> store;
    std::unique_ptr<Handler> desk;
    // How often the clock was asked; it shifts the random part of the next moment.
    std::uint64_t draws = 0;
    // How often the handler reported a new order; a refused one must leave it as it was.
    int woken = 0;
};

// A complete order as a person sends it, with the hidden "Website" field left empty.
constexpr std::string_view kOrder =
    R"({"Lines":[{"tab":"frame","WidthText":"400","HeightText":"300","QuantityText":"5"}],)"
    R"("Customer":{"Name":"Анна","Phone":"+7 900 000-00-00","Email":"anna@example.ru"},)"
    R"("Website":""})";

TEST_F(OrdersHandlerTest, AnOrderIsStoredBeforeIts202) {
    const Response response = Post(kOrder);
    // Fatal, because the lines below parse the answer of an accepted order.
    ASSERT_EQ(response.status, Status::accepted) << response.body;
    const json answer = json::parse(response.body);
    const std::string number = answer.at("Number");
    EXPECT_EQ(answer.at("Offer").at("Number"), number);
    EXPECT_EQ(answer.at("Offer").at("Customer").at("Name"), "Анна");
    // Priced by the service, as the offer room prices the request.
    std::string request(kOrder);
    // Drops the 13 characters of the hidden field with the comma before it, so that the rest can
    // be read as a plain offer request.
    request.erase(request.find(R"(,"Website":"")"), 13);
    // kMoment is right here because this is the first order of the test and the clock has added
    // nothing yet.
    const auto made = framecalc::offer::MakeOffer(
        std::get<framecalc::offer::OfferRequest>(framecalc::offer::ReadOfferRequest(request)),
        *shop, ",", kMoment);
    std::string expected;
    framecalc::offer::AppendOfferJson(expected, std::get<framecalc::offer::Offer>(made), *shop);
    // Compared as parsed JSON, so spacing and the order of keys do not count.
    EXPECT_EQ(answer.at("Offer"), json::parse(expected));
    EXPECT_EQ(woken, 1);
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].number, number);
    EXPECT_EQ(stored[0].customer.Name, "Анна");
    EXPECT_EQ(stored[0].customer.Email, "anna@example.ru");
    // The peer is not the trusted proxy, so its own address is the one recorded.
    EXPECT_EQ(stored[0].clientAddress, "192.0.2.7");
    EXPECT_EQ(stored[0].total, answer.at("Offer").at("Total").get<std::int64_t>());
    // The offer as answered, its customer in the columns alone; the
    // request without the hidden field.
    json offer = answer.at("Offer");
    offer.erase("Customer");
    EXPECT_EQ(json::parse(stored[0].offerJson), offer);
    EXPECT_FALSE(json::parse(stored[0].requestJson).contains("Website"));
    EXPECT_EQ(json::parse(stored[0].requestJson).at("Lines").size(), 1u);
}

TEST_F(OrdersHandlerTest, ARefusedOrderNamesItsFieldAndStoresNothing) {
    std::string many = R"({"Customer":{"Name":"А","Phone":"1"},"Lines":[)";
    // The <= is meant: it makes one line more than the largest offer allowed.
    for (std::size_t i = 0; i <= framecalc::offer::kMaxOfferLines; ++i) {
        many += std::string(i == 0 ? "" : ",") + R"({"tab":"frame"})";
    }
    many += "]}";
    // A name of blanks counts as missing, and so does such a phone. Either a phone or an e-mail is
    // needed, and with neither the phone is named. An e-mail with a comma or a line break is
    // refused, so the field holds one address; the \r\n stands in a raw string and becomes a real
    // line break only when the JSON is read.
    const struct {
        std::string body;
        std::string field;  // "": a refusal of the offer's, "Line" as it gives it
        int line;
    } rows[] = {
        {R"({"Lines":[{"tab":"frame"}]})", "Customer.Name", 0},
        {R"({"Lines":[{"tab":"frame"}],"Customer":{"Name":"  ","Phone":"1"}})", "Customer.Name", 0},
        {R"({"Lines":[{"tab":"frame"}],"Customer":{"Name":"Анна"}})", "Customer.Phone", 0},
        {R"({"Lines":[{"tab":"frame"}],"Customer":{"Name":"Анна","Phone":" "}})", "Customer.Phone",
         0},
        {R"({"Lines":[{"tab":"frame"}],"Customer":{"Name":"Анна","Email":"a@b.ru, c@d.ru"}})",
         "Customer.Email", 0},
        {R"({"Lines":[{"tab":"frame"}],"Customer":{"Name":"Анна","Email":"a@b.ru\r\nBcc: c@d.ru"}})",
         "Customer.Email", 0},
        {R"({"Lines":[{"tab":"frame"},{"tab":"torn","FramesText":"0"}],"Customer":{"Name":"А","Phone":"1"}})",
         "", 2},
        {R"({"Lines":[],"Customer":{"Name":"А","Phone":"1"}})", "", 0},
        {R"({"Lines":[{"tab":"frame"}],"Customer":{"Name":"А","Phone":"1"},"Price":1})", "", 0},
        {"not json", "", 0},
        {many, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body.substr(0, 120));
        const Response response = Post(row.body);
        EXPECT_EQ(response.status, Status::unprocessable_entity);
        const json answer = json::parse(response.body);
        EXPECT_FALSE(answer.at("error").get<std::string>().empty());
        if (!row.field.empty()) {
            // A refusal by the offer's own rules is not checked for a field; there the line
            // counts.
            EXPECT_EQ(answer.at("Field"), row.field);
        }
        // value() gives 0 for a missing key, so a row with 0 takes an answer without "Line".
        EXPECT_EQ(answer.value("Line", 0), row.line);
    }
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(woken, 0);
    // Refusals do not count against the client: its five orders still go.
    for (int i = 0; i < 5; ++i) {
        // The eleven refusals above came from this same client. Had they counted, the first order
        // here would already be 429.
        EXPECT_EQ(Post(kOrder).status, Status::accepted);
    }
}

TEST_F(OrdersHandlerTest, TheSixthOrderOfAClientInTenMinutesIs429) {
    // The peer is the trusted proxy, so the forwarded list is read and its last hop, the one the
    // proxy itself added, is the client.
    const framecalc::serve::Asker proxy{"127.0.0.1", "10.0.0.1, 198.51.100.4", {}, {}};
    // Carries the address of the proxy's client in its forwarded list, but the peer is not
    // trusted, so it is counted by its own address. If the list were believed, these orders and
    // the proxy's would share one limit.
    const framecalc::serve::Asker other{"192.0.2.8", "198.51.100.4", {}, {}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Post(kOrder).status, Status::accepted);
    }
    const Response sixth = Post(kOrder);
    EXPECT_EQ(sixth.status, Status::too_many_requests);
    // stoi throws on "(none)", so a missing header fails the test too.
    const int wait = std::stoi(Header(sixth, "Retry-After"));
    // The window is 600 seconds and the orders were sent just now, so almost all of it must
    // remain; the lower bound leaves the test about ten seconds to run.
    EXPECT_GT(wait, 590);
    EXPECT_LE(wait, 600);
    // Another peer is another client; a hop it writes is not believed,
    // one from the trusted proxy is the client.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Post(kOrder, other).status, Status::accepted);
        EXPECT_EQ(Post(kOrder, proxy).status, Status::accepted);
    }
    // Both clients had five orders accepted in turn, so neither used up the other's share, and
    // each is stopped at its own sixth.
    EXPECT_EQ(Post(kOrder, other).status, Status::too_many_requests);
    EXPECT_EQ(Post(kOrder, proxy).status, Status::too_many_requests);
    std::vector<std::string> clients;
    for (const auto& order : Stored()) {
        clients.push_back(order.clientAddress);
    }
    EXPECT_EQ(std::count(clients.begin(), clients.end(), "192.0.2.8"), 5);
    EXPECT_EQ(std::count(clients.begin(), clients.end(), "198.51.100.4"), 5);
    // Three clients with five orders each; the three refused ones left no row.
    EXPECT_EQ(clients.size(), 15u);
}

TEST_F(OrdersHandlerTest, AFilledHoneypotGetsA202AndNothingIsStored) {
    std::string robot(kOrder);
    // Replaces the 12 characters of the empty field with a filled one; the rest of the order stays
    // valid, so only this field can make the difference.
    robot.replace(robot.find(R"("Website":"")"), 12, R"("Website":"http://spam")");
    const Response response = Post(robot);
    EXPECT_EQ(response.status, Status::accepted);
    const json answer = json::parse(response.body);
    EXPECT_EQ(answer.at("Number"), answer.at("Offer").at("Number"));
    // A real order must give as many keys as the filled one did, so the answer does not show a
    // robot that it was noticed. This is also the single order that the two checks below count.
    EXPECT_EQ(json::parse(Post(kOrder).body).size(), answer.size());
    EXPECT_EQ(Stored().size(), 1u);
    EXPECT_EQ(woken, 1);
}

TEST_F(OrdersHandlerTest, CrossOriginOnlyFromTheShopsSite) {
    const std::string shopSite = "https://www.example-shop.ru";
    // The shop's site must match as a whole, so a longer host that begins with it is refused, as
    // is "null". A request without an origin, or from the service's own host under either scheme,
    // is taken but gets no allow header. A preflight passes only for the shop's site, and a GET is
    // 405 without the header even from there.
    const struct {
        Method method;
        std::string_view origin, host;
        Status status;
        bool allowHeader;
    } rows[] = {
        {Method::post, shopSite, "quote.example-shop.ru", Status::accepted, true},
        {Method::post, {}, "quote.example-shop.ru", Status::accepted, false},
        // A page of the service's own, behind TLS or not.
        {Method::post, "https://quote.example-shop.ru", "quote.example-shop.ru", Status::accepted,
         false},
        {Method::post, "http://127.0.0.1:8080", "127.0.0.1:8080", Status::accepted, false},
        {Method::post, "https://evil.example", "quote.example-shop.ru", Status::forbidden, false},
        {Method::post, "null", "quote.example-shop.ru", Status::forbidden, false},
        {Method::post, "https://www.example-shop.ru.evil.example", "quote.example-shop.ru",
         Status::forbidden, false},
        {Method::options, shopSite, "quote.example-shop.ru", Status::no_content, true},
        {Method::options, "https://evil.example", "quote.example-shop.ru", Status::forbidden,
         false},
        {Method::options, "https://quote.example-shop.ru", "quote.example-shop.ru",
         Status::forbidden, false},
        {Method::get, shopSite, "quote.example-shop.ru", Status::method_not_allowed, false},
    };
    std::size_t taken = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.origin) + " " + std::string(row.host));
        // All rows come from one client and four of them are accepted, which stays within its five
        // orders; a table with more than five such rows would need another address.
        const Response response = Post(kOrder, {"192.0.2.9", {}, row.origin, row.host}, row.method);
        EXPECT_EQ(response.status, row.status);
        EXPECT_EQ(Header(response, "Access-Control-Allow-Origin"),
                  row.allowHeader ? shopSite : "(none)");
        // Adds 1 for an accepted row and 0 for the others.
        taken += response.status == Status::accepted;
        // The preflight must also allow POST and the Content-Type header, without which a browser
        // would not send the JSON order that follows.
        if (row.method == Method::options && row.status == Status::no_content) {
            EXPECT_EQ(Header(response, "Access-Control-Allow-Methods"), "POST");
            EXPECT_EQ(Header(response, "Access-Control-Allow-Headers"), "Content-Type");
            EXPECT_NE(Header(response, "Access-Control-Max-Age"), "(none)");
        }
    }
    // A refusal for its origin must come before the order is stored, not merely hide the answer
    // from the page.
    EXPECT_EQ(Stored().size(), taken);
}

TEST_F(OrdersHandlerTest, NoOrdersWithoutTheTableOrTheDatabase) {
    // Each half is taken away in turn: first a shop without terms for orders at a handler that has
    // the database, then a handler without the database with a shop that has the terms.
    auto without = std::make_shared<const framecalc::ShopFile>(framecalc::BuiltInShop());
    EXPECT_EQ(desk->Handle(Method::post, "/orders", kOrder, without, answerer).status,
              Status::not_found);
    EXPECT_EQ(handler.Handle(Method::post, "/orders", kOrder, shop, answerer).status,
              Status::not_found);
    EXPECT_TRUE(Stored().empty());
}

// A disk that takes no more: the file size limit of this process set to
// what the database has (SQLite's writes then fail with EFBIG, a full
// disk to it), as no root is needed for that.
TEST_F(OrdersHandlerTest, AFullDiskIs503AndTheQuotesGoOn) {
    // Stored while writing still works, so the database already has its tables and one order when
    // the limit comes.
    ASSERT_EQ(Post(kOrder).status, Status::accepted);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // The default action of SIGXFSZ ends the process; ignored, it lets the write return an error
    // that can be handled.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Copied to keep the hard limit: only the soft one is lowered, and a process may raise that
    // again without privileges.
    rlimit small = before;
    // One byte, so a write at or beyond that offset fails in any file, while what is already
    // stored can still be read.
    small.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Another client than the first order's, so its count starts from nothing.
    const Response refused = Post(kOrder, {"192.0.2.10", {}, {}, {}});
    const Response quote = desk->Handle(Method::post, "/quote", kFrame, shop, answerer);
    // Restored before anything is checked, as the limit holds for the whole process and would also
    // stop gtest from writing its report to a file.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(refused.status, Status::service_unavailable) << refused.body;
    EXPECT_FALSE(ErrorOf(refused).empty());
    // The note is a field apart from the body, which carries the error for the client.
    EXPECT_NE(refused.note.find("not stored"), std::string::npos);
    EXPECT_EQ(quote.status, Status::ok);
    // Only the first order was reported: a failed one must not call for work on a row that does
    // not exist.
    EXPECT_EQ(woken, 1);
    EXPECT_EQ(Stored().size(), 1u);
    // The client was not counted for the order refused: room again, it goes.
    EXPECT_EQ(Post(kOrder, {"192.0.2.10", {}, {}, {}}).status, Status::accepted);
    // The store must recover by itself after the failed write, with the same handler and without
    // being opened again.
    EXPECT_EQ(Stored().size(), 2u);
}

}  // namespace
