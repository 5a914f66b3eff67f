/*
 * Prices an order of pockets from the text of its fields, in the arithmetic of the backend that is
 * named. The texts become integers, failed checks end the quote, and the rest is built from a
 * charge per order, a part that grows with size and a part per pocket, with mounting added where
 * it applies. Two prices and a weight then go to PricedOutcome, along with the summary line and a
 * callback that composes the description.
 */
#include "quote/backends.h"
#include "quote/price_list.h"
#include "quote/request_checks.h"
#include "quote/stored.h"
#include "quote/summary_line.h"

namespace framecalc {

namespace {

template <class X>
QuoteOutcome PocketQuote(const PocketRequest& r, const QuoteContext& context) {
    // Text that is not a number comes back as 0, so "12a" fails the checks below.
    const std::int32_t w = TextToIntOrZero(r.WidthText);
    const std::int32_t h = TextToIntOrZero(r.HeightText);
    const std::int32_t q = TextToIntOrZero(r.QuantityText);

    if (auto failed = FailedChecks({
            {w < 10, field_key::WidthText, "Ширина кармана не менее 10мм!"},
            {h < 10, field_key::HeightText, "Высота кармана не менее 10мм!"},
            {q <= 0, field_key::QuantityText, "Укажите количество карманов!"},
        })) {
        // Leaving here also keeps the division by q further down away from zero.
        return *std::move(failed);
    }

    using S = Stored<X>;
    const PriceRates<X>& rates = RatesOf<X>(context.Shop);
    const auto& k = rates.pocket;
    const S area = AreaSquareMetres<X>(w, h);
    const S perimeter = PerimeterMetres<X>(w, h);
    const bool flat = r.PocketKind == PocketKind::Flat;

    // FixedPart, per order; UnitPart by size and per pocket.
    const S f(flat ? k.flatOrderCharge : k.deepOrderCharge);
    // A deep pocket's sheet is its area plus an amount for the sides per metre of perimeter; a
    // flat one uses the area alone.
    S v1 = flat ? S(area * k.flatSheetPerSquareMetre)
                : S((k.deepSidesPerMetre * perimeter + area) * k.deepSheetPerSquareMetre);
    S v2(flat ? k.flatPerPocket : k.deepPerPocket);
    if (r.MountingApplies) {
        if (r.PocketMounting == PocketMounting::Tape) {
            v1 = S(perimeter * k.tapePerMetre + v1);
            v2 = S(perimeter * k.tapeFittingPerMetre + v2);
        } else {
            v1 = S((v1 + k.holdersPerPocket) + perimeter * k.holdersPerMetre);
        }
    }

    const S weight =
        flat ? S(area * k.flatSheetKgPerSquareMetre)
             : S((k.deepSidesPerMetre * perimeter + area) * k.deepSheetKgPerSquareMetre);

    std::string_view mounting;
    if (r.MountingApplies) {
        mounting = r.PocketMounting == PocketMounting::Tape ? "двусторонний скотч"
                                                            : "дистанционные держатели";
    }

    const std::string_view product =
        flat ? "Плоские карманы изготавливаются из прозрачного оргстекла  толщиной 1,5мм"
             : "Глубокие карманы изготавливаются из прозрачного оргстекла  толщиной 2мм. Имеют "
               "глубину от 20 до 50 мм по желанию заказчика\r\nКрепятся карманы при помощи "
               "шурупов";
    std::string_view mountingText;
    if (r.MountingApplies) {
        mountingText = r.PocketMounting == PocketMounting::Tape
                           ? "Карманы крепятся на поверхность при помощи двустороннего скотча. "
                             "Имеют глубину 1мм"
                           : "Карманы крепятся на поверхность при помощи дистанционных "
                             "держателей и микрошурупов. Имеют глубину 4мм";
    }
    // The first price carries the whole order charge, the second its share per pocket: with f =
    // 300, v1 = 100, v2 = 50 and q = 3 they are 450 and 250. They agree when q is 1.
    return PricedOutcome<X>(
        rates.markup, (f + v1) + v2, (f / X::FromInt(q) + v1) + v2, weight,
        context.DecimalSeparator,
        ComposeSummaryLine(SizedItem(flat ? "Плоский карман" : "Глубокий карман", r.WidthText,
                                     r.HeightText, {mounting}),
                           r.QuantityText),
        [&](std::string_view summaryLine) {
            // The lambda refers to locals of this call, so it must not be kept beyond it.
            return ComposeDescription(
                summaryLine, "Чем больше одинаковых карманов - тем дешевле цена за штуку",
                "Консультации по заказу карманов по телефону: ", {product, "\r\n", mountingText},
                context.Shop);
        });
}

}  // namespace

QuoteOutcome CalcTabWith(std::string_view backend, const PocketRequest& request,
                         const QuoteContext& context) {
    return WithBackend(backend, [&]<class X>() { return PocketQuote<X>(request, context); });
}

}  // namespace framecalc
