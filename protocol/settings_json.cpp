/*
 * Writes a shop's settings as one line of JSON and reads such JSON back into a ShopFile.
 * AppendSettings writes the shop's texts, the prices by role, the offer's terms and, depending on
 * the kind of view asked for, the file's path and the orders' terms. ParseSettings reads the
 * texts, prices and offer back, stopping at the first fault, which names its key by a dotted path
 * such as "Offer.Vat". Top-level keys it does not look for are passed over, while unknown keys
 * inside "Offer" are refused.
 */
#include "protocol/settings_json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <simdjson.h>

#include "protocol/json_writer.h"

namespace framecalc::jsonl {

void AppendSettings(std::string& out, const ShopFile& shop, SettingsFile file) {
    JsonWriter json(out);
    json.Open('{');
    for (const ShopText& text : kShopTexts) {
        json.String(JsonKey::Text(text.jsonKey), shop.*text.member);
    }
    // Placeholder contacts must be recognisable before a build is handed out.
    json.Bool("DemonstrationBuild", IsDemonstration(shop.Shop()));
    // Only the Named form has the "File" key, null when the settings came from no file;
    // "ContactsFrom" below tells the two cases apart in both forms.
    if (file == SettingsFile::Named) {
        if (shop.Path.empty()) {
            json.Null("File");
        } else {
            json.String("File", shop.Path);
        }
    }
    json.String("ContactsFrom", shop.Path.empty() ? "default" : "file");
    json.Key("Prices");
    json.Open('{');
    for (const std::string_view role : PriceList::Roles()) {
        json.Key(JsonKey::Text(role));
        json.Open('{');
        json.String("Text", *shop.Prices.Text(role));
        // ParseSettings reads this mark back: a role marked "file" is taken as a change even when
        // its text equals the built-in rate.
        json.String("From", shop.Prices.IsBuiltIn(role) ? "default" : "file");
        json.Close('}');
    }
    json.Close('}');
    // A page's module makes its offers with these terms.
    json.Key("Offer");
    json.Open('{');
    json.Int("ValidDays", shop.Offer.ValidDays);
    // An empty VatPercent is written as kNoVat, and ReadOfferTerms turns that word back into the
    // empty text.
    json.String("Vat", shop.Offer.VatPercent.empty() ? kNoVat : shop.Offer.VatPercent);
    for (const OfferTermText& term : kOfferTermTexts) {
        json.String(JsonKey::Text(term.jsonKey), shop.Offer.*term.member);
    }
    json.Close('}');
    // A page needs only where to post; the rest is the service's own.
    if (shop.Orders && !shop.Orders->Url.empty()) {
        json.String("OrdersUrl", shop.Orders->Url);
    }
    if (shop.Orders && file == SettingsFile::Named) {
        // The administrator's view: every term but the password, which is
        // read only by the service at its start (the file's path is shown).
        json.Key("Orders");
        json.Open('{');
        for (const OrdersTermText& term : kOrdersTermTexts) {
            json.String(JsonKey::Text(term.jsonKey), (*shop.Orders).*term.member);
        }
        for (const OrdersTermNumber& term : kOrdersTermNumbers) {
            json.Int(JsonKey::Text(term.jsonKey), (*shop.Orders).*term.member);
        }
        json.Close('}');
    }
    json.Close('}');
    out += '\n';
}

namespace {

// The value of `key` in an object; of the last one where a key repeats, as
// for every repeated key that the engine reads.
std::optional<simdjson::dom::element> LastMember(simdjson::dom::object object,
                                                 std::string_view key) {
    // The search runs to the end instead of stopping at the first match, since a later member of
    // the same key replaces an earlier one.
    std::optional<simdjson::dom::element> found;
    for (const simdjson::dom::key_value_pair field : object) {
        if (field.key == key) {
            found = field.value;
        }
    }
    return found;
}

// A missing key and a value that is not a string both come back as nothing, so a caller that must
// tell them apart asks LastMember first. The view lasts as long as the parser's document.
std::optional<std::string_view> StringMember(simdjson::dom::object object, std::string_view key) {
    const auto value = LastMember(object, key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get_string().value_unsafe();
}

// The offer's terms as AppendSettings writes them; every key optional (a
// key left out keeps its default), none unknown.
std::optional<ShopFileFault> ReadOfferTerms(simdjson::dom::element value, OfferTerms& terms,
                                            std::string_view path) {
    // The 0 stands in the place of a line number, as JSON faults are located by key and not by
    // line.
    const auto fault = [&](std::string key, std::string message) {
        return ShopFileFault{std::string(path), 0, "Offer." + key, std::move(message)};
    };
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) {
        return ShopFileFault{std::string(path), 0, "Offer",
                             "must be an object of the offer's terms"};
    }
    // Every occurrence of a key is checked and stored in turn, so the last of a repeated key wins,
    // but a bad earlier one is still refused.
    for (const simdjson::dom::key_value_pair field : object) {
        const std::string key(field.key);
        if (key == "ValidDays") {
            std::int64_t days = 0;
            // get_int64 fails on a text, on a fraction and on 30.0 as well, and the range is
            // checked on 64 bits, so the narrowing to int below cannot change the value.
            if (field.value.get_int64().get(days) != simdjson::SUCCESS || days < kMinValidDays ||
                days > kMaxValidDays) {
                return fault(key, "must be a whole number of days from " +
                                      std::to_string(kMinValidDays) + " to " +
                                      std::to_string(kMaxValidDays));
            }
            terms.ValidDays = static_cast<int>(days);
            continue;
        }
        std::string_view text;
        // Every term but "ValidDays" is a text, so the type is checked once here, before the key
        // is known to be a term at all.
        if (field.value.get_string().get(text) != simdjson::SUCCESS) {
            return fault(key, "must be a text");
        }
        if (key == "Vat") {
            // Compared before the rate check, because the word for no VAT is not a rate.
            if (text == kNoVat) {
                terms.VatPercent.clear();
                continue;
            }
            if (auto refused = VatRateFault(text)) {
                return fault(key, *std::move(refused));
            }
            terms.VatPercent = std::string(text);
            continue;
        }
        const OfferTermText* term = nullptr;
        for (const OfferTermText& known : kOfferTermTexts) {
            // Keeps the earlier match when the current entry is not the key; `term` stays null
            // when no entry is.
            term = known.jsonKey == key ? &known : term;
        }
        if (term == nullptr) {
            return fault(key, "is not one of the offer's terms");
        }
        // An empty text skips the check and is stored as it is, so a term can be emptied, unlike
        // the shop's own texts, which must not be empty.
        if (!text.empty() && term->check != nullptr) {
            if (auto refused = term->check(text)) {
                return fault(key, *std::move(refused));
            }
        }
        terms.*term->member = std::string(text);
    }
    return std::nullopt;
}

}  // namespace

std::variant<ShopFile, ShopFileFault> ParseSettings(std::string_view text, std::string_view path) {
    const auto fault = [&](std::string key, std::string message) {
        return ShopFileFault{std::string(path), 0, std::move(key), std::move(message)};
    };
    // An editor may have saved the file with a byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    // The keys and texts read below are views into this parser's buffers, so it must live until
    // the end of the function; what goes into `shop` from them is copied into strings.
    simdjson::dom::parser json;
    simdjson::dom::element document;
    simdjson::dom::object settings;
    // Called without a flag, parse makes its own padded copy when it needs one, so `text` needs no
    // room after its end.
    if (json.parse(text.data(), text.size()).get(document) != simdjson::SUCCESS ||
        document.get_object().get(settings) != simdjson::SUCCESS) {
        return fault({}, "is not a JSON object of settings");
    }
    ShopFile shop;
    for (const ShopText& text : kShopTexts) {
        // Only an absent optional key takes the built-in text. One that is present but null, empty
        // or of another type falls through to the fault below.
        if (text.optional && !LastMember(settings, text.jsonKey)) {
            shop.*text.member = BuiltInShop().*text.member;
            continue;
        }
        const auto value = StringMember(settings, text.jsonKey);
        if (!value || value->empty()) {
            return fault(std::string(text.jsonKey), "must be a text, not empty");
        }
        shop.*text.member = std::string(*value);
    }
    // Holds only the rates that differ from the built-in list or came from a file; with no
    // "Prices" key it stays empty and the list is made without changes.
    std::vector<RateText> changes;
    if (const auto prices = LastMember(settings, "Prices")) {
        simdjson::dom::object rates;
        if (prices->get_object().get(rates) != simdjson::SUCCESS) {
            return fault("Prices", "must be an object of rates by role");
        }
        // By role in byte order, a repeated role counting once with its last
        // rate: which fault is named first does not hang on the file's order.
        std::map<std::string_view, simdjson::dom::element> byRole;
        for (const simdjson::dom::key_value_pair field : rates) {
            byRole.insert_or_assign(field.key, field.value);
        }
        for (const auto& [role, rate] : byRole) {
            const std::string key = "Prices." + std::string(role);
            simdjson::dom::object fields;
            std::optional<std::string_view> rateText;
            if (rate.get_object().get(fields) == simdjson::SUCCESS) {
                rateText = StringMember(fields, "Text");
            }
            // Also reached when the rate is not an object at all, such as a bare number, since
            // `fields` is then never read.
            if (!rateText) {
                return fault(key, "must be {\"Text\": a decimal in quotes}");
            }
            const std::string* builtIn = PriceList::BuiltIn().Text(role);
            const bool fromFile = StringMember(fields, "From") == "file";
            // With a built-in text of "1.50", a "1.50" not marked "file" is left out, while "1.5"
            // is a change, as the texts are compared and not their values. An unknown role is
            // passed on as well, so that WithChanges gets to see it instead of it being dropped
            // here.
            if (builtIn == nullptr || fromFile || *builtIn != *rateText) {
                changes.push_back({role, *rateText});
            }
        }
    }
    auto list = PriceList::WithChanges(changes);
    // The rates themselves are judged by WithChanges; its fault is given the same "Prices." path
    // as those found above.
    if (const auto* refused = std::get_if<RateFault>(&list)) {
        return fault("Prices." + refused->role, refused->Message());
    }
    shop.Prices = std::get<PriceList>(std::move(list));
    // Settings written before offers existed keep the default terms.
    if (const auto offer = LastMember(settings, "Offer")) {
        // The terms are written straight into shop.Offer, so keys not given keep their defaults;
        // after a fault the half-filled shop is dropped with the return.
        if (auto refused = ReadOfferTerms(*offer, shop.Offer, path)) {
            return *std::move(refused);
        }
    }
    shop.Path = std::string(path);
    return shop;
}

}  // namespace framecalc::jsonl
