// The offer's documents against their floors, in the same run: the PDF of a
// 20-line offer against cairo and pango writing one A4 page of the same
// strings in the same font at fixed places (fonts embedded as subsets, as
// cairo does); the HTML of the same offer against the same 20 lines through
// POST /quotes' answer, made in-process as the service makes it.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <string>
#include <variant>
#include <vector>

#include "offer/document_texts.h"
#include "offer/offer.h"
#include "offer/offer_document.h"
#include "offer/offer_pdf.h"
#include "protocol/jsonl.h"
#include "protocol/shop.h"
#include "service/handler.h"

namespace {

using namespace framecalc;

// 20 lines of the three tabs, as a customer's basket mixes them.
std::vector<std::string> RequestLines() {
    const std::string kinds[] = {
        R"({"tab":"frame","WidthText":"600","HeightText":"400","QuantityText":"10",)"
        R"("FrameMaterial":"Silver","FrameBase":"Plastic4","Steklo":true})",
        R"({"tab":"pocket","WidthText":"210","HeightText":"297","QuantityText":"14",)"
        R"("PocketKind":"Deep"})",
        R"({"tab":"pocket","PocketMounting":"Holders","QuantityText":"10"})",
        R"({"tab":"frame","WidthText":"300","HeightText":"200","QuantityText":"3"})",
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 20; ++i) {
        lines.push_back(kinds[i % 4]);
    }
    return lines;
}

struct Fixture {
    ShopFile shop = BuiltInShop();
    offer::OfferRequest request;
    std::string quotesBody;

    Fixture() {
        std::string json = R"({"Lines":[)";
        for (const std::string& line : RequestLines()) {
            json += (quotesBody.empty() ? "" : ",") + line;
            quotesBody += line + "\n";
        }
        json += R"(],"Customer":{"Name":"Анна","Phone":"+7 900 000-00-00"}})";
        request = std::get<offer::OfferRequest>(offer::ReadOfferRequest(json));
    }
    offer::Offer Make() const {
        return std::get<offer::Offer>(
            offer::MakeOffer(request, shop, ",", {{2027, 1, 4}, 0x3FFFFFFF}));
    }
};

const Fixture& Data() {
    static const Fixture fixture;
    return fixture;
}

void BM_OfferPdf(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto pdf = offer::OfferPdf(Data().Make(), Data().shop);
        bytes = std::get<std::string>(pdf).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OfferPdf)->Name("offer/pdf");

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The strings the document holds: its title, the shop's and the customer's
// fields, the table's headings and cells, the closing lines.
struct Placed {
    std::string text;
    double size;
};
std::vector<Placed> DocumentStrings(const offer::Offer& offer, const ShopFile& shop) {
    namespace doc = offer::document;
    std::vector<Placed> out{{doc::Title(offer), 14}};
    for (const doc::Field& field : doc::ShopFields(shop)) {
        out.push_back({std::string(field.Label) + " " + field.Text, 9.5});
    }
    for (const doc::Field& field : doc::CustomerFields(offer.Customer)) {
        out.push_back({std::string(field.Label) + " " + field.Text, 9.5});
    }
    for (const doc::ColumnLook& column : doc::kColumns) {
        out.push_back({std::string(column.Heading), 8});
    }
    for (std::size_t i = 0; i < offer.Lines.size(); ++i) {
        for (const doc::ColumnLook& column : doc::kColumns) {
            std::string text = doc::CellText(offer.Lines[i], i + 1, column.Id);
            if (!text.empty()) {
                out.push_back({std::move(text), 8});
            }
        }
    }
    const doc::Closing closing = doc::ClosingLines(offer, shop);
    for (const std::string* text :
         {&closing.Total, &closing.Weight, &closing.Vat, &closing.Validity, &closing.Note}) {
        if (!text->empty()) {
            out.push_back({*text, 9.5});
        }
    }
    return out;
}

// The floor: one A4 page of those strings, each a layout at a fixed place,
// one context and one font description per size, nothing measured.
void BM_PdfFloor(benchmark::State& state) {
    const auto strings = DocumentStrings(Data().Make(), Data().shop);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string pdf;
        cairo_surface_t* surface =
            cairo_pdf_surface_create_for_stream(&Append, &pdf, 595.28, 841.89);
        cairo_t* cr = cairo_create(surface);
        PangoContext* context = pango_cairo_create_context(cr);
        pango_cairo_context_set_resolution(context, 72);
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, "DejaVu Sans");
        double y = 40;
        for (const Placed& placed : strings) {
            PangoLayout* layout = pango_layout_new(context);
            pango_font_description_set_absolute_size(font, placed.size * PANGO_SCALE);
            pango_layout_set_font_description(layout, font);
            pango_layout_set_text(layout, placed.text.data(), static_cast<int>(placed.text.size()));
            cairo_move_to(cr, 42 + (y > 800 ? 250 : 0), y > 800 ? y - 760 : y);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
            y += 4.5;
        }
        pango_font_description_free(font);
        g_object_unref(context);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        bytes = pdf.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["strings"] = static_cast<double>(strings.size());
}
BENCHMARK(BM_PdfFloor)->Name("offer/pdf_floor");

void BM_OfferHtml(benchmark::State& state) {
    for (auto _ : state) {
        const std::string html = offer::OfferHtml(Data().Make(), Data().shop);
        benchmark::DoNotOptimize(html.data());
    }
}
BENCHMARK(BM_OfferHtml)->Name("offer/html");

// POST /quotes' answer to the same 20 lines, as the service makes it.
void BM_QuotesAnswer(benchmark::State& state) {
    jsonl::LineAnswerer answerer;
    const QuoteContext context{",", Data().shop.Shop()};
    for (auto _ : state) {
        std::string out;
        serve::BatchLines lines(Data().quotesBody);
        lines.Append(out, serve::kHeldAnswerBytes, answerer, context);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_QuotesAnswer)->Name("offer/quotes_answer");

}  // namespace

BENCHMARK_MAIN();
