// The quote engine: one quote per tab of the calculator. A quote takes the
// tab's request and returns either the validation message or the five
// result texts; it keeps no state and touches nothing else.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quote/shop_settings.h"

namespace framecalc {

enum class FrameMaterial { Plastic, Silver, Gold };
enum class FrameBase { None, Orgalit, Plastic4 };
enum class PocketKind { Flat, Deep };
enum class PocketMounting { Tape, Holders };
enum class TornFormat { A4, A3, A2 };
enum class TornOrientation { Portrait, Landscape };

// The key each request field is written with: the readers and writers of
// every front end know the field by it (protocol/request_schema.h pairs it
// with its member) and a refusal names the field it is about by it.
namespace field_key {
inline constexpr std::string_view WidthText = "WidthText";
inline constexpr std::string_view HeightText = "HeightText";
inline constexpr std::string_view QuantityText = "QuantityText";
inline constexpr std::string_view FrameMaterial = "FrameMaterial";
inline constexpr std::string_view FrameBase = "FrameBase";
inline constexpr std::string_view Steklo = "Steklo";
inline constexpr std::string_view PocketKind = "PocketKind";
inline constexpr std::string_view PocketMounting = "PocketMounting";
inline constexpr std::string_view MountingApplies = "MountingApplies";
inline constexpr std::string_view FramesText = "FramesText";
inline constexpr std::string_view TornFormat = "TornFormat";
inline constexpr std::string_view TornOrientation = "TornOrientation";
inline constexpr std::string_view ColourWord = "ColourWord";
}  // namespace field_key

// Each request holds the edits' texts exactly as they stand and the options
// chosen on the tab; the defaults are the window's at start-up.
struct FrameRequest {
    std::string WidthText = "300";
    std::string HeightText = "200";
    std::string QuantityText = "1";
    framecalc::FrameMaterial FrameMaterial = framecalc::FrameMaterial::Plastic;
    framecalc::FrameBase FrameBase = framecalc::FrameBase::Orgalit;
    bool Steklo = false;  // protective acrylic sheet
};

struct PocketRequest {
    std::string WidthText = "300";
    std::string HeightText = "200";
    std::string QuantityText = "1";
    framecalc::PocketKind PocketKind = framecalc::PocketKind::Flat;
    framecalc::PocketMounting PocketMounting = framecalc::PocketMounting::Tape;
    // Whether the mounting enters the quote; the window sets it from the
    // visibility of the mounting group, never from the kind.
    bool MountingApplies = true;
};

// MountingApplies for a request that does not say: as the window shows the
// mounting group, for flat pockets only.
inline bool MountingAppliesByDefault(const PocketRequest& request) {
    return request.PocketKind == PocketKind::Flat;
}

struct TornRequest {
    std::string FramesText = "5";
    std::string QuantityText = "1";
    framecalc::TornFormat TornFormat = framecalc::TornFormat::A4;
    framecalc::TornOrientation TornOrientation = framecalc::TornOrientation::Portrait;
    std::string ColourWord = "синяя";
};

using QuoteRequest = std::variant<FrameRequest, PocketRequest, TornRequest>;

struct QuoteResult {
    std::string UnitPriceText;
    std::string BatchPriceText;  // per-unit price at the typed quantity
    std::string WeightText;
    std::string SummaryLine;
    std::string DescriptionText;

    friend bool operator==(const QuoteResult&, const QuoteResult&) = default;
};

// The messages of the failed checks in order, each followed by one CR, and
// the request field each is about (the key it is written with), in the
// same order: a page puts each line at its field.
struct ValidationMessage {
    std::string Text;
    std::vector<std::string_view> Fields;

    friend bool operator==(const ValidationMessage&, const ValidationMessage&) = default;
};

using QuoteOutcome = std::variant<ValidationMessage, QuoteResult>;

// What a quote takes besides its request, from whoever asks for it: how
// numbers are written (see DecimalSeparatorFromLocale) and the shop whose
// contacts the answer text carries. The engine reads nothing else.
struct QuoteContext {
    std::string_view DecimalSeparator;
    ShopSettings Shop;
};

// The quotes with the build's backend (quote/backends.h has the others).
QuoteOutcome CalcFrame(const FrameRequest& request, const QuoteContext& context);
QuoteOutcome CalcPocket(const PocketRequest& request, const QuoteContext& context);
QuoteOutcome CalcTorn(const TornRequest& request, const QuoteContext& context);
// The quote of whichever tab the request is for.
QuoteOutcome Calc(const QuoteRequest& request, const QuoteContext& context);

// Whether every text that a quote copies into its answer from its context
// is well-formed UTF-8. The engine's own texts are, and an answer is made of
// whole texts only, so for a request whose texts are known to be text, such
// as one read from JSON, the answer's texts are then well-formed too.
bool ContextTextsAreWellFormed(const QuoteContext& context);

// The answer text: eight lines joined by CR LF, the product description
// last with nothing after it.
std::string ComposeDescription(std::string_view summaryLine, std::string_view discountLine,
                               std::string_view consultLead,
                               std::initializer_list<std::string_view> productDescription,
                               const ShopSettings& settings);

}  // namespace framecalc
