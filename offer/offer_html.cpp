/*
 * Builds the printable offer in one string, appended in the order it is read: head and styles,
 * shop, customer, table of lines, totals, note. OfferHtml takes wording, columns and formatted
 * values from the document:: helpers and adds the markup; it prices nothing. Texts of the shop,
 * the customer and the cells go through AppendEscaped, while tags, styles and drawings are
 * appended as they are. Nothing is kept between calls: the helpers write to the string they are
 * handed, so the order of calls is the order of the document.
 */
#include <array>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "offer/document_texts.h"
#include "offer/drawing.h"
#include "offer/offer_document.h"

namespace framecalc::offer {

namespace {

// What stands for each character in the document; empty for the
// character itself.
constexpr auto kEntities = [] {
    // One entry for every value of a byte, so a lookup needs no range check. Bytes from 0x80 up
    // stay empty, which lets the UTF-8 bytes of Cyrillic text through unchanged.
    std::array<std::string_view, 0x100> entities{};
    entities['&'] = "&amp;";
    entities['<'] = "&lt;";
    entities['>'] = "&gt;";
    entities['"'] = "&quot;";
    entities['\''] = "&#39;";
    return entities;
}();

// Every text of the shop's settings and of the customer goes in as text:
// escaped for both an element's content and a quoted attribute. Copied in
// runs between the characters replaced.
void AppendEscaped(std::string& out, std::string_view text) {
    document::ShowablePieces(text, [&out](std::string_view piece) {
        // Offsets within this piece, so they start again at 0 on each call. For "A&B" the loop
        // stops at 1, appends "A" and "&amp;" and sets run to 2; the append after the loop adds
        // "B".
        std::size_t run = 0;
        for (std::size_t at = 0; at < piece.size(); ++at) {
            // The cast matters where char is signed: a byte of a Cyrillic letter would be negative
            // and index outside the table.
            const std::string_view entity = kEntities[static_cast<unsigned char>(piece[at])];
            if (!entity.empty()) {
                out.append(piece.substr(run, at - run));
                out += entity;
                run = at + 1;
            }
        }
        // The rest after the last replaced character, or the whole piece if none was. When the
        // last character was replaced, run equals the size, which substr accepts and answers with
        // an empty view.
        out.append(piece.substr(run));
    });
}

// A4 on paper (the table's rows kept whole, its head repeated on each
// page), a card per line on a narrow screen. System fonts only: nothing is
// fetched.
constexpr std::string_view kStyle = R"(
:root { color-scheme: light; }
* { box-sizing: border-box; }
body { margin: 0; background: #e9e9e9; color: #111;
  font: 10pt/1.35 "DejaVu Sans", "Segoe UI", Roboto, Arial, sans-serif; }
.sheet { background: #fff; max-width: 210mm; margin: 8mm auto; padding: 14mm 13mm; }
header.shop { display: flex; flex-wrap: wrap; justify-content: space-between; gap: 2mm 8mm;
  border-bottom: 0.6mm solid #1f3a5f; padding-bottom: 3mm; }
.shop-name { font-size: 15pt; font-weight: bold; color: #1f3a5f; margin: 0; }
.shop p, .customer p { margin: 0.4mm 0; }
.shop-details { text-align: right; font-size: 9pt; }
.demo { color: #a00000; font-weight: bold; margin: 2mm 0 0; }
h1 { font-size: 14pt; margin: 6mm 0 4mm; }
.customer { margin: 0 0 5mm; font-size: 9.5pt; }
.customer h2 { font-size: 10pt; margin: 0 0 1mm; }
.label { color: #555; }
.shop p, .customer p { white-space: pre-line; overflow-wrap: anywhere; }
.lines { overflow-x: auto; }
table { width: 100%; border-collapse: collapse; font-size: 9pt; }
thead { display: table-header-group; }
th { background: #1f3a5f; color: #fff; font-weight: bold; text-align: left; }
th, td { border: 0.25mm solid #9aa5b1; padding: 1.5mm 1.8mm; vertical-align: top; }
tr { break-inside: avoid; page-break-inside: avoid; }
tbody tr:nth-child(even) td { background: #f3f5f8; }
.num { text-align: right; white-space: nowrap; }
.drawing { width: 40mm; text-align: center; }
.drawing svg { max-width: 100%; height: auto; }
.totals { margin: 4mm 0 0 auto; width: max-content; max-width: 100%; text-align: right; }
.totals p { margin: 0.8mm 0; }
.totals .total { font-size: 12pt; font-weight: bold; }
.validity { font-weight: bold; }
.note { margin-top: 5mm; white-space: pre-line; }
@page { size: A4; margin: 12mm 12mm 15mm; }
@media print {
  body { background: #fff; }
  .sheet { margin: 0; padding: 0; max-width: none; }
  h1 { font-size: 12pt; }
  a { color: inherit; text-decoration: none; }
  th { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  tbody tr:nth-child(even) td { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  .totals { break-inside: avoid; page-break-inside: avoid; }
}
@media screen and (max-width: 40em) {
  .sheet { margin: 0; padding: 4mm; }
  .shop-details { text-align: left; }
  table, tbody, tr, td { display: block; width: 100%; }
  thead { display: none; }
  tr { border: 0.25mm solid #9aa5b1; margin: 0 0 3mm; }
  td { border: 0; padding: 1mm 2mm; }
  td[data-label]::before { content: attr(data-label) ": "; color: #555; }
  .num { text-align: left; white-space: normal; }
  .drawing { width: auto; text-align: left; }
  .totals { width: auto; text-align: left; }
}
)";

// Writes one paragraph; an empty Label drops the span with its colon, an empty Link leaves plain
// text instead of an anchor. Line breaks inside the text show only because the styles set pre-line
// for paragraphs under .shop and .customer, so a field placed elsewhere would lose them.
void AppendField(std::string& out, const document::Field& field) {
    out += "<p>";
    if (!field.Label.empty()) {
        out += "<span class=\"label\">";
        AppendEscaped(out, field.Label);
        out += ":</span> ";
    }
    if (!field.Link.empty()) {
        out += "<a href=\"";
        AppendEscaped(out, field.Link);
        out += "\">";
        AppendEscaped(out, field.Text);
        out += "</a>";
    } else {
        AppendEscaped(out, field.Text);
    }
    out += "</p>\n";
}

// The drawings as wide on paper as the PDF's (a column of 104 pt): their
// sizes stay legible.
constexpr double kDrawingWidthMm = 36;

}  // namespace

std::string OfferHtml(const Offer& offer, const ShopFile& shop) {
    using document::Column;
    const std::string title = document::Title(offer);
    std::string out;
    // An estimate that spares repeated reallocation, not a limit: 10 lines reserve 8192 + 61440 =
    // 69632 bytes, and a longer document still grows.
    out.reserve(8192 + offer.Lines.size() * 6144);
    out += "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<meta name=\"generator\" content=\"framecalc\">\n<title>";
    AppendEscaped(out, title);
    out += "</title>\n<style>";
    // Not escaped on purpose: browsers do not decode entities inside a style element, so an
    // escaped quote or ">" would break the rules.
    out += kStyle;
    // The page numbers where the browser prints margin boxes (Chromium).
    out += "@page { @bottom-right { content: \"";
    // This text and kPageOf land inside quoted CSS strings without escaping, so neither may hold a
    // double quote, a backslash or a line break.
    out += document::kPageBefore;
    out += "\" counter(page) \"";
    out += document::kPageOf;
    out += "\" counter(pages); font: 7.5pt \"DejaVu Sans\", Arial, sans-serif; color: #555; } }\n";
    out += "</style>\n</head>\n<body>\n<main class=\"sheet\">\n";

    out += "<header class=\"shop\">\n<div>\n<p class=\"shop-name\">";
    AppendEscaped(out, shop.ShopName);
    out += "</p>\n";
    if (IsDemonstration(shop.Shop())) {
        out += "<p class=\"demo\">";
        AppendEscaped(out, document::kDemonstrationMark);
        out += "</p>\n";
    }
    out += "</div>\n<div class=\"shop-details\">\n";
    for (const document::Field& field : document::ShopFields(shop)) {
        AppendField(out, field);
    }
    out += "</div>\n</header>\n<h1>";
    AppendEscaped(out, title);
    out += "</h1>\n";

    const auto customer = document::CustomerFields(offer.Customer);
    // With no fields to show, the whole section goes, so that no heading stands alone.
    if (!customer.empty()) {
        out += "<section class=\"customer\">\n<h2>";
        AppendEscaped(out, document::kCustomerHeading);
        out += "</h2>\n";
        for (const document::Field& field : customer) {
            AppendField(out, field);
        }
        out += "</section>\n";
    }

    out += "<div class=\"lines\">\n<table>\n<thead>\n<tr>";
    // Head and rows both walk kColumns in order, which keeps each heading above its own cells.
    for (const auto& column : document::kColumns) {
        out += column.Numeric ? "<th class=\"num\">" : "<th>";
        AppendEscaped(out, column.Heading);
        out += "</th>";
    }
    out += "</tr>\n</thead>\n<tbody>\n";
    // Each column's cell opened as every row opens it, written once.
    std::array<std::string, std::size(document::kColumns)> cellOpenings;
    // Indexed as kColumns is. The headings are escaped here once instead of in every row, of which
    // there may be a thousand.
    for (std::size_t c = 0; c < cellOpenings.size(); ++c) {
        const auto& column = document::kColumns[c];
        std::string& opening = cellOpenings[c];
        if (column.Id == Column::Drawing) {
            opening = "<td class=\"drawing\">";
            // This opening is already complete with its ">", and a drawing gets no label.
            continue;
        }
        // Left without ">" so that the label attribute can still be added; the bracket follows
        // below for both cases.
        opening = column.Numeric ? "<td class=\"num\"" : "<td";
        // The phone's card names each value; the number and the
        // description need no name.
        if (column.Id != Column::Index && column.Id != Column::Description) {
            // Read by the td[data-label]::before rule of the narrow layout, where the table's head
            // is hidden and the cell must name itself.
            opening += " data-label=\"";
            AppendEscaped(opening, column.Heading);
            opening += "\"";
        }
        opening += ">";
    }
    for (std::size_t i = 0; i < offer.Lines.size(); ++i) {
        const OfferLine& line = offer.Lines[i];
        out += "<tr>";
        for (std::size_t c = 0; c < cellOpenings.size(); ++c) {
            out += cellOpenings[c];
            if (document::kColumns[c].Id == Column::Drawing) {
                // The drawing is markup, so it must not go through AppendEscaped, which would show
                // its tags as text. It is made from the line's request, not from its answer.
                AppendDrawingSvg(out, DrawRequest(line.Request), kDrawingWidthMm);
            } else {
                // Rows count from 1, as OfferRefusal::Line does.
                AppendEscaped(out, document::CellText(line, i + 1, document::kColumns[c].Id));
            }
            out += "</td>";
        }
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n</div>\n";

    const document::Closing closing = document::ClosingLines(offer, shop);
    out += "<section class=\"totals\">\n";
    // A paragraph's class and its text, in printed order. The pointers refer to strings inside
    // closing, which must therefore outlive the loop.
    const std::pair<const char*, const std::string*> totals[] = {
        {"total", &closing.Total},
        {"", &closing.Weight},
        {"", &closing.Vat},
        {"validity", &closing.Validity},
    };
    for (const auto& [style, text] : totals) {
        // An empty class name begins with the terminating zero and gives a bare paragraph; "total"
        // gives <p class="total">. Both branches are std::string so that the conditional has one
        // type.
        out += *style != 0 ? std::string("<p class=\"") + style + "\">" : std::string("<p>");
        AppendEscaped(out, *text);
        out += "</p>\n";
    }
    out += "</section>\n";
    // An empty note leaves no paragraph, and so no blank margin under the totals.
    if (!closing.Note.empty()) {
        out += "<p class=\"note\">";
        AppendEscaped(out, closing.Note);
        out += "</p>\n";
    }
    out += "</main>\n</body>\n</html>\n";
    return out;
}

}  // namespace framecalc::offer
