// The quote engine as a WebAssembly module: the JSON Lines answers, the
// customer's offer (its JSON and printable HTML), the shop settings, the
// e-mail order and the number edits' filter, behind a small C interface
// that web/engine.mjs wraps for the browser and for Node.
//
// Built twice: with FRAMECALC_ENGINE_OFFERS 1 as the full module, with 0
// as the module a page's first price loads, which leaves out the offer's
// code (a quarter of the module) and the settings' JSON writer (a page
// reads its settings, it never writes them) so that a slow phone waits
// for less.
//
// JavaScript makes one Engine per loaded module, which lives as long as the
// module, and passes it to every call. Each engine quotes for its own shop:
// the build's until a page hands it the shop's settings.
// Text travels through the engine's input buffer (UTF-8, or UTF-16 for the
// filter) and comes back in its output buffer; both stay valid until the
// next call on the same engine.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "form/edit_filter.h"
#if !defined(FRAMECALC_ENGINE_OFFERS)
#error "FRAMECALC_ENGINE_OFFERS must be 1 (the full module) or 0 (quotes only)"
#endif
#if FRAMECALC_ENGINE_OFFERS
#include "offer/offer.h"
#include "offer/offer_document.h"
#endif
#include "protocol/jsonl.h"
#include "protocol/shop.h"
#include "protocol/version.h"
#include "quote/numeric.h"
#include "quote/order_address.h"
#include "quote/utf8.h"

namespace {

struct Engine {
    framecalc::ShopFile shop = framecalc::BuiltInShop();
    framecalc::jsonl::LineAnswerer answerer;
    framecalc::jsonl::LineSplitter lines;
    std::string input;
    std::string output;
    std::u16string output16;           // the output for JavaScript's strings
    std::uint32_t fieldUnits[5] = {};  // of each text in output16, by fields
    std::u16string text;               // the filter's text, in and out
    std::string separator;             // of the stream being answered
    bool anyMalformed = false;
#if FRAMECALC_ENGINE_OFFERS
    std::size_t refusedLine = 0;  // of the last refused offer; 0: not a line's fault
#endif
};

// UTF-8 that the engine wrote (always well-formed: the JSON writer replaces
// what is not), appended to `out` as UTF-16. JavaScript makes a string of
// UTF-16 several times faster than it decodes UTF-8 with Cyrillic in it.
// Plain pointers: through the strings' own accessors the loop took twice as
// long in WebAssembly.
void AppendUtf16(std::string_view in, std::u16string& out) {
    const std::size_t before = out.size();
    out.resize(before + in.size());  // never more units than bytes
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* const end = p + in.size();
    char16_t* const begin = out.data();
    char16_t* o = begin + before;
    while (p < end) {
        const framecalc::Utf8Sequence sequence =
            framecalc::DecodeUtf8(p, static_cast<std::size_t>(end - p));
        if (sequence.length == 0) {
            // A byte that is not text, which the engine never leaves: U+FFFD,
            // as the JSON writer writes it.
            *o++ = u'\uFFFD';
            p += 1;
        } else if (sequence.code < 0x10000) {
            *o++ = static_cast<char16_t>(sequence.code);
            p += sequence.length;
        } else {
            const char32_t c = sequence.code - 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (c >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
            p += sequence.length;
        }
    }
    out.resize(static_cast<std::size_t>(o - begin));
}

// Appends `utf8` to the output's UTF-16 as its field `field`, whose length
// JavaScript reads from fieldUnits.
void PutField(Engine* engine, std::size_t field, std::string_view utf8) {
    const std::size_t before = engine->output16.size();
    AppendUtf16(utf8, engine->output16);
    engine->fieldUnits[field] = static_cast<std::uint32_t>(engine->output16.size() - before);
}

#if FRAMECALC_ENGINE_OFFERS
// A refused offer: its message as field 0, its line for framecalc_refused_line.
int RefuseOffer(Engine* engine, const framecalc::offer::OfferRefusal& refusal) {
    engine->refusedLine = refusal.Line;
    PutField(engine, 0, refusal.Message);
    return 1;
}
#endif

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE Engine* framecalc_engine_new() {
    return new Engine;
}

// Room for `bytes` bytes of input; the caller writes them there.
EMSCRIPTEN_KEEPALIVE char* framecalc_input(Engine* engine, std::size_t bytes) {
    engine->input.resize(bytes);
    return engine->input.data();
}

EMSCRIPTEN_KEEPALIVE const char* framecalc_output(Engine* engine) {
    return engine->output.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t framecalc_output_size(Engine* engine) {
    return engine->output.size();
}

// The output as UTF-16; its length in units comes from
// framecalc_output16_size.
EMSCRIPTEN_KEEPALIVE const char16_t* framecalc_output16(Engine* engine) {
    engine->output16.clear();
    AppendUtf16(engine->output, engine->output16);
    return engine->output16.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t framecalc_output16_size(Engine* engine) {
    return engine->output16.size();
}

// The input holds a request line followed by the decimal separator, the
// first `lineBytes` bytes being the line. The output becomes the answer
// line (without a line break). Returns 0 for a quote or a validation
// message, 1 for a malformed request, 2 for a separator that is not one
// character (the output is then empty).
EMSCRIPTEN_KEEPALIVE int framecalc_answer(Engine* engine, std::size_t lineBytes) {
    const std::string_view input(engine->input);
    const std::string_view line = input.substr(0, lineBytes);
    const std::string_view separator = input.substr(lineBytes);
    engine->output.clear();
    if (!framecalc::IsDecimalSeparator(separator)) {
        return 2;
    }
    return engine->answerer.Answer(engine->output, line, {separator, engine->shop.Shop()}) ? 1 : 0;
}

// The same answer as framecalc_answer, for a page that wants an object:
// a quote's five texts, or a validation message, one after another in
// output16, with the length of each in the field table; no JSON to write
// and none to read back. Returns 0 for a quote, 3 for a validation
// message (followed by the keys of the fields its lines are about, each
// ended by a space), and for a malformed request 1 with the error line in the output
// as framecalc_answer gives it (its message may carry the request's own
// bytes, which the JSON writer replaces), 2 for a separator that is not one
// character. Every text of a request that the reader took is well-formed
// UTF-8, so the texts need no replacing.
EMSCRIPTEN_KEEPALIVE int framecalc_answer_fields(Engine* engine, std::size_t lineBytes) {
    const std::string_view input(engine->input);
    const std::string_view separator = input.substr(lineBytes);
    if (!framecalc::IsDecimalSeparator(separator)) {
        return 2;
    }
    const auto parsed = engine->answerer.Parse(input.substr(0, lineBytes));
    if (const auto* error = std::get_if<framecalc::jsonl::ParseError>(&parsed)) {
        engine->output.clear();
        framecalc::jsonl::AppendError(engine->output, error->Message);
        return 1;
    }
    const framecalc::QuoteOutcome outcome = framecalc::Calc(
        std::get<framecalc::QuoteRequest>(parsed), {separator, engine->shop.Shop()});
    engine->output16.clear();
    if (const auto* message = std::get_if<framecalc::ValidationMessage>(&outcome)) {
        PutField(engine, 0, message->Text);
        std::string fields;
        for (const std::string_view field : message->Fields) {
            fields += field;
            fields += ' ';
        }
        PutField(engine, 1, fields);
        return 3;
    }
    const auto& result = std::get<framecalc::QuoteResult>(outcome);
    PutField(engine, 0, result.UnitPriceText);
    PutField(engine, 1, result.BatchPriceText);
    PutField(engine, 2, result.WeightText);
    PutField(engine, 3, result.SummaryLine);
    PutField(engine, 4, result.DescriptionText);
    return 0;
}

#if FRAMECALC_ENGINE_OFFERS
// --- The customer's offer --------------------------------------------------------
// The input holds an offer request's JSON followed by the decimal
// separator, the first `requestBytes` bytes being the request; the day
// and the random value (as two halves: JavaScript passes no 64-bit
// integers to this module) make its number and dates. Each returns 0 for
// a made offer, 1 for a refused one (output16 holding the refusal's
// message, framecalc_refused_line its line), 2 for a separator that is not
// one character. The texts are converted to UTF-16 once, here, as the
// answers' are.
namespace {
enum class OfferDocument { Json, Html };

int MakeOfferDocument(Engine* engine, std::size_t requestBytes, int year, unsigned month,
                      unsigned day, std::uint32_t randomHigh, std::uint32_t randomLow,
                      OfferDocument document) {
    const std::string_view input(engine->input);
    const std::string_view separator = input.substr(requestBytes);
    if (!framecalc::IsDecimalSeparator(separator)) {
        return 2;
    }
    engine->output16.clear();
    auto request = framecalc::offer::ReadOfferRequest(input.substr(0, requestBytes));
    if (const auto* refusal = std::get_if<framecalc::offer::OfferRefusal>(&request)) {
        return RefuseOffer(engine, *refusal);
    }
    const framecalc::offer::OfferMoment moment{{year, month, day},
                                               (std::uint64_t{randomHigh} << 32) | randomLow};
    const auto made = framecalc::offer::MakeOffer(std::get<framecalc::offer::OfferRequest>(request),
                                                  engine->shop, separator, moment);
    if (const auto* refusal = std::get_if<framecalc::offer::OfferRefusal>(&made)) {
        return RefuseOffer(engine, *refusal);
    }
    const auto& offer = std::get<framecalc::offer::Offer>(made);
    if (document == OfferDocument::Json) {
        engine->output.clear();
        framecalc::offer::AppendOfferJson(engine->output, offer, engine->shop);
        PutField(engine, 0, engine->output);
    } else {
        PutField(engine, 0, framecalc::offer::OfferHtml(offer, engine->shop));
        PutField(engine, 1, offer.Number);
    }
    return 0;
}
}  // namespace

// output16 becomes the offer's JSON object (field 0).
EMSCRIPTEN_KEEPALIVE int framecalc_offer(Engine* engine, std::size_t requestBytes, int year,
                                         unsigned month, unsigned day, std::uint32_t randomHigh,
                                         std::uint32_t randomLow) {
    return MakeOfferDocument(engine, requestBytes, year, month, day, randomHigh, randomLow,
                             OfferDocument::Json);
}

// output16 becomes the offer's HTML document (field 0) and its number
// (field 1).
EMSCRIPTEN_KEEPALIVE int framecalc_offer_html(Engine* engine, std::size_t requestBytes, int year,
                                              unsigned month, unsigned day,
                                              std::uint32_t randomHigh, std::uint32_t randomLow) {
    return MakeOfferDocument(engine, requestBytes, year, month, day, randomHigh, randomLow,
                             OfferDocument::Html);
}

// The input holds an offer's JSON as framecalc_offer writes it (the shop's
// service answers an order with the offer it priced); output16 becomes its
// HTML document (field 0) and its number (field 1), made from the offer
// alone: its prices, its shop, not this engine's. Returns 0, or 1 for JSON
// that is no such offer (output16 holding why).
EMSCRIPTEN_KEEPALIVE int framecalc_offer_document(Engine* engine) {
    engine->output16.clear();
    const auto read = framecalc::offer::ReadOfferJson(engine->input);
    if (const auto* refusal = std::get_if<framecalc::offer::OfferRefusal>(&read)) {
        return RefuseOffer(engine, *refusal);
    }
    const auto& made = std::get<framecalc::offer::OfferWithShop>(read);
    PutField(engine, 0, framecalc::offer::OfferHtml(made.Offer, made.Shop));
    PutField(engine, 1, made.Offer.Number);
    return 0;
}

EMSCRIPTEN_KEEPALIVE std::size_t framecalc_refused_line(Engine* engine) {
    return engine->refusedLine;
}
#endif  // FRAMECALC_ENGINE_OFFERS

EMSCRIPTEN_KEEPALIVE const std::uint32_t* framecalc_field_units(Engine* engine) {
    return engine->fieldUnits;
}

EMSCRIPTEN_KEEPALIVE const char16_t* framecalc_fields(Engine* engine) {
    return engine->output16.data();
}

// JSON Lines over a stream: the input holds the decimal separator; then
// each framecalc_feed hands over the next piece of the stream and leaves
// the answers to the lines it completed in the output, and
// framecalc_finish answers a last line without a line break.
EMSCRIPTEN_KEEPALIVE int framecalc_stream_begin(Engine* engine) {
    if (!framecalc::IsDecimalSeparator(engine->input)) {
        return 2;
    }
    engine->lines = framecalc::jsonl::LineSplitter();
    engine->separator = engine->input;
    engine->anyMalformed = false;
    engine->output.clear();
    return 0;
}

namespace {
void AnswerLines(Engine* engine, bool finish) {
    const framecalc::QuoteContext context{engine->separator, engine->shop.Shop()};
    engine->output.clear();
    const auto answer = [&](const framecalc::jsonl::Line& line) {
        engine->anyMalformed =
            engine->answerer.Answer(engine->output, line, context) || engine->anyMalformed;
    };
    if (!finish) {
        engine->lines.Feed(engine->input);
        while (const auto line = engine->lines.Next()) {
            answer(*line);
        }
    } else if (const auto line = engine->lines.Finish()) {
        answer(*line);
    }
}
}  // namespace

EMSCRIPTEN_KEEPALIVE void framecalc_feed(Engine* engine) {
    AnswerLines(engine, false);
}

EMSCRIPTEN_KEEPALIVE void framecalc_finish(Engine* engine) {
    AnswerLines(engine, true);
}

EMSCRIPTEN_KEEPALIVE int framecalc_any_malformed(Engine* engine) {
    return engine->anyMalformed ? 1 : 0;
}

// The input holds a locale's decimal point; the output becomes the
// separator framecalc-quote takes from it.
EMSCRIPTEN_KEEPALIVE void framecalc_separator_from_locale(Engine* engine) {
    engine->output = framecalc::DecimalSeparatorFromLocale(engine->input);
}

EMSCRIPTEN_KEEPALIVE void framecalc_version(Engine* engine) {
    engine->output = FRAMECALC_VERSION;
}

#if FRAMECALC_ENGINE_OFFERS
// The output becomes the JSON object of the settings in effect, with a
// line break.
EMSCRIPTEN_KEEPALIVE void framecalc_settings(Engine* engine) {
    engine->output.clear();
    framecalc::jsonl::AppendSettings(engine->output, engine->shop);
}
#endif

// 1 while any of the shop's contacts is a placeholder (the settings'
// "DemonstrationBuild"), else 0: what a page tells its customers.
EMSCRIPTEN_KEEPALIVE int framecalc_demonstration_build(Engine* engine) {
    return framecalc::IsDemonstration(engine->shop.Shop()) ? 1 : 0;
}

// The input holds settings as framecalc_settings writes them, followed by
// the path they are reported from, the first `textBytes` bytes being the
// settings. Taken whole, they become the shop of every later call and 0 is
// returned; refused, the shop stays as it was, the output becomes the
// fault's text and 1 is returned.
EMSCRIPTEN_KEEPALIVE int framecalc_use_settings(Engine* engine, std::size_t textBytes) {
    const std::string_view input(engine->input);
    auto read =
        framecalc::jsonl::ParseSettings(input.substr(0, textBytes), input.substr(textBytes));
    engine->output.clear();
    if (const auto* fault = std::get_if<framecalc::ShopFileFault>(&read)) {
        engine->output = fault->Text();
        return 1;
    }
    engine->shop = std::get<framecalc::ShopFile>(std::move(read));
    return 0;
}

// The input holds an answer's summary line; the output becomes the mailto
// address of its order to the shop in effect, as the window's "ЗАКАЗАТЬ"
// opens it.
EMSCRIPTEN_KEEPALIVE void framecalc_order_address(Engine* engine) {
    engine->output = framecalc::OrderAddress(engine->input, engine->shop.Shop());
}

// Room for `units` UTF-16 code units of an edit's text.
EMSCRIPTEN_KEEPALIVE char16_t* framecalc_filter_input(Engine* engine, std::size_t units) {
    engine->text.resize(units);
    return engine->text.data();
}

// Filters the text put in by framecalc_filter_input with the caret at
// `caret`, as the window's number edits do; the text is replaced by what
// the edit is left holding, and the caret it is left at is returned.
EMSCRIPTEN_KEEPALIVE int framecalc_filter(Engine* engine, int caret) {
    framecalc::FilteredEdit edit = framecalc::FilterEdit(std::move(engine->text), caret);
    engine->text = std::move(edit.text);
    return edit.caret;
}

EMSCRIPTEN_KEEPALIVE const char16_t* framecalc_filter_text(Engine* engine) {
    return engine->text.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t framecalc_filter_size(Engine* engine) {
    return engine->text.size();
}

}  // extern "C"
