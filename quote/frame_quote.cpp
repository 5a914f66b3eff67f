/*
 * Prices an order of picture frames and words the answer. CalcTabWith picks the arithmetic
 * backend, and FrameQuote runs the whole calculation in it. The size and quantity texts become
 * integers and are checked first. Costs then gather in two running sums, one for each frame and
 * one charged once per order, beside the weight of one frame. The sums and the sales texts chosen
 * by material, base and sheet go together into the outcome.
 */
#include <cstddef>
#include <iterator>
#include <string_view>

#include "quote/backends.h"
#include "quote/price_list.h"
#include "quote/request_checks.h"
#include "quote/stored.h"
#include "quote/summary_line.h"

namespace framecalc {

namespace {

// What the answer says of a material, a base or the sheet: its words in the
// summary line and its paragraph in the description.
struct SalesText {
    std::string_view SummaryWords;
    std::string_view Description;
};

// In the order of FrameMaterial.
constexpr SalesText kMaterialTexts[] = {
    {"Белая пластиковая рамка",
     "Белая пластиковая рамка придаст вашему изделию аккуратный и завершенный вид. "
     "Крепится при помощи клея или мебельных скоб"},
    {"Серебряная алюминиевая рамка",
     "Алюминиевый серебряный багет сделает ваше изделие предметом искусства. "
     "В наборе прижимные пружины и настенные крепления"},
    {"Золотая алюминиевая рамка",
     "Алюминиевый золотой багет сделает ваше изделие предметом искусства. "
     "В наборе прижимные пружины и настенные крепления"},
};
// Checks only the number of rows, not their order: two swapped rows still compile and describe the
// wrong frame. A material added after Gold needs its row here and its name in this assert.
static_assert(std::size(kMaterialTexts) == static_cast<std::size_t>(FrameMaterial::Gold) + 1);

// In the order of FrameBase; without a base, nothing is said.
constexpr SalesText kBaseTexts[] = {
    {"", ""},
    {"оргалит",
     "Основание рамки изготовленное из оргалита - оптимальное соотношение цены и качества"},
    {"пластик 4мм",
     "Основание рамки изготовленное из пластика 4мм - это красиво, прочно и надежно"},
};
static_assert(std::size(kBaseTexts) == static_cast<std::size_t>(FrameBase::Plastic4) + 1);

// Its paragraph follows the base's on a line of its own.
constexpr SalesText kSheetText{
    "оргстекло",
    "\r\nИзображение в рамке будет защищено антибликовым протектором - оргстекло толщиной 0,8мм"};

constexpr std::string_view kCheaperByQuantity =
    "Чем больше одинаковых рамок - тем дешевле цена за штуку";
constexpr std::string_view kConsultation = "Консультации по заказу рамок по телефону: ";

template <class X>
QuoteOutcome FrameQuote(const FrameRequest& request, const QuoteContext& context) {
    // The integers serve the checks and the arithmetic; the summary line below takes the request's
    // own texts. A text that yields 0 fails its check, so it is never priced.
    const std::int32_t width = TextToIntOrZero(request.WidthText);
    const std::int32_t height = TextToIntOrZero(request.HeightText);
    const std::int32_t quantity = TextToIntOrZero(request.QuantityText);

    // A side of 49 is refused and 50 passes. The quantity check also keeps the division by
    // quantity below from dividing by zero.
    if (auto failed = FailedChecks({
            {width < 50, field_key::WidthText, "Ширина рамки не менее 50мм!"},
            {height < 50, field_key::HeightText, "Высота рамки не менее 50мм!"},
            {quantity < 1, field_key::QuantityText, "Укажите количество рамок!"},
        })) {
        return *std::move(failed);
    }

    using S = Stored<X>;
    const PriceRates<X>& rates = RatesOf<X>(context.Shop);
    const auto& prices = rates.frame;
    const S area = AreaSquareMetres<X>(width, height);
    const S perimeter = PerimeterMetres<X>(width, height);
    // Every other material takes the metal rates, so silver and gold cost the same and differ only
    // in their words.
    const bool plastic = request.FrameMaterial == FrameMaterial::Plastic;

    // Regrouping these sums or moving a conversion to S can change the last digits, as the
    // arithmetic rounds at every step.
    S perFrame = plastic
                     ? S(perimeter * prices.plasticMouldingPerMetre)
                     : S(perimeter * prices.metalMouldingPerMetre + prices.metalFittingsPerFrame);
    S perOrder(plastic ? prices.plasticOrderCharge : prices.metalOrderCharge);
    S weight = plastic ? S(prices.plasticMouldingKgPerMetre * perimeter)
                       : S(prices.metalMouldingKgPerMetre * perimeter + prices.metalFittingsKg);
    // Each board or sheet: its area's price and weight, and the charge.
    const auto addBoardOrSheet = [&](const X& perSquareMetre, const X& kgPerSquareMetre) {
        perFrame = S(area * perSquareMetre + perFrame);
        // Charged per call, so a frame with both a base and a sheet carries this charge twice.
        perOrder = S(perOrder + prices.boardOrderCharge);
        weight = S(area * kgPerSquareMetre + weight);
    };
    if (request.FrameBase == FrameBase::Orgalit) {
        addBoardOrSheet(prices.orgalitPerSquareMetre, prices.orgalitKgPerSquareMetre);
    } else if (request.FrameBase == FrameBase::Plastic4) {
        addBoardOrSheet(prices.plastic4PerSquareMetre, prices.plastic4KgPerSquareMetre);
    }
    if (request.Steklo) {
        addBoardOrSheet(prices.sheetPerSquareMetre, prices.sheetKgPerSquareMetre);
    }

    const SalesText& material = kMaterialTexts[static_cast<std::size_t>(request.FrameMaterial)];
    const SalesText& base = kBaseTexts[static_cast<std::size_t>(request.FrameBase)];
    const SalesText sheet = request.Steklo ? kSheetText : SalesText{};
    // The first amount is the price of an order of one frame, the second the price per piece at
    // the quantity asked. With 500 per frame, 200 per order and 4 frames, they are 700 and 200 / 4
    // + 500 = 550.
    return PricedOutcome<X>(
        rates.markup, perFrame + perOrder, perOrder / X::FromInt(quantity) + perFrame, weight,
        context.DecimalSeparator,
        ComposeSummaryLine(SizedItem(material.SummaryWords, request.WidthText, request.HeightText,
                                     {base.SummaryWords, sheet.SummaryWords}),
                           request.QuantityText),
        [&](std::string_view summaryLine) {
            return ComposeDescription(
                summaryLine, kCheaperByQuantity, kConsultation,
                {material.Description, "\r\n", base.Description, sheet.Description}, context.Shop);
        });
}

}  // namespace

QuoteOutcome CalcTabWith(std::string_view backend, const FrameRequest& request,
                         const QuoteContext& context) {
    return WithBackend(backend, [&]<class X>() { return FrameQuote<X>(request, context); });
}

}  // namespace framecalc
