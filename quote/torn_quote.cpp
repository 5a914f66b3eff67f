/*
 * Prices one kind of wall-mounted flip system and words its answer. The counts of frames and
 * systems are checked first, and a failed check returns before any price is worked out. The price
 * parts and the weight are then summed in the number type X, which WithBackend picks from the
 * backend's name, and handed to PricedOutcome with the summary line and a callback that builds the
 * description around that line.
 */
#include "quote/backends.h"
#include "quote/price_list.h"
#include "quote/request_checks.h"
#include "quote/stored.h"
#include "quote/summary_line.h"

namespace framecalc {

namespace {

template <class X>
QuoteOutcome TornQuote(const TornRequest& r, const QuoteContext& context) {
    const std::int32_t n = TextToIntOrZero(r.FramesText);
    const std::int32_t q = TextToIntOrZero(r.QuantityText);

    // Besides the messages, these checks guard the arithmetic: q of at least 1 keeps the division
    // by q below off zero, and n stays within 1 to 50, both ends allowed. A text that reads as 0
    // fails like a typed 0.
    if (auto failed = FailedChecks({
            {n < 1, field_key::FramesText, "Количество рамок не меньше одной!"},
            {n > 50, field_key::FramesText, "Количество рамок не больше пятидесяти!"},
            {q < 1, field_key::QuantityText, "Укажите количество перекидных систем!"},
        })) {
        return *std::move(failed);
    }

    // Every amount in the formulas' own order and stored where it is made:
    // with a list's fractional rates no sum or product here is exact.
    using S = Stored<X>;
    const PriceRates<X>& rates = RatesOf<X>(context.Shop);
    const auto& k = rates.torn;
    const bool portrait = r.TornOrientation == TornOrientation::Portrait;
    const X frames = X::FromInt(n);
    const bool a4 = r.TornFormat == TornFormat::A4;
    // For A4 this binds to k.a2, so its use must stay on the non-A4 side of the choices below.
    const auto& format = r.TornFormat == TornFormat::A3 ? k.a3 : k.a2;  // A3 and A2 only
    const S f(k.orderCharge);
    // Frames are charged each, the profile once per system: 10 A3 frames give 10 * a3.framePrice +
    // a3.profilePrice.
    S v1 = a4 ? S(frames * k.a4FramePrice) : S(frames * format.framePrice + format.profilePrice);
    const S v2 = a4 ? S(k.a4BasePrice) : S(frames * k.holdersPricePerFrame + k.holdersFixingPrice);
    S weight = a4 ? S(frames * k.frameKg + frames * k.a4BaseKgPerFrame)
                  : S(frames * k.frameKg + format.profileKg + frames * k.holdersKgPerFrame +
                      frames * format.frameKgPerFrame + frames * format.protectorKgPerFrame);
    // Orientation changes price and weight for A3 and A2 only; for A4 it changes just the wording.
    if (!a4 && portrait) {
        v1 = S(v1 + k.portraitProfilePrice);
        weight = S(k.portraitProfileKg + weight);
    }

    // Indexed by the enum's value, so the entries must keep the order of TornFormat's enumerators.
    static constexpr std::string_view kFormatItems[] = {"А4", "А3", "А2"};  // Cyrillic А
    std::string item;
    item.reserve(192 + r.FramesText.size() + r.ColourWord.size());  // and the quantity after it
    item += "Настенная перекидная система ";
    item += kFormatItems[static_cast<int>(r.TornFormat)];
    item += " формата, ";
    item += portrait ? "книжная (вертикальная)" : "альбомная (горизонтальная)";
    item += ", на ";
    item += r.FramesText;
    item += " рамок, ";
    item += r.ColourWord;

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
    // Only the order charge f is shared among the q systems; v1, v2 and weight are per system.
    // With f = 100, v1 + v2 = 50 and q = 4, the amounts passed are 150 and 75, with the markup
    // given apart.
    return PricedOutcome<X>(
        rates.markup, f + v1 + v2, f / X::FromInt(q) + v1 + v2, weight, context.DecimalSeparator,
        ComposeSummaryLine(std::move(item), r.QuantityText), [&](std::string_view summaryLine) {
            return ComposeDescription(
                summaryLine, "Чем больше одинаковых систем - тем дешевле цена за штуку",
                "Консультации по заказу перекидных по телефону: ", {product}, context.Shop);
        });
}

}  // namespace

QuoteOutcome CalcTabWith(std::string_view backend, const TornRequest& request,
                         const QuoteContext& context) {
    return WithBackend(backend, [&]<class X>() { return TornQuote<X>(request, context); });
}

}  // namespace framecalc
