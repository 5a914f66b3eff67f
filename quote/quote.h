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
// every front end know the field by it (the field lists below pair it with
// its member) and a refusal names the field it is about by it.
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

// Each request's fields, declared once: the member and its default (the
// window's value at start-up), the person mode's option that gives it and
// that option's help. The structs below and the readers' schemas
// (protocol/request_schema.h) are made from these lists and from nothing
// else; a key of field_key names each field, and the form gives it a
// section (form/tab_forms.h checks both). They are macro lists for the
// reason the rates are (quote/price_rates.h): a member and its name come
// from one declaration only through the preprocessor.
//
// TEXT(member, default, option, help): the edit's text, kept as typed.
// FLAG(member, default, option, help, rule): true or false; `rule`, where
// it is no nullptr, gives the value when a reader is not told, from the
// fields read so far.
// NAMED(member, default, names, option, help): a value of the enum that the
// member is named after, written by the names of `names`
// (protocol/named_values.h).
#define FRAMECALC_FRAME_FIELDS(TEXT, FLAG, NAMED)                                            \
    TEXT(WidthText, "300", "width", "Width in mm, as typed")                                 \
    TEXT(HeightText, "200", "height", "Height in mm, as typed")                              \
    TEXT(QuantityText, "1", "quantity", "Number of frames, as typed")                        \
    NAMED(FrameMaterial, Plastic, kFrameMaterialNames, "material",                           \
          "Moulding: Plastic, Silver or Gold")                                               \
    NAMED(FrameBase, Orgalit, kFrameBaseNames, "base", "Backing: None, Orgalit or Plastic4") \
    FLAG(Steklo, false, "steklo", "Protective acrylic sheet", nullptr)

// MountingApplies says whether the mounting enters the quote; the window
// sets it from the visibility of the mounting group, never from the kind.
#define FRAMECALC_POCKET_FIELDS(TEXT, FLAG, NAMED)                                   \
    TEXT(WidthText, "300", "width", "Width in mm, as typed")                         \
    TEXT(HeightText, "200", "height", "Height in mm, as typed")                      \
    TEXT(QuantityText, "1", "quantity", "Number of pockets, as typed")               \
    NAMED(PocketKind, Flat, kPocketKindNames, "kind", "Flat or Deep")                \
    NAMED(PocketMounting, Tape, kPocketMountingNames, "mounting", "Tape or Holders") \
    FLAG(MountingApplies, true, "mounting-applies",                                  \
         "Whether the mounting enters the quote (default: for flat pockets)",        \
         &MountingAppliesByDefault)

#define FRAMECALC_TORN_FIELDS(TEXT, FLAG, NAMED)                                \
    TEXT(FramesText, "5", "frames", "Frames in one system (1 to 50), as typed") \
    TEXT(QuantityText, "1", "quantity", "Number of systems, as typed")          \
    NAMED(TornFormat, A4, kTornFormatNames, "format", "A4, A3 or A2")           \
    NAMED(TornOrientation, Portrait, kTornOrientationNames, "orientation",      \
          "Portrait or Landscape")                                              \
    TEXT(ColourWord, "синяя", "colour", "Colour word of the frames")

// The requests in the order of the tabs: REQUEST(Name, NAME, tab, help) for
// the struct NameRequest of the fields FRAMECALC_NAME_FIELDS, the value of
// "tab" (and the person mode's subcommand) and the subcommand's help.
// QuoteRequest below holds them in the same order, and each has its
// CalcTabWith.
#define FRAMECALC_REQUESTS(REQUEST)                                   \
    REQUEST(Frame, FRAME, "frame", "Quote a picture frame")           \
    REQUEST(Pocket, POCKET, "pocket", "Quote an acrylic wall pocket") \
    REQUEST(Torn, TORN, "torn", "Quote a wall-mounted flip-display system")

#define FRAMECALC_TEXT_MEMBER(member, builtIn, ...) std::string member = builtIn;
#define FRAMECALC_FLAG_MEMBER(member, builtIn, ...) bool member = builtIn;
#define FRAMECALC_NAMED_MEMBER(member, builtIn, ...) \
    framecalc::member member = framecalc::member::builtIn;
#define FRAMECALC_REQUEST_STRUCT(name, NAME, ...)                               \
    struct name##Request {                                                      \
        FRAMECALC_##NAME##_FIELDS(FRAMECALC_TEXT_MEMBER, FRAMECALC_FLAG_MEMBER, \
                                  FRAMECALC_NAMED_MEMBER)                       \
    };

// Each request holds the edits' texts exactly as they stand and the options
// chosen on the tab.
FRAMECALC_REQUESTS(FRAMECALC_REQUEST_STRUCT)

#undef FRAMECALC_TEXT_MEMBER
#undef FRAMECALC_FLAG_MEMBER
#undef FRAMECALC_NAMED_MEMBER
#undef FRAMECALC_REQUEST_STRUCT

// MountingApplies for a request that does not say: as the window shows the
// mounting group, for flat pockets only.
inline bool MountingAppliesByDefault(const PocketRequest& request) {
    return request.PocketKind == PocketKind::Flat;
}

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

// The quote of each request with the arithmetic backend of that name (one
// of kBackendNames, quote/backends.h): one overload a request, which
// CalcWith and Calc choose by the request's type.
QuoteOutcome CalcTabWith(std::string_view backend, const FrameRequest& request,
                         const QuoteContext& context);
QuoteOutcome CalcTabWith(std::string_view backend, const PocketRequest& request,
                         const QuoteContext& context);
QuoteOutcome CalcTabWith(std::string_view backend, const TornRequest& request,
                         const QuoteContext& context);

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
