#include "service/handler.h"

#include <simdjson.h>
#include <algorithm>
#include <array>
#include <boost/asio/ip/address.hpp>
#include <boost/url/pct_string_view.hpp>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

#include "offer/offer_document.h"
#include "offer/offer_pdf.h"
#include "protocol/json_writer.h"
#include "quote/numeric.h"
#include "service/compression.h"
#include "service/header_lists.h"

namespace framecalc::serve {

// The orders taken of each client address in the last kClientWindow,
// its clients most recently seen first; kMaxClientStamps in all at most.
class ClientLimit {
  public:
    using Clock = std::chrono::steady_clock;

    // Counts one order of `client` at `now` when fewer than `most` are in
    // the window; else nothing is counted and the wait until one leaves it
    // is returned.
    std::optional<std::chrono::seconds> Take(const std::string& client, int most,
                                             Clock::time_point now) {
        const std::lock_guard lock(mutex_);
        auto found = byAddress_.find(client);
        if (found == byAddress_.end()) {
            clients_.push_front({client, {}});
            found = byAddress_.emplace(clients_.front().address, clients_.begin()).first;
        } else {
            clients_.splice(clients_.begin(), clients_, found->second);
        }
        std::deque<Clock::time_point>& stamps = found->second->stamps;
        while (!stamps.empty() && stamps.front() <= now - kClientWindow) {
            stamps.pop_front();
            --stamps_;
        }
        if (stamps.size() >= static_cast<std::size_t>(most)) {
            const auto wait =
                std::chrono::ceil<std::chrono::seconds>(stamps.front() + kClientWindow - now);
            return std::max(wait, std::chrono::seconds{1});
        }
        stamps.push_back(now);
        ++stamps_;
        while (stamps_ > kMaxClientStamps && clients_.size() > 1) {
            Forget(std::prev(clients_.end()));
        }
        return std::nullopt;
    }

    // Takes back the last order counted for `client`: it was not taken.
    void GiveBack(const std::string& client) {
        const std::lock_guard lock(mutex_);
        const auto found = byAddress_.find(client);
        if (found == byAddress_.end() || found->second->stamps.empty()) {
            return;
        }
        found->second->stamps.pop_back();
        --stamps_;
        if (found->second->stamps.empty()) {
            Forget(found->second);
        }
    }

  private:
    struct Client {
        std::string address;
        std::deque<Clock::time_point> stamps;
    };

    void Forget(std::list<Client>::iterator client) {
        stamps_ -= client->stamps.size();
        byAddress_.erase(client->address);
        clients_.erase(client);
    }

    std::mutex mutex_;
    std::list<Client> clients_;
    // Keys view the addresses in clients_, whose nodes stay where they are.
    std::unordered_map<std::string_view, std::list<Client>::iterator> byAddress_;
    std::size_t stamps_ = 0;
};

// The generated settings.json of the shops in effect, as they are and in
// each coding of kCodings, each form with its tag: made once per shop (a
// reload), not per request, since brotli at its best ratio takes
// milliseconds. Keyed by the shop object, held weakly: a shop replaced
// drops out once no request holds it. The one before stays beside the one
// in effect, so that requests still under way with it at a reload do not
// make either anew.
class SettingsForms {
  public:
    struct Form {
        std::shared_ptr<const std::string> bytes;
        std::string etag;
    };
    struct Forms {
        Form identity;
        std::array<std::optional<Form>, kCodings.size()> coded;  // none: not compressed
    };

    std::shared_ptr<const Forms> Of(const std::shared_ptr<const ShopFile>& shop) {
        // Under the lock while made: requests for the same new shop wait
        // for one making rather than each make it.
        const std::lock_guard lock(mutex_);
        std::erase_if(made_, [](const Entry& entry) { return entry.shop.expired(); });
        for (auto entry = made_.begin(); entry != made_.end(); ++entry) {
            if (!entry->shop.owner_before(shop) && !shop.owner_before(entry->shop)) {
                std::rotate(made_.begin(), entry, entry + 1);
                return made_.front().forms;
            }
        }
        auto forms = std::make_shared<Forms>();
        std::string plain;
        jsonl::AppendSettings(plain, *shop, jsonl::SettingsFile::LeftOut);
        for (std::size_t i = 0; i < kCodings.size(); ++i) {
            if (auto coded = Compressed(plain, kCodings[i].name)) {
                // Its own tag, never the one of the bytes as they are.
                std::string etag = TagOf(*coded);
                etag.insert(etag.size() - 1, "-" + std::string(kCodings[i].name));
                forms->coded[i] =
                    Form{std::make_shared<const std::string>(std::move(*coded)), std::move(etag)};
            }
        }
        forms->identity.etag = TagOf(plain);
        forms->identity.bytes = std::make_shared<const std::string>(std::move(plain));
        made_.insert(made_.begin(), Entry{shop, forms});
        if (made_.size() > kKept) {
            made_.pop_back();
        }
        return forms;
    }

  private:
    static constexpr std::size_t kKept = 2;
    struct Entry {
        std::weak_ptr<const ShopFile> shop;
        std::shared_ptr<const Forms> forms;
    };
    std::mutex mutex_;
    std::vector<Entry> made_;  // the shop used last first
};

namespace {

constexpr std::string_view kNoSuchPath =
    "no such path (POST /quote, POST /quotes, POST /offer, GET /settings, GET /health)";

// The decimal separator a request asks for with ?decimal-separator=X
// (percent-encoded as in a form), or `fallback`. Returns an error message
// for a query it cannot take. The pairs are cut here rather than by
// Boost.URL's query grammar, which refuses bytes that clients send and
// that the error messages name; each value is decoded by Boost.URL.
std::optional<std::string> ReadSeparator(std::string_view query, const std::string& fallback,
                                         std::string& separator) {
    separator = fallback;
    bool given = false;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) {
            continue;
        }
        const std::size_t eq = pair.find('=');
        const std::string_view key = pair.substr(0, eq);
        if (key != "decimal-separator") {
            std::string message = "unknown query parameter \"";
            AppendPrintable(message, key);
            return message + "\" (only decimal-separator)";
        }
        if (given) {
            // Which of two would be meant is anyone's guess.
            return std::string("decimal-separator given more than once");
        }
        given = true;
        const auto encoded = boost::urls::make_pct_string_view(
            eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
        if (!encoded) {
            return std::string("broken percent escape in decimal-separator");
        }
        boost::urls::encoding_opts form;
        form.space_as_plus = true;
        std::string value = encoded->decode(form);
        if (!IsDecimalSeparator(value)) {
            return "decimal-separator must be " + std::string(kDecimalSeparatorRule);
        }
        separator = std::move(value);
    }
    return std::nullopt;
}

// The offer's document an Accept header takes most, by the weight of the
// most specific range naming each (JSON where they are equal, and where
// there is no header); nothing where it takes none of them.
std::optional<Route::Document> ChooseDocument(std::string_view accept) {
    struct Type {
        Route::Document document;
        std::string_view type, subtype;
    };
    static constexpr std::array<Type, 3> kTypes = {{
        {Route::Document::Json, "application", "json"},
        {Route::Document::Html, "text", "html"},
        {Route::Document::Pdf, "application", "pdf"},
    }};
    if (Trimmed(accept).empty()) {
        return Route::Document::Json;
    }
    // Per type: how specific its best range is (0 none, 1 */*, 2 type/*,
    // 3 exact) and that range's weight.
    std::array<int, 3> specific{};
    std::array<int, 3> weights{};
    ForEachWeighed(accept, [&](std::string_view media, int weight) {
        const std::size_t slash = media.find('/');
        if (slash == std::string_view::npos) {
            return;
        }
        const std::string_view type = Trimmed(media.substr(0, slash));
        const std::string_view subtype = Trimmed(media.substr(slash + 1));
        for (std::size_t i = 0; i < kTypes.size(); ++i) {
            int level = 0;
            if (type == "*" && subtype == "*") {
                level = 1;
            } else if (SameWord(type, kTypes[i].type) && subtype == "*") {
                level = 2;
            } else if (SameWord(type, kTypes[i].type) && SameWord(subtype, kTypes[i].subtype)) {
                level = 3;
            }
            if (level > specific[i]) {
                specific[i] = level;
                weights[i] = weight;
            }
        }
    });
    std::optional<Route::Document> chosen;
    int best = 0;
    for (std::size_t i = 0; i < kTypes.size(); ++i) {
        if (weights[i] > best) {
            best = weights[i];
            chosen = kTypes[i].document;
        }
    }
    return chosen;
}

Response Refusal(Status status, std::string_view message, std::string_view allow = {}) {
    Response response;
    response.status = status;
    response.allow = allow;
    response.body = ErrorBody(message);
    return response;
}

// 422 with an offer's refusal, naming its line: as POST /offer and
// POST /orders both refuse one.
Response OfferRefused(const offer::OfferRefusal& refused) {
    Response response;
    response.status = Status::unprocessable_entity;
    offer::AppendRefusalJson(response.body, refused);
    response.body += '\n';
    return response;
}

// The offer of a POST /offer body in the document asked for, or 422 with
// the refusal.
Response AnswerOffer(const Route& route, std::string_view body, const ShopFile& shop) {
    Response response;
    auto read = offer::ReadOfferRequest(body);
    std::variant<offer::Offer, offer::OfferRefusal> made =
        std::holds_alternative<offer::OfferRefusal>(read)
            ? std::get<offer::OfferRefusal>(std::move(read))
            : offer::MakeOffer(std::get<offer::OfferRequest>(read), shop, route.separator,
                               route.moment);
    if (const auto* refused = std::get_if<offer::OfferRefusal>(&made)) {
        return OfferRefused(*refused);
    }
    const offer::Offer& offer = std::get<offer::Offer>(made);
    switch (route.document) {
        case Route::Document::Html:
            response.contentType = kHtml;
            response.body = offer::OfferHtml(offer, shop);
            return response;
        case Route::Document::Pdf: {
            auto pdf = offer::OfferPdf(offer, shop);
            if (const auto* fault = std::get_if<offer::PdfFault>(&pdf)) {
                return Refusal(Status::internal_server_error,
                               "the PDF was not made: " + fault->Message);
            }
            response.contentType = kPdf;
            response.body = std::get<std::string>(std::move(pdf));
            return response;
        }
        case Route::Document::Json:
            break;
    }
    offer::AppendOfferJson(response.body, offer, shop);
    response.body += '\n';
    return response;
}

// A file of the widget's folder; every kind of missing is the 404 of an
// unknown path, so that a client learns nothing of what else is there.
Response AnswerFile(const StaticFiles& files, const ServedName& served,
                    std::string_view acceptEncoding, std::string_view ifNoneMatch) {
    FileAnswer file = files.Get(served, acceptEncoding, ifNoneMatch);
    switch (file.outcome) {
        case FileAnswer::Outcome::Missing:
            return Refusal(Status::not_found, kNoSuchPath);
        case FileAnswer::Outcome::Fault:
            return Refusal(Status::internal_server_error, "cannot read " + file.fault);
        case FileAnswer::Outcome::NotModified:
        case FileAnswer::Outcome::Found:
            break;
    }
    Response response;
    const bool found = file.outcome == FileAnswer::Outcome::Found;
    response.status = found ? Status::ok : Status::not_modified;
    response.contentType = found ? file.contentType : std::string_view{};
    response.contentEncoding = file.encoding;
    response.etag = std::move(file.etag);
    response.cacheControl = file.cacheControl;
    // The coding chosen depends on the request's Accept-Encoding.
    response.vary = "Accept-Encoding";
    response.file = std::move(file.bytes);
    return response;
}

// 422 naming the customer's field at fault: {"error": ..., "Field": "Customer.Name"}.
Response CustomerRefusal(std::string_view field, std::string_view message) {
    Response response;
    response.status = Status::unprocessable_entity;
    jsonl::JsonWriter json(response.body);
    json.Open('{');
    json.String("error", message);
    json.String("Field", field);
    json.Close('}');
    response.body += '\n';
    return response;
}

std::optional<boost::asio::ip::address> AddressOf(std::string_view text) {
    boost::system::error_code ec;
    auto address = boost::asio::ip::make_address(std::string(Trimmed(text)), ec);
    if (ec) {
        return std::nullopt;
    }
    // An IPv4 peer of a dual-stack socket is the same client as its v4 form.
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return boost::asio::ip::address(
            boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()));
    }
    return address;
}

// The client an order is counted for: the peer, or the last hop of
// X-Forwarded-For when the peer is the trusted proxy (the hops before it
// are whatever the client wrote).
std::string ClientAddress(const Route& route, const OrdersTerms& terms) {
    const auto peer = AddressOf(route.peer);
    const std::string own = peer ? peer->to_string() : route.peer;
    if (terms.TrustedProxy.empty() || !peer || AddressOf(terms.TrustedProxy) != peer) {
        return own;
    }
    const std::size_t comma = route.forwardedFor.rfind(',');
    const auto hop = AddressOf(comma == std::string::npos
                                   ? std::string_view(route.forwardedFor)
                                   : std::string_view(route.forwardedFor).substr(comma + 1));
    return hop ? hop->to_string() : own;
}

// Whether `origin` is the site the request was sent to ("scheme://" and
// its Host), as a page of the service's own posts.
bool SameOrigin(std::string_view origin, std::string_view host) {
    const std::size_t scheme = origin.find("://");
    return scheme != std::string_view::npos && !host.empty() &&
           SameWord(origin.substr(scheme + 3), Trimmed(host));
}

// The body without the hidden field, and whether that was filled; the
// body as it is where it has none (or is no object, which the offer's
// reader refuses).
std::string WithoutHoneypot(std::string_view body, bool& filled) {
    filled = false;
    simdjson::dom::parser parser;
    simdjson::dom::object object;
    if (parser.parse(body.data(), body.size()).get_object().get(object) != simdjson::SUCCESS) {
        return std::string(body);
    }
    bool found = false;
    std::string rest = "{";
    for (const simdjson::dom::key_value_pair member : object) {
        if (member.key == kHoneypotKey) {
            std::string_view text;
            found = true;
            filled =
                filled || member.value.get_string().get(text) != simdjson::SUCCESS || !text.empty();
            continue;
        }
        if (rest.size() > 1) {
            rest += ',';
        }
        jsonl::AppendJsonString(rest, member.key);
        rest += ':';
        rest += simdjson::minify(member.value);
    }
    return found ? rest + "}" : std::string(body);
}

}  // namespace

void AppendPrintable(std::string& out, std::string_view text) {
    constexpr std::size_t kShown = 200;
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char ch : text.substr(0, kShown)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    if (text.size() > kShown) {
        out += "...";
    }
}

std::string ErrorBody(std::string_view message) {
    std::string body;
    jsonl::AppendError(body, message);
    body += '\n';
    return body;
}

bool BatchLines::Append(std::string& out, std::size_t upTo, jsonl::LineAnswerer& answerer,
                        const QuoteContext& context) {
    while (out.size() < upTo) {
        const auto line = Next();
        if (!line) {
            done_ = true;
            break;
        }
        if (++count_ > kMaxBatchLines) {
            return false;
        }
        answerer.Answer(out, *line, context, lines_.MaxLineBytes());
    }
    return true;
}

void BatchLines::Skip(std::size_t count) {
    while (count_ < count && Next()) {
        ++count_;
    }
}

std::optional<std::size_t> BatchLines::Resume() const {
    if (end_ == std::string_view::npos) {
        return std::nullopt;
    }
    return std::min(source_.find('\n', end_), source_.size());
}

std::optional<jsonl::Line> BatchLines::Next() {
    if (finished_) {
        return std::nullopt;
    }
    auto line = lines_.Next();
    if (!line) {
        finished_ = true;
        line = lines_.Finish();
    }
    // A line the splitter put together from pieces lies elsewhere.
    end_ = std::string_view::npos;
    if (line && !line->tooLong && !line->text.empty() &&
        std::less_equal<>()(source_.data(), line->text.data()) &&
        std::less_equal<>()(line->text.data() + line->text.size(),
                            source_.data() + source_.size())) {
        end_ = static_cast<std::size_t>(line->text.data() - source_.data()) + line->text.size();
    }
    return line;
}

AnswerParts::AnswerParts(std::shared_ptr<const ShopFile> shop, std::string separator,
                         std::size_t bytes, std::string_view body,
                         std::optional<std::size_t> resume, std::size_t answered)
    : shop_(std::move(shop)), separator_(std::move(separator)), bytes_(bytes) {
    if (resume) {
        requests_ = body.substr(*resume);
        ownRequests_ = true;
        lines_.emplace(requests_);
    } else {
        lines_.emplace(body);
        lines_->Skip(answered);
    }
}

const std::string* AnswerParts::Next(jsonl::LineAnswerer& answerer) {
    part_.clear();
    const QuoteContext context{separator_, shop_->Shop()};
    lines_->Append(part_, kAnswerPartBytes, answerer, context);
    // The requests answered are given back once they are many: a long line
    // is not held beside its long answer while the client waits.
    if (const auto resume = lines_->Resume();
        resume && *resume >= kHeldAnswerBytes && !lines_->Done()) {
        std::string left(lines_->Source().substr(*resume));
        requests_.swap(left);
        lines_.emplace(requests_);
        ownRequests_ = true;
    }
    if (part_.empty() || part_.size() > bytes_) {
        return nullptr;
    }
    bytes_ -= part_.size();
    return &part_;
}

Handler::Handler(std::string decimalSeparator, std::function<offer::OfferMoment()> offerMoment,
                 OrderDesk desk, std::shared_ptr<const StaticFiles> files)
    : separator_(std::move(decimalSeparator)),
      offerMoment_(std::move(offerMoment)),
      files_(std::move(files)),
      desk_(std::move(desk)),
      limit_(std::make_unique<ClientLimit>()),
      settingsForms_(std::make_unique<SettingsForms>()) {
    if (!offerMoment_) {
        offerMoment_ = [] { return offer::MomentNow(std::nullopt); };
    }
    if (!desk_.now) {
        desk_.now = [] {
            return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        };
    }
}

Handler::~Handler() = default;

Response Handler::AnswerOrder(const Route& route, std::string_view body,
                              const ShopFile& shop) const {
    if (!shop.Orders || !desk_.store) {
        return Refusal(Status::not_found, kNoSuchPath);
    }
    const OrdersTerms& terms = *shop.Orders;
    // A browser posts another site's page only with its Origin; the shop's
    // own site alone may, and a page of this service's own.
    const bool allowed = !terms.AllowedOrigin.empty() && route.origin == terms.AllowedOrigin;
    if (!route.origin.empty() && !allowed &&
        (route.preflight || !SameOrigin(route.origin, route.host))) {
        return Refusal(Status::forbidden, "orders are taken only from the shop's own site");
    }
    const auto allowOrigin = [&](Response& response) {
        if (allowed) {
            response.headers.emplace_back("Access-Control-Allow-Origin", terms.AllowedOrigin);
            response.headers.emplace_back("Vary", "Origin");
        }
        return std::move(response);
    };
    if (route.preflight) {
        Response response;
        response.status = Status::no_content;
        response.headers.emplace_back("Access-Control-Allow-Methods", "POST");
        response.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
        response.headers.emplace_back("Access-Control-Max-Age", "86400");
        return allowOrigin(response);
    }
    const std::string client = ClientAddress(route, terms);
    if (const auto wait = limit_->Take(client, terms.PerClient, ClientLimit::Clock::now())) {
        Response response = Refusal(Status::too_many_requests,
                                    "слишком много заказов с одного адреса: попробуйте позже");
        response.headers.emplace_back("Retry-After", std::to_string(wait->count()));
        return allowOrigin(response);
    }
    // Whatever is not taken is not counted against the client.
    Response response = [&] {
        bool robot = false;
        const std::string request = WithoutHoneypot(body, robot);
        auto read = offer::ReadOfferRequest(request);
        if (auto* refused = std::get_if<offer::OfferRefusal>(&read)) {
            return OfferRefused(*refused);
        }
        const offer::OfferRequest& asked = std::get<offer::OfferRequest>(read);
        const offer::Customer& customer = asked.Customer;
        if (Trimmed(customer.Name).empty()) {
            return CustomerRefusal("Customer.Name", "укажите имя заказчика");
        }
        if (Trimmed(customer.Phone).empty() && Trimmed(customer.Email).empty()) {
            return CustomerRefusal("Customer.Phone", "укажите телефон или e-mail для связи");
        }
        if (!customer.Email.empty() && !IsPlainAddress(Trimmed(customer.Email))) {
            return CustomerRefusal("Customer.Email",
                                   "e-mail указан неверно: нужен один адрес вида имя@домен");
        }
        offer::OfferMoment moment = route.moment;
        for (int draw = 0; draw < kNumberDraws; ++draw) {
            auto made = offer::MakeOffer(asked, shop, route.separator, moment);
            if (auto* refused = std::get_if<offer::OfferRefusal>(&made)) {
                return OfferRefused(*refused);
            }
            const offer::Offer& priced = std::get<offer::Offer>(made);
            std::string offerJson;
            offer::AppendOfferJson(offerJson, priced, shop);
            Response taken;
            taken.status = Status::accepted;
            taken.body = "{\"Number\":";
            jsonl::AppendJsonString(taken.body, priced.Number);
            taken.body += ",\"Offer\":" + offerJson + "}\n";
            if (robot) {
                return taken;  // as if taken: nothing tells a robot that it was seen
            }
            orders::NewOrder order;
            order.number = priced.Number;
            order.requestJson = request;
            order.offerJson = std::move(offerJson);
            order.total = priced.Total;
            order.clientAddress = client;
            order.received = desk_.now();
            order.customer = customer;
            order.firstAttempt = order.received;
            auto stored = desk_.store->Store(order);
            if (std::holds_alternative<orders::Stored>(stored)) {
                if (desk_.taken) {
                    desk_.taken();
                }
                return taken;
            }
            if (const auto* fault = std::get_if<orders::StoreFault>(&stored)) {
                Response refusal = Refusal(Status::service_unavailable,
                                           "заказ не сохранён: приём заказов временно не работает, "
                                           "попробуйте позже или позвоните нам");
                refusal.note = "orders: order not stored: " + fault->message;
                return refusal;
            }
            moment = offerMoment_();  // the number was taken: another
        }
        Response refusal =
            Refusal(Status::service_unavailable, "заказ не сохранён: попробуйте ещё раз");
        refusal.note = "orders: no free order number in " + std::to_string(kNumberDraws) + " draws";
        return refusal;
    }();
    if (response.status != Status::accepted) {
        limit_->GiveBack(client);
    }
    return allowOrigin(response);
}

std::variant<Route, Response> Handler::Decide(Method method, std::string_view target,
                                              std::string_view accept,
                                              std::string_view acceptEncoding,
                                              std::string_view ifNoneMatch,
                                              const Asker& asker) const {
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    Route route{};
    if (path == "/quote") {
        route.resource = Route::Resource::Quote;
    } else if (path == "/quotes") {
        route.resource = Route::Resource::Quotes;
    } else if (path == "/offer") {
        route.resource = Route::Resource::Offer;
    } else if (path == "/orders" && desk_.store) {
        route.resource = Route::Resource::Orders;
    } else if (path == "/settings") {
        route.resource = Route::Resource::Settings;
    } else if (path == "/health") {
        route.resource = Route::Resource::Health;
    } else if (files_ && path == "/settings.json") {
        // Made from the shop in effect, whatever the folder holds.
        route.resource = Route::Resource::SettingsFile;
        route.ifNoneMatch = ifNoneMatch;
        route.acceptEncoding = acceptEncoding;
    } else if (const auto served = files_ ? ServedNameOf(path) : std::nullopt) {
        if (method != Method::get && method != Method::head) {
            return Refusal(Status::method_not_allowed, "use GET here", "GET, HEAD");
        }
        return AnswerFile(*files_, *served, acceptEncoding, ifNoneMatch);
    } else {
        return Refusal(Status::not_found, kNoSuchPath);
    }
    if (route.resource == Route::Resource::Orders) {
        if (method != Method::post && method != Method::options) {
            return Refusal(Status::method_not_allowed, "use POST here", "POST, OPTIONS");
        }
        route.preflight = method == Method::options;
        route.peer = asker.peer;
        route.forwardedFor = asker.forwardedFor;
        route.origin = asker.origin;
        route.host = asker.host;
        if (route.preflight) {
            return route;
        }
    }
    const bool post =
        route.resource == Route::Resource::Quote || route.resource == Route::Resource::Quotes ||
        route.resource == Route::Resource::Offer || route.resource == Route::Resource::Orders;
    if (post ? method != Method::post : method != Method::get && method != Method::head) {
        return Refusal(Status::method_not_allowed, post ? "use POST here" : "use GET here",
                       post ? "POST" : "GET, HEAD");
    }
    if (post) {
        if (const auto error = ReadSeparator(query, separator_, route.separator)) {
            return Refusal(Status::bad_request, *error);
        }
    }
    if (route.resource == Route::Resource::Orders) {
        route.moment = offerMoment_();
    }
    if (route.resource == Route::Resource::Offer) {
        const auto document = ChooseDocument(accept);
        if (!document) {
            return Refusal(Status::not_acceptable,
                           "an offer is application/json, text/html or application/pdf");
        }
        route.document = *document;
        route.moment = offerMoment_();
    }
    return route;
}

Response Handler::Answer(const Route& route, std::string_view body,
                         const std::shared_ptr<const ShopFile>& shop,
                         jsonl::LineAnswerer& answerer) const {
    Response response;
    auto& out = response.body;
    switch (route.resource) {
        case Route::Resource::Settings:
            jsonl::AppendSettings(out, *shop, jsonl::SettingsFile::LeftOut);
            return response;
        case Route::Resource::Health:
            out = "{\"status\":\"ok\"}\n";
            return response;
        case Route::Resource::SettingsFile: {
            // What a page's settings.json holds, as GET /settings gives it,
            // in the coding the client weighs most, as a file would be.
            const auto forms = settingsForms_->Of(shop);
            const SettingsForms::Form* form = &forms->identity;
            for (const std::size_t i : CodingsTaken(route.acceptEncoding)) {
                if (forms->coded[i]) {
                    form = &*forms->coded[i];
                    response.contentEncoding = kCodings[i].name;
                    break;
                }
            }
            response.etag = form->etag;
            response.cacheControl = kRevalidate;
            response.vary = "Accept-Encoding";
            if (!route.ifNoneMatch.empty() && TagListed(route.ifNoneMatch, response.etag)) {
                response.status = Status::not_modified;
                response.contentType = {};
                return response;
            }
            response.file = form->bytes;
            return response;
        }
        case Route::Resource::Quote:
            // As --jsonl and /quotes take it: a byte-order mark is no part of the request.
            if (body.starts_with("\xEF\xBB\xBF")) {
                body.remove_prefix(3);
            }
            // Exactly the answer line that --jsonl gives for this request.
            if (answerer.Answer(out, body, {route.separator, shop->Shop()})) {
                response.status = Status::bad_request;
            }
            out += '\n';
            return response;
        case Route::Resource::Offer:
            return AnswerOffer(route, body, *shop);
        case Route::Resource::Orders:
            return AnswerOrder(route, body, *shop);
        case Route::Resource::Quotes:
            break;
    }
    // One answer line per non-empty line, as --jsonl gives them.
    response.contentType = kJsonLines;
    const QuoteContext context{route.separator, shop->Shop()};
    BatchLines lines(body);
    bool within = lines.Append(out, kHeldAnswerBytes, answerer, context);
    const std::size_t answered = lines.Count();
    const auto resume = lines.Resume();
    std::size_t length = out.size();
    std::string line;
    while (within && !lines.Done()) {
        line.clear();
        within = lines.Append(line, 1, answerer, context);
        length += line.size();
    }
    if (!within) {
        return Refusal(Status::payload_too_large,
                       "more than " + std::to_string(kMaxBatchLines) +
                           " request lines; send them in several requests");
    }
    if (answered < lines.Count()) {
        response.rest = std::make_unique<AnswerParts>(shop, route.separator, length - out.size(),
                                                      body, resume, answered);
    }
    return response;
}

Response Handler::Handle(Method method, std::string_view target, std::string_view body,
                         const std::shared_ptr<const ShopFile>& shop, jsonl::LineAnswerer& answerer,
                         std::string_view accept, std::string_view acceptEncoding,
                         std::string_view ifNoneMatch, const Asker& asker) const {
    auto decided = Decide(method, target, accept, acceptEncoding, ifNoneMatch, asker);
    if (auto* refusal = std::get_if<Response>(&decided)) {
        return std::move(*refusal);
    }
    return Answer(std::get<Route>(decided), body, shop, answerer);
}

}  // namespace framecalc::serve
