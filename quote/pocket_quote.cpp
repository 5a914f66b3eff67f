#include "quote/backends.h"
#include "quote/stored.h"

namespace framecalc {

namespace {

template <class X>
QuoteOutcome PocketQuote(const PocketRequest& r, std::string_view decimalSeparator) {
    const auto& k = QuoteConstants<X>::Get();
    const auto I = [](std::int64_t v) { return X::FromInt(v); };
    const auto D = [](double v) { return X::FromDouble(v); };

    const std::int32_t w = TextToIntOrZero(r.WidthText);
    const std::int32_t h = TextToIntOrZero(r.HeightText);
    const std::int32_t q = TextToIntOrZero(r.QuantityText);

    std::string message;
    if (w < 10) {
        message += "Ширина кармана не менее 10мм!\r";
    }
    if (h < 10) {
        message += "Высота кармана не менее 10мм!\r";
    }
    if (q <= 0) {
        message += "Укажите количество карманов!\r";
    }
    if (!message.empty()) {
        return ValidationMessage{std::move(message)};
    }

    const double area = AreaSquareMetres<X>(w, h);
    const double perimeter = PerimeterMetres<X>(w, h);
    const bool flat = r.PocketKind == PocketKind::Flat;

    double f = 0;   // FixedPart, per order
    double v1 = 0;  // UnitPart by size
    double v2 = 0;  // UnitPart per pocket
    if (flat) {
        f = 50;
        v1 = (D(area) * I(1200)).ToDouble();
        v2 = 10;
    } else {
        f = 300;
        v1 = ((k.c0_08 * D(perimeter) + D(area)) * I(1600)).ToDouble();
        v2 = 50;
    }
    if (r.MountingApplies) {
        if (r.PocketMounting == PocketMounting::Tape) {
            v1 = (D(perimeter) * I(10) + D(v1)).ToDouble();
            v2 = (D(perimeter) * I(20) + D(v2)).ToDouble();
        } else {
            v1 = ((D(v1) + I(5)) + D(perimeter) * I(10)).ToDouble();
        }
    }

    QuoteResult result;
    result.UnitPriceText = NumberToText(MarkedUpPrice((D(f) + D(v1)) + D(v2)), decimalSeparator);
    result.BatchPriceText =
        NumberToText(MarkedUpPrice((D(f) / I(q) + D(v1)) + D(v2)), decimalSeparator);

    const double weight = flat ? (D(area) * k.c1_5).ToDouble()
                               : ((k.c0_08 * D(perimeter) + D(area)) * I(2)).ToDouble();
    result.WeightText = NumberToText(RoundToHundredths<X>(weight), decimalSeparator);

    std::string& summary = result.SummaryLine;
    summary = flat ? "Плоский карман (" : "Глубокий карман (";
    summary += r.WidthText;
    summary += "х";  // Cyrillic ha
    summary += r.HeightText;
    summary += "мм";
    if (r.MountingApplies) {
        summary += r.PocketMounting == PocketMounting::Tape ? ", двусторонний скотч"
                                                            : ", дистанционные держатели";
    }
    summary += ") - ";
    summary += r.QuantityText;
    summary += " шт.";

    std::string product;
    if (flat) {
        product = "Плоские карманы изготавливаются из прозрачного оргстекла  толщиной 1,5мм";
    } else {
        product =
            "Глубокие карманы изготавливаются из прозрачного оргстекла  толщиной 2мм. Имеют "
            "глубину от 20 до 50 мм по желанию заказчика\r\nКрепятся карманы при помощи шурупов";
    }
    product += "\r\n";
    if (r.MountingApplies) {
        product += r.PocketMounting == PocketMounting::Tape
                       ? "Карманы крепятся на поверхность при помощи двустороннего скотча. Имеют "
                         "глубину 1мм"
                       : "Карманы крепятся на поверхность при помощи дистанционных держателей и "
                         "микрошурупов. Имеют глубину 4мм";
    }
    result.DescriptionText =
        ComposeDescription(summary, "Чем больше одинаковых карманов - тем дешевле цена за штуку",
                           "Консультации по заказу карманов по телефону: ", product, kShopSettings);
    return result;
}

}  // namespace

QuoteOutcome CalcPocketWith(std::string_view backend, const PocketRequest& request,
                            std::string_view decimalSeparator) {
    return WithBackend(backend,
                       [&]<class X>() { return PocketQuote<X>(request, decimalSeparator); });
}

}  // namespace framecalc
