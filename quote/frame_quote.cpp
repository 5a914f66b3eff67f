#include "quote/backends.h"
#include "quote/price_list.h"
#include "quote/request_checks.h"
#include "quote/stored.h"
#include "quote/summary_line.h"

namespace framecalc {

namespace {

template <class X>
QuoteOutcome FrameQuote(const FrameRequest& r, const QuoteContext& context) {
    const std::int32_t w = TextToIntOrZero(r.WidthText);
    const std::int32_t h = TextToIntOrZero(r.HeightText);
    const std::int32_t q = TextToIntOrZero(r.QuantityText);

    if (auto failed = FailedChecks({
            {w < 50, field_key::WidthText, "Ширина рамки не менее 50мм!"},
            {h < 50, field_key::HeightText, "Высота рамки не менее 50мм!"},
            {q < 1, field_key::QuantityText, "Укажите количество рамок!"},
        })) {
        return *std::move(failed);
    }

    using S = Stored<X>;
    const PriceRates<X>& rates = RatesOf<X>(context.Shop);
    const auto& k = rates.frame;
    const S area = AreaSquareMetres<X>(w, h);
    const S perimeter = PerimeterMetres<X>(w, h);
    const bool plastic = r.FrameMaterial == FrameMaterial::Plastic;

    // UnitPart, per frame, and FixedPart, per order.
    S v = plastic ? S(perimeter * k.plasticMouldingPerMetre)
                  : S(perimeter * k.metalMouldingPerMetre + k.metalFittingsPerFrame);
    S f(plastic ? k.plasticOrderCharge : k.metalOrderCharge);
    S weight = plastic ? S(k.plasticMouldingKgPerMetre * perimeter)
                       : S(k.metalMouldingKgPerMetre * perimeter + k.metalFittingsKg);
    // Each board or sheet: its area's price and weight, and the charge.
    const auto add = [&](const X& perSquareMetre, const X& kgPerSquareMetre) {
        v = S(area * perSquareMetre + v);
        f = S(f + k.boardOrderCharge);
        weight = S(area * kgPerSquareMetre + weight);
    };
    if (r.FrameBase == FrameBase::Orgalit) {
        add(k.orgalitPerSquareMetre, k.orgalitKgPerSquareMetre);
    } else if (r.FrameBase == FrameBase::Plastic4) {
        add(k.plastic4PerSquareMetre, k.plastic4KgPerSquareMetre);
    }
    if (r.Steklo) {
        add(k.sheetPerSquareMetre, k.sheetKgPerSquareMetre);
    }

    std::string_view name;
    switch (r.FrameMaterial) {
        case FrameMaterial::Plastic:
            name = "Белая пластиковая рамка";
            break;
        case FrameMaterial::Silver:
            name = "Серебряная алюминиевая рамка";
            break;
        case FrameMaterial::Gold:
            name = "Золотая алюминиевая рамка";
            break;
    }
    const std::string_view base = r.FrameBase == FrameBase::Orgalit    ? "оргалит"
                                  : r.FrameBase == FrameBase::Plastic4 ? "пластик 4мм"
                                                                       : "";

    std::string_view product;
    switch (r.FrameMaterial) {
        case FrameMaterial::Plastic:
            product =
                "Белая пластиковая рамка придаст вашему изделию аккуратный и завершенный вид. "
                "Крепится при помощи клея или мебельных скоб";
            break;
        case FrameMaterial::Silver:
            product =
                "Алюминиевый серебряный багет сделает ваше изделие предметом искусства. "
                "В наборе прижимные пружины и настенные крепления";
            break;
        case FrameMaterial::Gold:
            product =
                "Алюминиевый золотой багет сделает ваше изделие предметом искусства. "
                "В наборе прижимные пружины и настенные крепления";
            break;
    }
    std::string_view baseText;
    if (r.FrameBase == FrameBase::Orgalit) {
        baseText =
            "Основание рамки изготовленное из оргалита - оптимальное соотношение цены и качества";
    } else if (r.FrameBase == FrameBase::Plastic4) {
        baseText = "Основание рамки изготовленное из пластика 4мм - это красиво, прочно и надежно";
    }
    const std::string_view sheetText =
        r.Steklo ? "\r\nИзображение в рамке будет защищено антибликовым протектором - оргстекло "
                   "толщиной 0,8мм"
                 : "";
    return PricedOutcome<X>(
        rates.markup, v + f, f / X::FromInt(q) + v, weight, context.DecimalSeparator,
        ComposeSummaryLine(
            SizedItem(name, r.WidthText, r.HeightText, {base, r.Steklo ? "оргстекло" : ""}),
            r.QuantityText),
        [&](std::string_view summaryLine) {
            return ComposeDescription(summaryLine,
                                      "Чем больше одинаковых рамок - тем дешевле цена за штуку",
                                      "Консультации по заказу рамок по телефону: ",
                                      {product, "\r\n", baseText, sheetText}, context.Shop);
        });
}

}  // namespace

QuoteOutcome CalcFrameWith(std::string_view backend, const FrameRequest& request,
                           const QuoteContext& context) {
    return WithBackend(backend, [&]<class X>() { return FrameQuote<X>(request, context); });
}

}  // namespace framecalc
