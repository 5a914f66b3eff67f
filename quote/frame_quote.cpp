#include "quote/backends.h"
#include "quote/stored.h"

namespace framecalc {

namespace {

template <class X>
QuoteOutcome FrameQuote(const FrameRequest& r, std::string_view decimalSeparator) {
    const auto& k = QuoteConstants<X>::Get();
    const auto I = [](std::int64_t v) { return X::FromInt(v); };
    const auto D = [](double v) { return X::FromDouble(v); };

    const std::int32_t w = TextToIntOrZero(r.WidthText);
    const std::int32_t h = TextToIntOrZero(r.HeightText);
    const std::int32_t q = TextToIntOrZero(r.QuantityText);

    std::string message;
    if (w < 50) {
        message += "Ширина рамки не менее 50мм!\r";
    }
    if (h < 50) {
        message += "Высота рамки не менее 50мм!\r";
    }
    if (q < 1) {
        message += "Укажите количество рамок!\r";
    }
    if (!message.empty()) {
        return ValidationMessage{std::move(message)};
    }

    const double area = AreaSquareMetres<X>(w, h);
    const double perimeter = PerimeterMetres<X>(w, h);
    const bool plastic = r.FrameMaterial == FrameMaterial::Plastic;

    double v = 0;  // UnitPart, per frame
    double f = 0;  // FixedPart, per order
    if (plastic) {
        v = (D(perimeter) * I(100)).ToDouble();
        f = 50;
    } else {
        v = (D(perimeter) * I(300) + I(100)).ToDouble();
        f = 80;
    }
    if (r.FrameBase == FrameBase::Orgalit) {
        v = (D(area) * I(400) + D(v)).ToDouble();
        f = (D(f) + I(20)).ToDouble();
    } else if (r.FrameBase == FrameBase::Plastic4) {
        v = (D(area) * I(1100) + D(v)).ToDouble();
        f = (D(f) + I(20)).ToDouble();
    }
    if (r.Steklo) {
        v = (D(area) * I(800) + D(v)).ToDouble();
        f = (D(f) + I(20)).ToDouble();
    }

    QuoteResult result;
    result.UnitPriceText = NumberToText(MarkedUpPrice(D(v) + D(f)), decimalSeparator);
    result.BatchPriceText = NumberToText(MarkedUpPrice(D(f) / I(q) + D(v)), decimalSeparator);

    double weight = plastic ? (k.c0_05 * D(perimeter)).ToDouble()
                            : (k.c0_2 * D(perimeter) + k.c0_05).ToDouble();
    if (r.FrameBase == FrameBase::Orgalit) {
        weight = (D(area) * I(2) + D(weight)).ToDouble();
    } else if (r.FrameBase == FrameBase::Plastic4) {
        weight = (D(area) * k.c2_9 + D(weight)).ToDouble();
    }
    if (r.Steklo) {
        weight = (D(area) * I(1) + D(weight)).ToDouble();
    }
    result.WeightText = NumberToText(RoundToHundredths<X>(weight), decimalSeparator);

    std::string& summary = result.SummaryLine;
    switch (r.FrameMaterial) {
        case FrameMaterial::Plastic:
            summary = "Белая пластиковая рамка (";
            break;
        case FrameMaterial::Silver:
            summary = "Серебряная алюминиевая рамка (";
            break;
        case FrameMaterial::Gold:
            summary = "Золотая алюминиевая рамка (";
            break;
    }
    summary += r.WidthText;
    summary += "х";  // Cyrillic ha
    summary += r.HeightText;
    summary += "мм";
    if (r.FrameBase == FrameBase::Orgalit) {
        summary += ", оргалит";
    } else if (r.FrameBase == FrameBase::Plastic4) {
        summary += ", пластик 4мм";
    }
    if (r.Steklo) {
        summary += ", оргстекло";
    }
    summary += ") - ";
    summary += r.QuantityText;
    summary += " шт.";

    std::string product;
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
    product += "\r\n";
    if (r.FrameBase == FrameBase::Orgalit) {
        product +=
            "Основание рамки изготовленное из оргалита - оптимальное соотношение цены и качества";
    } else if (r.FrameBase == FrameBase::Plastic4) {
        product += "Основание рамки изготовленное из пластика 4мм - это красиво, прочно и надежно";
    }
    if (r.Steklo) {
        product +=
            "\r\nИзображение в рамке будет защищено антибликовым протектором - оргстекло толщиной "
            "0,8мм";
    }
    result.DescriptionText =
        ComposeDescription(summary, "Чем больше одинаковых рамок - тем дешевле цена за штуку",
                           "Консультации по заказу рамок по телефону: ", product, kShopSettings);
    return result;
}

}  // namespace

QuoteOutcome CalcFrameWith(std::string_view backend, const FrameRequest& request,
                           std::string_view decimalSeparator) {
    return WithBackend(backend,
                       [&]<class X>() { return FrameQuote<X>(request, decimalSeparator); });
}

}  // namespace framecalc
