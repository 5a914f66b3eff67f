// The offer's documents for the scripts that read them as a user's tools
// do (html.parser, qpdf, pdftotext, pdftoppm). Reads an offer on standard
// input and writes one document to standard output:
//
//   framecalc_offer_document html|pdf|facts [--repeat N] < offer.json
//
// offer.json: {"Number", "Date", "ValidUntil" (YYYY-MM-DD), "VatText",
//   "Lines": [request objects as a JSON Lines line has them],
//   "Customer": {...}, "Shop": {"ShopName", ..., "LegalName", ...}}.
// The lines are priced by the engine and the offer is made here by hand
// (Quantity × the per-unit price at it, Quantity × the unit weight), so
// that the documents are checked on their own. "facts" writes what the
// engine said of each line, for the script to expect in the documents.
// --repeat N makes the document N times and writes the mean time to
// standard error (figures for people, not a test).
#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "offer/offer.h"
#include "offer/offer_document.h"
#include "offer/offer_pdf.h"
#include "protocol/request_reader.h"
#include "protocol/shop.h"

namespace {

using namespace framecalc;
using nlohmann::json;

offer::CivilDate ReadDate(const std::string& iso) {
    offer::CivilDate date;
    std::sscanf(iso.c_str(), "%d-%u-%u", &date.Year, &date.Month, &date.Day);
    return date;
}

// "0,17" or "12.5": hundredths of the unit.
std::int64_t Hundredths(std::string text) {
    const auto comma = text.find_first_of(",.");
    std::string fraction = comma == std::string::npos ? "" : text.substr(comma + 1);
    text = text.substr(0, comma);
    fraction = (fraction + "00").substr(0, 2);
    return std::stoll(text) * 100 + std::stoll(fraction);
}

std::string Quantity(const QuoteRequest& request) {
    return std::visit([](const auto& r) { return r.QuantityText; }, request);
}

int Fail(const std::string& message) {
    std::cerr << "framecalc_offer_document: " << message << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        return Fail("usage: framecalc_offer_document html|pdf|facts [--repeat N] < offer.json");
    }
    const std::string format = argv[1];
    const int repeat = argc == 4 ? std::stoi(argv[3]) : 0;
    const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
    const json fixture = json::parse(input);

    ShopFile shop = BuiltInShop();
    const json shopJson = fixture.value("Shop", json::object());
    for (const ShopText& text : kShopTexts) {
        if (shopJson.contains(text.jsonKey)) {
            shop.*text.member = shopJson.at(text.jsonKey).get<std::string>();
        }
    }
    for (const OfferTermText& text : kOfferTermTexts) {
        if (shopJson.contains(text.jsonKey)) {
            shop.Offer.*text.member = shopJson.at(text.jsonKey).get<std::string>();
        }
    }

    offer::Offer offer;
    offer.Number = fixture.at("Number").get<std::string>();
    offer.Date = ReadDate(fixture.at("Date").get<std::string>());
    offer.ValidUntil = ReadDate(fixture.at("ValidUntil").get<std::string>());
    offer.VatText = fixture.at("VatText").get<std::string>();
    const json customer = fixture.value("Customer", json::object());
    for (const offer::CustomerField& text : offer::kCustomerFields) {
        if (customer.contains(text.key)) {
            offer.Customer.*text.member = customer.at(text.key).get<std::string>();
        }
    }
    jsonl::RequestReader reader;
    const QuoteContext context{",", shop.Shop()};
    json facts = json::array();
    for (const json& line : fixture.at("Lines")) {
        auto request = reader.Read(line.dump());
        if (const auto* error = std::get_if<jsonl::ParseError>(&request)) {
            return Fail("line " + line.dump() + ": " + error->Message);
        }
        const QuoteRequest& quoteRequest = std::get<QuoteRequest>(request);
        const QuoteOutcome outcome = Calc(quoteRequest, context);
        if (const auto* message = std::get_if<ValidationMessage>(&outcome)) {
            return Fail("line " + line.dump() + ": " + message->Text);
        }
        offer::OfferLine offerLine;
        offerLine.Request = quoteRequest;
        offerLine.Answer = std::get<QuoteResult>(outcome);
        offerLine.Quantity = std::stoll(Quantity(quoteRequest));
        const std::int64_t unitPrice = std::stoll(offerLine.Answer.BatchPriceText);
        offerLine.LineTotal = offerLine.Quantity * unitPrice;
        offerLine.LineWeightHundredths =
            offerLine.Quantity * Hundredths(offerLine.Answer.WeightText);
        offer.Total += offerLine.LineTotal;
        offer.TotalWeightHundredths += offerLine.LineWeightHundredths;
        facts.push_back({{"SummaryLine", offerLine.Answer.SummaryLine},
                         {"Quantity", offerLine.Quantity},
                         {"UnitPrice", unitPrice},
                         {"LineTotal", offerLine.LineTotal},
                         {"LineWeightHundredths", offerLine.LineWeightHundredths}});
        offer.Lines.push_back(std::move(offerLine));
    }

    auto make = [&]() -> std::variant<std::string, offer::PdfFault> {
        if (format == "html") {
            return offer::OfferHtml(offer, shop);
        }
        if (format == "pdf") {
            return offer::OfferPdf(offer, shop);
        }
        return json{{"Lines", facts},
                    {"Total", offer.Total},
                    {"TotalWeightHundredths", offer.TotalWeightHundredths}}
            .dump();
    };
    if (format != "html" && format != "pdf" && format != "facts") {
        return Fail("unknown format " + format);
    }
    if (repeat > 0) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t size = 0;
        for (int i = 0; i < repeat; ++i) {
            const auto document = make();
            size = std::holds_alternative<std::string>(document)
                       ? std::get<std::string>(document).size()
                       : 0;
        }
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        std::cerr << format << " lines=" << offer.Lines.size() << " bytes=" << size
                  << " ms=" << took.count() / repeat << "\n";
        return 0;
    }
    const auto document = make();
    if (const auto* fault = std::get_if<offer::PdfFault>(&document)) {
        return Fail(fault->Message);
    }
    std::cout << std::get<std::string>(document);
    return std::cout.flush() ? 0 : 2;
}
