// The price list: its roles and built-in texts, the rates a list refuses,
// and quotes that follow a changed rate (worked by hand from the formulas).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backends.h"
#include "quote/price_list.h"
#include "quote/quote.h"

namespace framecalc {
namespace {

TEST(PriceListTest, EveryRoleOnceWithItsBuiltInText) {
    // One role for each rate the structs hold: a member the list does not
    // visit, or visits twice, changes the count.
    const auto roles = PriceList::Roles();
    static_assert(sizeof(PriceRates<double>) % sizeof(double) == 0);
    ASSERT_EQ(roles.size(), sizeof(PriceRates<double>) / sizeof(double));
    ASSERT_GT(roles.size(), 40u);
    EXPECT_EQ(std::set<std::string_view>(roles.begin(), roles.end()).size(), roles.size());
    const PriceList& list = PriceList::BuiltIn();
    const std::pair<std::string_view, std::string_view> table[] = {
        {"markup", "1.15"},
        {"frame.plasticMouldingPerMetre", "100"},
        {"frame.plastic4KgPerSquareMetre", "2.9"},
        {"pocket.deepSidesPerMetre", "0.08"},
        {"torn.a2.protectorKgPerFrame", "0.1"},
    };
    for (const auto& [role, text] : table) {
        ASSERT_NE(list.Text(role), nullptr) << role;
        EXPECT_EQ(*list.Text(role), text) << role;
        EXPECT_TRUE(list.IsBuiltIn(role)) << role;
    }
    EXPECT_EQ(list.Text("frame.unknown"), nullptr);
}

struct Refusal {
    std::vector<RateText> changes;
    RateFault::Kind kind;
    std::string role;
};

TEST(PriceListTest, RefusesWhatIsNotARateOfTheList) {
    using K = RateFault::Kind;
    const std::string m = "frame.plasticMouldingPerMetre";
    // The Duplicate row repeats a role with two texts that would each pass alone, so the
    // repetition is its one fault. 12345678 has eight digits before the point and 0.12345 five
    // after it, each one more than the longest accepted in the next test.
    const Refusal table[] = {
        {{{"frame.nothing", "1"}}, K::UnknownRole, "frame.nothing"},
        {{{"Markup", "1"}}, K::UnknownRole, "Markup"},  // roles are exact
        {{{m, "100"}, {m, "120"}}, K::Duplicate, m},
        {{{m, "-1"}}, K::NotADecimal, m},
        {{{m, "+1"}}, K::NotADecimal, m},
        {{{m, "1e3"}}, K::NotADecimal, m},
        {{{m, "1,5"}}, K::NotADecimal, m},
        {{{m, ""}}, K::NotADecimal, m},
        {{{m, " 1"}}, K::NotADecimal, m},
        {{{m, "1."}}, K::NotADecimal, m},
        {{{m, ".5"}}, K::NotADecimal, m},
        {{{m, "1.2.3"}}, K::NotADecimal, m},
        {{{m, "0x10"}}, K::NotADecimal, m},
        {{{m, "12345678"}}, K::TooManyDigits, m},
        {{{m, "0.12345"}}, K::TooManyDigits, m},
        // The first fault in the order given.
        {{{m, "1e3"}, {"nothing", "1"}}, K::NotADecimal, m},
    };
    for (const Refusal& r : table) {
        const auto made = PriceList::WithChanges(r.changes);
        // Asserted before std::get, which would throw if the changes had been accepted.
        ASSERT_TRUE(std::holds_alternative<RateFault>(made)) << r.changes.front().text;
        const RateFault& fault = std::get<RateFault>(made);
        EXPECT_EQ(fault.kind, r.kind) << r.changes.front().text;
        EXPECT_EQ(fault.role, r.role);
        EXPECT_NE(fault.Message().find(r.role), std::string::npos) << fault.Message();
    }
}

TEST(PriceListTest, TakesEveryPlainDecimalWithinItsDigits) {
    const std::string m = "frame.plasticMouldingPerMetre";
    // The edges of what is accepted: zero, seven digits before the point and four after it.
    // 00000001 is taken although 12345678 is refused, so leading zeros do not count towards the
    // seven.
    for (const std::string_view text : {"0", "1234567", "1234567.1234", "00000001", "0.0001"}) {
        const std::vector<RateText> changes{{m, text}};
        const auto made = PriceList::WithChanges(changes);
        ASSERT_TRUE(std::holds_alternative<PriceList>(made)) << text;
        // The text comes back as it was given: 00000001 is not shortened to 1.
        EXPECT_EQ(*std::get<PriceList>(made).Text(m), text);
        EXPECT_FALSE(std::get<PriceList>(made).IsBuiltIn(m));
        EXPECT_TRUE(std::get<PriceList>(made).IsBuiltIn("markup"));
    }
}

// Quotes with one changed rate, worked by hand; with the built-in list each
// request gives another answer, so a rate that did not reach the quote
// fails the case.
struct ChangedRateCase {
    const char* name;
    RateText change;
    QuoteRequest request;
    const char* unitPrice;
    const char* batchPrice;
    const char* weight;
};

// Without a base, the price is made of the moulding and the order charge alone. At 1000 x 1000 the
// moulding is 4 m; at the built-in 100 per metre that gives (400 + 50) x 1.15 = 517.5, shown as
// 518.
FrameRequest PlainFrame(const char* w, const char* h) {
    FrameRequest r;
    r.WidthText = w;
    r.HeightText = h;
    r.FrameBase = FrameBase::None;
    return r;
}

TornRequest Torn(const char* frames, const char* quantity) {
    TornRequest r;
    r.FramesText = frames;
    r.QuantityText = quantity;
    return r;
}

template <class X>
class ChangedRateTest : public testing::Test {};
TYPED_TEST_SUITE(ChangedRateTest, test::ExtendedBackends);

TYPED_TEST(ChangedRateTest, QuotesFollowTheList) {
    const ChangedRateCase table[] = {
        // 4 m of moulding at 123.45 and 50 per order: 543.8 x 1.15 = 625.37.
        {"moulding",
         {"frame.plasticMouldingPerMetre", "123.45"},
         PlainFrame("1000", "1000"),
         "625",
         "625",
         "0,2"},
        // 4 m at 0.015 kg.
        {"moulding weight",
         {"frame.plasticMouldingKgPerMetre", "0.015"},
         PlainFrame("1000", "1000"),
         "518",
         "518",
         "0,06"},
        // 1 m at 100, 0.06 m² at 400, charges 50 and 20: 194, marked up by 1.
        {"markup", {"markup", "1"}, FrameRequest{}, "194", "194", "0,17"},
        // 5 frames at 0.3333, the base 60, the order 480: 541.6665 x 1.15.
        {"flip frame", {"torn.a4FramePrice", "0.3333"}, Torn("5", "1"), "623", "623", "0,35"},
        // The order charge 1000 over 5 systems: (1000 + 720) and (200 + 720), x 1.15.
        {"order charge", {"torn.orderCharge", "1000"}, Torn("5", "5"), "1978", "1058", "0,35"},
    };
    using X = TypeParam;
    for (const ChangedRateCase& c : table) {
        SCOPED_TRACE(c.name);
        const std::vector<RateText> changes{c.change};
        const auto made = PriceList::WithChanges(changes);
        ASSERT_TRUE(std::holds_alternative<PriceList>(made));
        ShopSettings shop{"http://s.example", "s.example", "o@s.example", "0-00", "S"};
        shop.Prices = &std::get<PriceList>(made);
        const QuoteOutcome outcome = CalcWith(X::kName, c.request, {",", shop});
        ASSERT_TRUE(std::holds_alternative<QuoteResult>(outcome));
        const auto& result = std::get<QuoteResult>(outcome);
        EXPECT_EQ(result.UnitPriceText, c.unitPrice);
        EXPECT_EQ(result.BatchPriceText, c.batchPrice);
        EXPECT_EQ(result.WeightText, c.weight);
    }
}

}  // namespace
}  // namespace framecalc
