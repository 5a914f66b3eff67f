// The rates of the price list, by product: prices in roubles, weights in
// kg, each an extended value. Every rate has a role, the name a price list
// gives it ("frame.plasticMouldingPerMetre"), its built-in decimal and the
// line the shop's settings file explains it with (quote/price_list.h reads
// lists; packaging/shop_template.cpp writes the file a package installs).
//
// Each rate is declared once, in the lists below: its member, its name,
// its built-in value and its comment on one line. They are macro lists
// because a member and the text of its name can only come from one
// declaration through the preprocessor (C++20 has no reflection); the
// structs and ForEachRate are made from them and from nothing else.
#pragma once

#include <array>
#include <string_view>

namespace framecalc {

// RATE(member, built-in decimal, the settings file's comment in Russian /
// English), in the order of the list.
#define FRAMECALC_TOP_RATES(RATE) \
    RATE(markup, "1.15", "наценка: на неё умножается каждая цена / every price is multiplied by it")

// The frame tab's: the moulding, per metre of the perimeter (a metal frame
// also comes with its springs and wall fixings); what an order costs
// whatever its size (the moulding's, and one more charge for each backing
// board or sheet); backing boards and the acrylic sheet, per square metre.
#define FRAMECALC_FRAME_RATES(RATE)                                                               \
    RATE(plasticMouldingPerMetre, "100",                                                          \
         "пластиковый багет, за метр периметра / plastic moulding, per metre")                    \
    RATE(metalMouldingPerMetre, "300",                                                            \
         "алюминиевый багет, за метр / aluminium moulding, per metre")                            \
    RATE(metalFittingsPerFrame, "100",                                                            \
         "пружины и крепёж алюминиевой рамки / a metal frame's springs and fixings")              \
    RATE(plasticMouldingKgPerMetre, "0.05",                                                       \
         "вес пластикового багета, кг/м / plastic moulding, kg per metre")                        \
    RATE(metalMouldingKgPerMetre, "0.2",                                                          \
         "вес алюминиевого багета, кг/м / aluminium moulding, kg per metre")                      \
    RATE(metalFittingsKg, "0.05", "вес крепежа алюминиевой рамки / a metal frame's fittings, kg") \
    RATE(plasticOrderCharge, "50", "за заказ пластиковых рамок / per order of plastic frames")    \
    RATE(metalOrderCharge, "80", "за заказ алюминиевых рамок / per order of metal frames")        \
    RATE(boardOrderCharge, "20",                                                                  \
         "за заказ, за каждую подложку или лист / per order, for each board or sheet")            \
    RATE(orgalitPerSquareMetre, "400", "оргалит, за м² / hardboard backing, per m²")              \
    RATE(orgalitKgPerSquareMetre, "2", "вес оргалита, кг/м² / hardboard, kg per m²")              \
    RATE(plastic4PerSquareMetre, "1100", "пластик 4 мм, за м² / 4 mm plastic backing, per m²")    \
    RATE(plastic4KgPerSquareMetre, "2.9", "вес пластика 4 мм, кг/м² / 4 mm plastic, kg per m²")   \
    RATE(sheetPerSquareMetre, "800", "лист оргстекла, за м² / the acrylic sheet, per m²")         \
    RATE(sheetKgPerSquareMetre, "1", "вес листа оргстекла, кг/м² / the acrylic sheet, kg per m²")

// The pocket tab's: a flat pocket is a sheet of the pocket's size; a deep
// pocket a thicker sheet with sides, this much sheet per metre of the
// perimeter; the mounting, per metre of the perimeter and per pocket.
#define FRAMECALC_POCKET_RATES(RATE)                                                             \
    RATE(flatOrderCharge, "50", "за заказ плоских карманов / per order of flat pockets")         \
    RATE(flatSheetPerSquareMetre, "1200",                                                        \
         "лист плоского кармана, за м² / a flat pocket's sheet, per m²")                         \
    RATE(flatPerPocket, "10", "за каждый плоский карман / per flat pocket")                      \
    RATE(flatSheetKgPerSquareMetre, "1.5",                                                       \
         "вес листа плоского кармана, кг/м² / its sheet, kg per m²")                             \
    RATE(deepOrderCharge, "300", "за заказ объёмных карманов / per order of deep pockets")       \
    RATE(deepSidesPerMetre, "0.08",                                                              \
         "боковины: м² листа на метр периметра / the sides: m² of sheet per metre of perimeter") \
    RATE(deepSheetPerSquareMetre, "1600",                                                        \
         "лист объёмного кармана, за м² / a deep pocket's sheet, per m²")                        \
    RATE(deepPerPocket, "50", "за каждый объёмный карман / per deep pocket")                     \
    RATE(deepSheetKgPerSquareMetre, "2",                                                         \
         "вес листа объёмного кармана, кг/м² / its sheet, kg per m²")                            \
    RATE(tapePerMetre, "10", "скотч, за метр периметра / tape, per metre of perimeter")          \
    RATE(tapeFittingPerMetre, "20", "наклейка скотча, за метр / fitting the tape, per metre")    \
    RATE(holdersPerPocket, "5", "держатели, за карман / holders, per pocket")                    \
    RATE(holdersPerMetre, "10", "держатели, за метр периметра / holders, per metre of perimeter")

// The flip systems': the frame of every format; A4, the frames fixed in an
// acrylic base; the two holders of each frame on a profile, and their
// fixing; a portrait profile is the longer one.
#define FRAMECALC_TORN_RATES(RATE)                                                            \
    RATE(orderCharge, "480", "за заказ / per order")                                          \
    RATE(frameKg, "0.04", "вес цветной рамки, любой формат / a colour frame, any format, kg") \
    RATE(a4FramePrice, "132", "рамка А4 / an A4 frame")                                       \
    RATE(a4BasePrice, "60", "основание из оргстекла для А4 / the A4 system's acrylic base")   \
    RATE(a4BaseKgPerFrame, "0.03", "вес основания А4 на рамку / the A4 base, kg per frame")   \
    RATE(holdersPricePerFrame, "36",                                                          \
         "два держателя рамки на профиле / a frame's two holders on a profile")               \
    RATE(holdersFixingPrice, "120", "крепление держателей / fixing the holders")              \
    RATE(holdersKgPerFrame, "0.01", "вес держателей на рамку / holders, kg per frame")        \
    RATE(portraitProfilePrice, "60",                                                          \
         "доплата за вертикальный профиль / extra for a portrait profile")                    \
    RATE(portraitProfileKg, "0.05", "его добавочный вес / its extra weight, kg")

// A3 and A2 systems hang on an aluminium profile and differ in their
// figures only: PROFILE_RATE(member, A3's, A2's, comment).
#define FRAMECALC_PROFILE_RATES(PROFILE_RATE)                                \
    PROFILE_RATE(framePrice, "300", "662", "рамка / a frame")                \
    PROFILE_RATE(profilePrice, "360", "420", "профиль / the profile")        \
    PROFILE_RATE(profileKg, "0.21", "0.25", "вес профиля / the profile, kg") \
    PROFILE_RATE(frameKgPerFrame, "0.12", "0.2", "вес рамки / a frame, kg")  \
    PROFILE_RATE(protectorKgPerFrame, "0.05", "0.1",                         \
                 "вес защитного листа на рамку / a frame's protective sheet, kg")

#define FRAMECALC_RATE_MEMBER(member, ...) X member;

template <class X>
struct FrameRates {
    FRAMECALC_FRAME_RATES(FRAMECALC_RATE_MEMBER)
};

template <class X>
struct PocketRates {
    FRAMECALC_POCKET_RATES(FRAMECALC_RATE_MEMBER)
};

template <class X>
struct TornRates {
    struct ProfileFormat {
        FRAMECALC_PROFILE_RATES(FRAMECALC_RATE_MEMBER)
    };
    FRAMECALC_TORN_RATES(FRAMECALC_RATE_MEMBER)
    ProfileFormat a3;
    ProfileFormat a2;
};

template <class X>
struct PriceRates {
    FRAMECALC_TOP_RATES(FRAMECALC_RATE_MEMBER)
    FrameRates<X> frame;
    PocketRates<X> pocket;
    TornRates<X> torn;
};

// What the list says of one rate.
struct RateDeclaration {
    std::string_view role;
    std::string_view builtIn;  // the decimal a list without it uses
    std::string_view comment;  // the settings file's, Russian / English
};

// The groups of the list as a settings file heads them: the role's prefix
// (empty for the rates of no product) and the group's heading.
struct RateGroup {
    std::string_view prefix;
    std::string_view heading;
};
inline constexpr std::array<RateGroup, 6> kRateGroups{{
    {"", ""},
    {"frame", "Рамки / Frames"},
    {"pocket", "Карманы / Pockets"},
    {"torn", "Перекидные системы / Flip-display systems"},
    {"torn.a3", "Формат А3 на алюминиевом профиле / A3 on an aluminium profile"},
    {"torn.a2", "Формат А2 на алюминиевом профиле / A2 on an aluminium profile"},
}};

// Calls f(declaration, rate) for every rate of `r`, in the order of the
// list.
template <class R, class F>
void ForEachRate(R& r, F&& f) {
#define FRAMECALC_VISIT(role, member, builtIn, comment) \
    f(RateDeclaration{role, builtIn, comment}, r.member);
#define FRAMECALC_VISIT_TOP(member, builtIn, comment) \
    FRAMECALC_VISIT(#member, member, builtIn, comment)
#define FRAMECALC_VISIT_FRAME(member, builtIn, comment) \
    FRAMECALC_VISIT("frame." #member, frame.member, builtIn, comment)
#define FRAMECALC_VISIT_POCKET(member, builtIn, comment) \
    FRAMECALC_VISIT("pocket." #member, pocket.member, builtIn, comment)
#define FRAMECALC_VISIT_TORN(member, builtIn, comment) \
    FRAMECALC_VISIT("torn." #member, torn.member, builtIn, comment)
#define FRAMECALC_VISIT_A3(member, builtInA3, builtInA2, comment) \
    FRAMECALC_VISIT("torn.a3." #member, torn.a3.member, builtInA3, comment)
#define FRAMECALC_VISIT_A2(member, builtInA3, builtInA2, comment) \
    FRAMECALC_VISIT("torn.a2." #member, torn.a2.member, builtInA2, comment)
    FRAMECALC_TOP_RATES(FRAMECALC_VISIT_TOP)
    FRAMECALC_FRAME_RATES(FRAMECALC_VISIT_FRAME)
    FRAMECALC_POCKET_RATES(FRAMECALC_VISIT_POCKET)
    FRAMECALC_TORN_RATES(FRAMECALC_VISIT_TORN)
    FRAMECALC_PROFILE_RATES(FRAMECALC_VISIT_A3)
    FRAMECALC_PROFILE_RATES(FRAMECALC_VISIT_A2)
}

// The lists have made everything above; no macro leaves this header.
#undef FRAMECALC_VISIT
#undef FRAMECALC_VISIT_TOP
#undef FRAMECALC_VISIT_FRAME
#undef FRAMECALC_VISIT_POCKET
#undef FRAMECALC_VISIT_TORN
#undef FRAMECALC_VISIT_A3
#undef FRAMECALC_VISIT_A2
#undef FRAMECALC_RATE_MEMBER
#undef FRAMECALC_TOP_RATES
#undef FRAMECALC_FRAME_RATES
#undef FRAMECALC_POCKET_RATES
#undef FRAMECALC_TORN_RATES
#undef FRAMECALC_PROFILE_RATES

}  // namespace framecalc
