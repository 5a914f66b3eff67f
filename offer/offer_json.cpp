#include "offer/offer_document.h"

#include "protocol/answer_writer.h"
#include "protocol/json_writer.h"
#include "protocol/request_writer.h"

namespace framecalc::offer {

void AppendOfferJson(std::string& out, const Offer& offer, const ShopFile& shop) {
    jsonl::JsonWriter json(out);
    json.Open('{');
    json.String("Number", offer.Number);
    json.String("Date", IsoDate(offer.Date));
    json.String("ValidUntil", IsoDate(offer.ValidUntil));
    json.Objects("Lines", offer.Lines, [&](const OfferLine& line) {
        json.Key("Request");
        jsonl::WriteRequest(json, line.Request);
        jsonl::WriteResultMembers(json, line.Answer);
        json.Int64("Quantity", line.Quantity);
        json.Int64("LineTotal", line.LineTotal);
        json.Hundredths("LineWeight", line.LineWeightHundredths);
    });
    json.Int64("Total", offer.Total);
    json.Hundredths("TotalWeight", offer.TotalWeightHundredths);
    json.String("VatText", offer.VatText);
    json.Key("Shop");
    json.Open('{');
    for (const ShopText& text : kShopTexts) {
        json.String(jsonl::JsonKey::Text(text.jsonKey), shop.*text.member);
    }
    for (const OfferTermText& term : kOfferTermTexts) {
        json.String(jsonl::JsonKey::Text(term.jsonKey), shop.Offer.*term.member);
    }
    json.Close('}');
    json.Key("Customer");
    json.Open('{');
    for (const CustomerField& field : kCustomerFields) {
        json.String(jsonl::JsonKey::Text(field.key), offer.Customer.*field.member);
    }
    json.Close('}');
    json.Close('}');
}

void AppendRefusalJson(std::string& out, const OfferRefusal& refusal) {
    jsonl::JsonWriter json(out);
    json.Open('{');
    json.String("error", refusal.Message);
    if (refusal.Line > 0) {
        json.Int64("Line", static_cast<std::int64_t>(refusal.Line));
    }
    json.Close('}');
}

}  // namespace framecalc::offer
