// The rates of the price list, by product: prices in roubles, weights in
// kg, each an extended value. Every rate has a role, the name a price list
// gives it ("frame.plasticMouldingPerMetre"), and its built-in decimal
// (quote/price_list.h reads lists).
#pragma once

namespace framecalc {

// The frame tab's prices (roubles) and weights (kg).
template <class X>
struct FrameRates {
    // The moulding, per metre of the perimeter; a metal frame also comes
    // with its springs and wall fixings.
    X plasticMouldingPerMetre;
    X metalMouldingPerMetre;
    X metalFittingsPerFrame;
    X plasticMouldingKgPerMetre;
    X metalMouldingKgPerMetre;
    X metalFittingsKg;
    // What an order costs whatever its size: the moulding's, and one more
    // charge for each backing board or sheet.
    X plasticOrderCharge;
    X metalOrderCharge;
    X boardOrderCharge;
    // Backing boards and the acrylic sheet, per square metre.
    X orgalitPerSquareMetre;
    X orgalitKgPerSquareMetre;
    X plastic4PerSquareMetre;
    X plastic4KgPerSquareMetre;
    X sheetPerSquareMetre;
    X sheetKgPerSquareMetre;
};

// The pocket tab's prices (roubles) and weights (kg).
template <class X>
struct PocketRates {
    // A flat pocket: a sheet of the pocket's size.
    X flatOrderCharge;
    X flatSheetPerSquareMetre;
    X flatPerPocket;
    X flatSheetKgPerSquareMetre;
    // A deep pocket: a thicker sheet with sides, this much sheet per metre
    // of the perimeter.
    X deepOrderCharge;
    X deepSidesPerMetre;
    X deepSheetPerSquareMetre;
    X deepPerPocket;
    X deepSheetKgPerSquareMetre;
    // The mounting, per metre of the perimeter and per pocket.
    X tapePerMetre;
    X tapeFittingPerMetre;
    X holdersPerPocket;
    X holdersPerMetre;
};

// The flip systems' prices (roubles) and weights (kg).
template <class X>
struct TornRates {
    // A3 and A2 systems hang on an aluminium profile and differ in their
    // figures only.
    struct ProfileFormat {
        X framePrice;
        X profilePrice;
        X profileKg;
        X frameKgPerFrame;
        X protectorKgPerFrame;
    };

    X orderCharge;
    X frameKg;  // the colour frame, every format
    // A4: the frames fixed in an acrylic base.
    X a4FramePrice;
    X a4BasePrice;
    X a4BaseKgPerFrame;
    ProfileFormat a3;
    ProfileFormat a2;
    // The two holders of each frame on a profile, and their fixing.
    X holdersPricePerFrame;
    X holdersFixingPrice;
    X holdersKgPerFrame;
    // A portrait profile is the longer one.
    X portraitProfilePrice;
    X portraitProfileKg;
};

template <class X>
struct PriceRates {
    X markup;  // what every price is multiplied by before it is rounded
    FrameRates<X> frame;
    PocketRates<X> pocket;
    TornRates<X> torn;
};

// Calls f(role, builtInText, rate) for every rate of `r`, in the order of
// the list.
template <class R, class F>
void ForEachRate(R& r, F&& f) {
    f("markup", "1.15", r.markup);
    f("frame.plasticMouldingPerMetre", "100", r.frame.plasticMouldingPerMetre);
    f("frame.metalMouldingPerMetre", "300", r.frame.metalMouldingPerMetre);
    f("frame.metalFittingsPerFrame", "100", r.frame.metalFittingsPerFrame);
    f("frame.plasticMouldingKgPerMetre", "0.05", r.frame.plasticMouldingKgPerMetre);
    f("frame.metalMouldingKgPerMetre", "0.2", r.frame.metalMouldingKgPerMetre);
    f("frame.metalFittingsKg", "0.05", r.frame.metalFittingsKg);
    f("frame.plasticOrderCharge", "50", r.frame.plasticOrderCharge);
    f("frame.metalOrderCharge", "80", r.frame.metalOrderCharge);
    f("frame.boardOrderCharge", "20", r.frame.boardOrderCharge);
    f("frame.orgalitPerSquareMetre", "400", r.frame.orgalitPerSquareMetre);
    f("frame.orgalitKgPerSquareMetre", "2", r.frame.orgalitKgPerSquareMetre);
    f("frame.plastic4PerSquareMetre", "1100", r.frame.plastic4PerSquareMetre);
    f("frame.plastic4KgPerSquareMetre", "2.9", r.frame.plastic4KgPerSquareMetre);
    f("frame.sheetPerSquareMetre", "800", r.frame.sheetPerSquareMetre);
    f("frame.sheetKgPerSquareMetre", "1", r.frame.sheetKgPerSquareMetre);
    f("pocket.flatOrderCharge", "50", r.pocket.flatOrderCharge);
    f("pocket.flatSheetPerSquareMetre", "1200", r.pocket.flatSheetPerSquareMetre);
    f("pocket.flatPerPocket", "10", r.pocket.flatPerPocket);
    f("pocket.flatSheetKgPerSquareMetre", "1.5", r.pocket.flatSheetKgPerSquareMetre);
    f("pocket.deepOrderCharge", "300", r.pocket.deepOrderCharge);
    f("pocket.deepSidesPerMetre", "0.08", r.pocket.deepSidesPerMetre);
    f("pocket.deepSheetPerSquareMetre", "1600", r.pocket.deepSheetPerSquareMetre);
    f("pocket.deepPerPocket", "50", r.pocket.deepPerPocket);
    f("pocket.deepSheetKgPerSquareMetre", "2", r.pocket.deepSheetKgPerSquareMetre);
    f("pocket.tapePerMetre", "10", r.pocket.tapePerMetre);
    f("pocket.tapeFittingPerMetre", "20", r.pocket.tapeFittingPerMetre);
    f("pocket.holdersPerPocket", "5", r.pocket.holdersPerPocket);
    f("pocket.holdersPerMetre", "10", r.pocket.holdersPerMetre);
    f("torn.orderCharge", "480", r.torn.orderCharge);
    f("torn.frameKg", "0.04", r.torn.frameKg);
    f("torn.a4FramePrice", "132", r.torn.a4FramePrice);
    f("torn.a4BasePrice", "60", r.torn.a4BasePrice);
    f("torn.a4BaseKgPerFrame", "0.03", r.torn.a4BaseKgPerFrame);
    f("torn.holdersPricePerFrame", "36", r.torn.holdersPricePerFrame);
    f("torn.holdersFixingPrice", "120", r.torn.holdersFixingPrice);
    f("torn.holdersKgPerFrame", "0.01", r.torn.holdersKgPerFrame);
    f("torn.portraitProfilePrice", "60", r.torn.portraitProfilePrice);
    f("torn.portraitProfileKg", "0.05", r.torn.portraitProfileKg);
    f("torn.a3.framePrice", "300", r.torn.a3.framePrice);
    f("torn.a3.profilePrice", "360", r.torn.a3.profilePrice);
    f("torn.a3.profileKg", "0.21", r.torn.a3.profileKg);
    f("torn.a3.frameKgPerFrame", "0.12", r.torn.a3.frameKgPerFrame);
    f("torn.a3.protectorKgPerFrame", "0.05", r.torn.a3.protectorKgPerFrame);
    f("torn.a2.framePrice", "662", r.torn.a2.framePrice);
    f("torn.a2.profilePrice", "420", r.torn.a2.profilePrice);
    f("torn.a2.profileKg", "0.25", r.torn.a2.profileKg);
    f("torn.a2.frameKgPerFrame", "0.2", r.torn.a2.frameKgPerFrame);
    f("torn.a2.protectorKgPerFrame", "0.1", r.torn.a2.protectorKgPerFrame);
}

}  // namespace framecalc
