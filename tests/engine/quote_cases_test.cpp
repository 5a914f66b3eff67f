// Runs every case of tests/data/quotes.txt through each arithmetic backend,
// and those of tests/data/changed_list_quotes.txt with their price lists.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "case_file.h"
#include "protocol/request_schema.h"
#include "quote/backends.h"
#include "quote/price_list.h"
#include "quote/quote.h"

namespace framecalc::test {

// A const at namespace scope has internal linkage by default, so extern is needed here for the
// definitions to be found at link time.
extern const std::string_view kQuoteCases;
extern const std::string_view kChangedListCases;

namespace {

struct Backend {
    // Becomes part of the gtest test name, so it may hold only letters, digits and underscores and
    // must differ from the other backends' names.
    std::string name;
    std::function<QuoteOutcome(const QuoteRequest&, const QuoteContext&)> calc;
};

std::vector<Backend> Backends() {
    std::vector<Backend> backends;
    for (const std::string_view name : kBackendNames) {
        // The lambda captures the view by value because the loop variable is gone by the time calc
        // runs.
        backends.push_back(
            {std::string(name), [name](const QuoteRequest& r, const QuoteContext& context) {
                 return CalcWith(name, r, context);
             }});
    }
    // The build's own choice, through the public entry point.
    backends.push_back({"build", [](const QuoteRequest& r, const QuoteContext& context) {
                            return Calc(r, context);
                        }});
    return backends;
}

// The cases are quoted for two shops in one process: the engine takes the
// shop it is handed, whatever the build was made with.
struct Shop {
    std::string name;
    ShopSettings settings;
};

// The worked answers carry the name every answer has always printed before
// the site; shop A keeps it, so that its answers are those bytes.
constexpr std::string_view kCasesShopName = "Тальвеста";

// ChangedListCase takes the first entry, so the order matters. With that entry's name, the
// shop-name replacement in WithSettings leaves the text as it was.
const Shop kShops[] = {
    {"ShopA",
     {"http://a.example", "a.example", "orders@a.example", "+7 (000) 000-00-01", kCasesShopName}},
    {"ShopB",
     {"https://www.magazin-b.example", "МАГАЗИН-Б.РФ", "zakaz@magazin-b.example",
      "8-800-555-35-35 (доб. 2)", "Рамки «Б» & Co"}},
};

// A request of the tab a case names, from the keys the case has: the same
// keys as the JSON Lines contract, read through the request schemas.
QuoteRequest RequestOf(const Case& c) {
    // A missing tab reads as empty, so the error below reports it like an unknown one.
    const std::string tab = c.Get("tab").value_or("");
    std::optional<QuoteRequest> request;
    // ForEachSchema calls the lambda for each schema and a return only leaves that one call.
    // Testing request as well makes the first matching tab win.
    ForEachSchema([&](const auto& schema) {
        if (request || tab != schema.tab) {
            return;
        }
        // The request type depends on the schema, so it is built in here and leaves the lambda
        // only as a QuoteRequest.
        typename std::decay_t<decltype(schema)>::Request r;
        ForEachField(schema, [&](const auto& field) {
            using Field = std::decay_t<decltype(field)>;
            const std::string key(field.key);
            const auto text = c.Get(key);
            if (!text) {
                // An absent key leaves the member at its default, which ApplyDefaultRules may
                // still adjust below.
                return;
            }
            // The branches assign different types to the member, so the choice has to be made at
            // compile time; a plain if would have to compile all three for every field.
            if constexpr (kIsTextField<Field>) {
                r.*field.member = *text;
            } else if constexpr (kIsNamedField<Field>) {
                const auto value = FindNamed(*field.names, *text);
                if (!value) {
                    throw std::runtime_error("unknown " + key + " " + *text);
                }
                r.*field.member = *value;
            } else {
                // Only the two exact words pass; without this check a typo such as "True" would
                // quietly read as false.
                if (*text != "true" && *text != "false") {
                    throw std::runtime_error(key + " must be true or false");
                }
                r.*field.member = *text == "true";
            }
        });
        // Runs after all the fields are read. The predicate asks the case rather than r, because
        // in r a key given with its default value looks the same as an absent one.
        ApplyDefaultRules(
            schema, r, [&](std::string_view key) { return c.Get(std::string(key)).has_value(); });
        request = std::move(r);
    });
    if (!request) {
        throw std::runtime_error("unknown tab " + tab);
    }
    return *std::move(request);
}

// Turns an expected text into the one for the given shop: fills in the contact placeholders, then
// swaps the shop name. A text with neither, such as a price, comes back unchanged.
std::string WithSettings(std::string text, const ShopSettings& shop) {
    const std::pair<std::string_view, std::string_view> names[] = {
        {"{OrderMailbox}", shop.OrderMailbox},
        {"{ConsultPhone}", shop.ConsultPhone},
        {"{SiteDisplayName}", shop.SiteDisplayName},
    };
    for (const auto& [placeholder, value] : names) {
        // The search resumes after the inserted value, so a value that contained its own
        // placeholder would not be expanded again and again.
        for (auto at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size())) {
            text.replace(at, placeholder.size(), value);
        }
    }
    // The name stands at the start of the site's line.
    const std::string casesLine = "\r\n" + std::string(kCasesShopName) + " - ";
    if (const auto at = text.find(casesLine); at != std::string::npos) {
        text.replace(at, casesLine.size(), "\r\n" + std::string(shop.ShopName) + " - ");
    }
    return text;
}

// Holds copies, since the vectors that AllParams loops over are gone when the tests run.
struct Param {
    Case quote;
    Backend backend;
    Shop shop;
};

// Every case with every backend and both shops: with three backends and the build's own choice,
// one case would give 4 x 2 = 8 tests.
std::vector<Param> AllParams() {
    std::vector<Param> params;
    for (const Case& c : ParseCases(kQuoteCases)) {
        for (const Backend& b : Backends()) {
            for (const Shop& shop : kShops) {
                params.push_back({c, b, shop});
            }
        }
    }
    return params;
}

class QuoteCase : public testing::TestWithParam<Param> {};

// The outcome against the case's expected keys; the shop's contacts stand
// in for their placeholders.
void ExpectCase(const Case& c, const QuoteOutcome& outcome, const ShopSettings& shop) {
    // A case that expects a validation message is judged by that text alone; any price keys beside
    // it are not looked at.
    if (const auto expected = c.Get("ValidationMessage")) {
        ASSERT_TRUE(std::holds_alternative<ValidationMessage>(outcome))
            << "expected the validation message";
        EXPECT_EQ(std::get<ValidationMessage>(outcome).Text, *expected);
        return;
    }
    // The streamed text is evaluated only when the assertion fails, so the get does not throw for
    // a real result.
    ASSERT_TRUE(std::holds_alternative<QuoteResult>(outcome))
        << std::get<ValidationMessage>(outcome).Text;
    const QuoteResult& r = std::get<QuoteResult>(outcome);
    const std::pair<const char*, const std::string*> fields[] = {
        {"UnitPriceText", &r.UnitPriceText},     {"BatchPriceText", &r.BatchPriceText},
        {"WeightText", &r.WeightText},           {"SummaryLine", &r.SummaryLine},
        {"DescriptionText", &r.DescriptionText},
    };
    // Counts the expectations that were compared, so that a case whose keys are all absent or
    // misspelt fails at the end instead of passing.
    int checked = 0;
    for (const auto& [key, actual] : fields) {
        if (const auto expected = c.Get(key)) {
            EXPECT_EQ(*actual, WithSettings(*expected, shop)) << key;
            ++checked;
        }
    }
    if (const auto product = c.Get("ProductDescription")) {
        // The product description is what follows the empty seventh line.
        const std::string tail = "\r\n\r\n" + *product;
        // The size test must come first: the sizes are unsigned, and for a shorter text the
        // subtraction would wrap and compare would throw.
        EXPECT_TRUE(r.DescriptionText.size() >= tail.size() &&
                    r.DescriptionText.compare(r.DescriptionText.size() - tail.size(), tail.size(),
                                              tail) == 0)
            << "answer text does not end with the product description:\n"
            << r.DescriptionText;
        ++checked;
    }
    EXPECT_GT(checked, 0) << "case checks nothing";
}

TEST_P(QuoteCase, GivesTheExpectedTexts) {
    const Case& c = GetParam().quote;
    SCOPED_TRACE("quotes.txt line " + std::to_string(c.line));
    const std::string sep = c.Get("sep").value_or(",");
    const ShopSettings& shop = GetParam().shop.settings;
    ExpectCase(c, GetParam().backend.calc(RequestOf(c), {sep, shop}), shop);
}

// gtest requires unique test names, so the case, backend and shop are joined, as in
// "x_build_ShopA". Two cases with the same name, or both without one, would clash.
INSTANTIATE_TEST_SUITE_P(Golden, QuoteCase, testing::ValuesIn(AllParams()),
                         [](const testing::TestParamInfo<Param>& info) {
                             return info.param.quote.Get("name").value_or("unnamed") + "_" +
                                    info.param.backend.name + "_" + info.param.shop.name;
                         });

// Building each request here reports an unknown tab, an unknown named value or a bad boolean with
// its line. Keys that no schema knows are not noticed.
TEST(QuoteCaseFile, EveryCaseHasANameAndATab) {
    for (const std::string_view file : {kQuoteCases, kChangedListCases}) {
        for (const Case& c : ParseCases(file)) {
            EXPECT_TRUE(c.Get("name").has_value()) << "line " << c.line;
            EXPECT_NO_THROW(RequestOf(c)) << "line " << c.line;
        }
    }
}

// A case's changed rates: its keys "prices.ROLE".
std::vector<RateText> ChangesOf(const Case& c) {
    constexpr std::string_view kPrefix = "prices.";
    std::vector<RateText> changes;
    // Bound by reference, so the view of the role points into the case's own key and not into a
    // copy that ends with the iteration.
    for (const auto& [key, value] : c.fields) {
        if (std::string_view(key).starts_with(kPrefix)) {
            changes.push_back({std::string_view(key).substr(kPrefix.size()), value});
        }
    }
    return changes;
}

struct ListParam {
    Case quote;
    Backend backend;
};

// Every case with every backend, but no shop dimension: these cases are quoted for the first shop
// only.
std::vector<ListParam> AllListParams() {
    std::vector<ListParam> params;
    for (const Case& c : ParseCases(kChangedListCases)) {
        for (const Backend& b : Backends()) {
            params.push_back({c, b});
        }
    }
    return params;
}

// A failure names the case and backend, not the parameter's bytes.
void PrintTo(const ListParam& p, std::ostream* os) {
    *os << p.quote.Get("name").value_or("unnamed") << " (" << p.backend.name << ")";
}

class ChangedListCase : public testing::TestWithParam<ListParam> {};

TEST_P(ChangedListCase, GivesTheExpectedTexts) {
    const Case& c = GetParam().quote;
    SCOPED_TRACE("changed_list_quotes.txt line " + std::to_string(c.line));
    const std::vector<RateText> changes = ChangesOf(c);
    // Without a changed rate the case would quote the built-in list and prove nothing about
    // changed ones.
    ASSERT_FALSE(changes.empty()) << "case changes no rate";
    const auto made = PriceList::WithChanges(changes);
    ASSERT_TRUE(std::holds_alternative<PriceList>(made)) << std::get<RateFault>(made).Message();
    // A copy, because kShops is const and shared by the other tests, while the price list belongs
    // to this case.
    ShopSettings shop = kShops[0].settings;
    // Points into made, which therefore has to stay alive and unmoved until the quote has been
    // calculated.
    shop.Prices = &std::get<PriceList>(made);
    const std::string sep = c.Get("sep").value_or(",");
    ExpectCase(c, GetParam().backend.calc(RequestOf(c), {sep, shop}), shop);
}

INSTANTIATE_TEST_SUITE_P(ChangedList, ChangedListCase, testing::ValuesIn(AllListParams()),
                         [](const testing::TestParamInfo<ListParam>& info) {
                             return info.param.quote.Get("name").value_or("unnamed") + "_" +
                                    info.param.backend.name;
                         });

}  // namespace
}  // namespace framecalc::test
