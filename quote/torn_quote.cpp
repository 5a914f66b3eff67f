#include "quote/backends.h"
#include "quote/stored.h"

namespace framecalc {

namespace {

template <class X>
QuoteOutcome TornQuote(const TornRequest& r, std::string_view decimalSeparator) {
    const auto& k = QuoteConstants<X>::Get();
    const auto I = [](std::int64_t v) { return X::FromInt(v); };
    const auto D = [](double v) { return X::FromDouble(v); };

    const std::int32_t n = TextToIntOrZero(r.FramesText);
    const std::int32_t q = TextToIntOrZero(r.QuantityText);

    std::string message;
    if (n < 1) {
        message += "Количество рамок не меньше одной!\r";
    }
    if (n > 50) {
        message += "Количество рамок не больше пятидесяти!\r";
    }
    if (q < 1) {
        message += "Укажите количество перекидных систем!\r";
    }
    if (!message.empty()) {
        return ValidationMessage{std::move(message)};
    }

    // With 1 to 50 frames every integer term below is small and exact.
    const bool portrait = r.TornOrientation == TornOrientation::Portrait;
    const double f = 480;
    double v1 = 0;
    double v2 = 0;
    switch (r.TornFormat) {
        case TornFormat::A4:
            v1 = 132 * n;
            v2 = 60;
            break;
        case TornFormat::A3:
        case TornFormat::A2:
            v1 = r.TornFormat == TornFormat::A3 ? 300 * n + 360 : 662 * n + 420;
            if (portrait) {
                v1 = (D(v1) + I(60)).ToDouble();
            }
            v2 = 36 * n + 120;
            break;
    }

    QuoteResult result;
    result.UnitPriceText = NumberToText(MarkedUpPrice(D(f) + D(v1) + D(v2)), decimalSeparator);
    result.BatchPriceText =
        NumberToText(MarkedUpPrice(D(f) / I(q) + D(v1) + D(v2)), decimalSeparator);

    const X nx = I(n);
    double weight = 0;
    switch (r.TornFormat) {
        case TornFormat::A4:
            weight = (nx * k.c0_04 + nx * k.c0_03).ToDouble();
            break;
        case TornFormat::A3:
            weight = (nx * k.c0_04 + k.c0_21 + nx * k.hundredth + nx * k.c0_12 + nx * k.c0_05)
                         .ToDouble();
            break;
        case TornFormat::A2:
            weight =
                (nx * k.c0_04 + X::FromDyadic(1, -2) + nx * k.hundredth + nx * k.c0_2 + nx * k.c0_1)
                    .ToDouble();
            break;
    }
    if (r.TornFormat != TornFormat::A4 && portrait) {
        weight = (k.c0_05 + D(weight)).ToDouble();
    }
    result.WeightText = NumberToText(RoundToHundredths<X>(weight), decimalSeparator);

    static constexpr std::string_view kFormatItems[] = {"А4", "А3", "А2"};  // Cyrillic А
    std::string& summary = result.SummaryLine;
    summary = "Настенная перекидная система ";
    summary += kFormatItems[static_cast<int>(r.TornFormat)];
    summary += " формата, ";
    summary += portrait ? "книжная (вертикальная)" : "альбомная (горизонтальная)";
    summary += ", на ";
    summary += r.FramesText;
    summary += " рамок, ";
    summary += r.ColourWord;
    summary += " - ";
    summary += r.QuantityText;
    summary += " шт.";

    std::string_view product;
    if (r.TornFormat == TornFormat::A4) {
        product =
            "Основание для перекидной системы изготовлено из прозрачного оргстекла толщиной 2мм, "
            "имеет отверстия для крепления к поверхности и отверстия для фиксации рамок А4\r\n"
            "Рамочки изготовлены из цветной пластмассы с прозрачным антибликовым протектором и "
            "штырьками для фиксации в основании перекидной системы\r\n"
            "Наличие цветных рамок узнавайте у менеджеров в нашем магазине";
    } else {
        product =
            "Основание для перекидной системы изготовлено из алюминиевого профиля, имет скрытые "
            "крепления к поверхности и отверстия для фиксации рамок\r\n"
            "Поворотная цветная пластиковая рамка фиксируется в основании перекидной системы при "
            "помощи двух держателей перекидной системы\r\n"
            "Каждая рамка имеет специальный прозрачный антибликовый протектор изготовленный из "
            "мягкого ПЭТ и служит для фиксации и защиты информации, расположенной в пластиковой "
            "рамке\r\n"
            "Наличие цветных рамок узнавайте у менеджеров в нашем магазине";
    }
    result.DescriptionText = ComposeDescription(
        summary, "Чем больше одинаковых систем - тем дешевле цена за штуку",
        "Консультации по заказу перекидных по телефону: ", product, kShopSettings);
    return result;
}

}  // namespace

QuoteOutcome CalcTornWith(std::string_view backend, const TornRequest& request,
                          std::string_view decimalSeparator) {
    return WithBackend(backend, [&]<class X>() { return TornQuote<X>(request, decimalSeparator); });
}

}  // namespace framecalc
