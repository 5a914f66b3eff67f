// The service's answers, apart from any connection: what a request gets,
// from its method, target and body and the shop in effect. No sockets, no
// timeouts: the connection (connection.cpp) reads the request, frames the
// answer, and drives a long answer's parts as its client takes them.
//
// POST /orders (only where the settings have an [orders] table) takes the
// body of POST /offer with "Customer" {"Name", and "Phone" or "Email"}
// required, prices it with the list in effect, stores it, and only then
// answers 202 {"Number": ..., "Offer": the offer's JSON with its Customer}.
// A page adds the hidden field "Website" at the body's top level, always
// "" (kHoneypotKey): people leave it empty, form-filling robots do not; one
// filled gets the same 202 but is neither stored nor mailed.
#pragma once

#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "offer/offer.h"
#include "protocol/jsonl.h"
#include "protocol/shop.h"
#include "service/order_store.h"
#include "service/static_files.h"

namespace framecalc::serve {

using Status = boost::beast::http::status;
using Method = boost::beast::http::verb;

// Every answer is JSON or JSON Lines, in UTF-8, but an offer's document.
inline constexpr std::string_view kJson = "application/json; charset=utf-8";
inline constexpr std::string_view kJsonLines = "application/jsonl; charset=utf-8";
// POST /offer's documents, as the client's Accept asks.
inline constexpr std::string_view kHtml = "text/html; charset=utf-8";
inline constexpr std::string_view kPdf = "application/pdf";
// POST /quotes takes at most this many lines: an answer is far longer than
// its request, and must stay bounded however short the requests are.
inline constexpr std::size_t kMaxBatchLines = 1000;
// A POST /quotes answer up to about this long is made whole and held until
// the client has taken it. A longer one is measured first without being
// held, for its Content-Length, then made again in parts of about
// kAnswerPartBytes as the socket takes them: a client that reads nothing
// makes the service hold its request and one part, whatever the answer's
// length.
inline constexpr std::size_t kHeldAnswerBytes = std::size_t{256} << 10;
inline constexpr std::size_t kAnswerPartBytes = std::size_t{64} << 10;

// The order's hidden field (see above): a text that must stay empty.
inline constexpr std::string_view kHoneypotKey = "Website";
// The window per_client counts orders in, sliding.
inline constexpr std::chrono::seconds kClientWindow{600};
// At most this many order times are remembered for all clients together,
// so that a flood of addresses cannot grow the table without bound; the
// clients seen longest ago are forgotten first.
inline constexpr std::size_t kMaxClientStamps = std::size_t{1} << 16;
// How often a new number is drawn for an order whose number is taken.
inline constexpr int kNumberDraws = 5;

// Request text in an answer or a log line: never a line break or a control
// character that a client could use to forge lines, and never very long.
void AppendPrintable(std::string& out, std::string_view text);
// The body of an error answer.
std::string ErrorBody(std::string_view message);

// The answer lines of a POST /quotes body, made a part at a time.
class BatchLines {
  public:
    explicit BatchLines(std::string_view body) : source_(body) { lines_.Feed(body); }

    // Appends the answers of the next lines to `out` until it holds `upTo`
    // bytes or the lines end. False once there are more than kMaxBatchLines.
    bool Append(std::string& out, std::size_t upTo, jsonl::LineAnswerer& answerer,
                const QuoteContext& context);
    // Passes over lines already answered.
    void Skip(std::size_t count);
    bool Done() const { return done_; }
    std::size_t Count() const { return count_; }
    std::string_view Source() const { return source_; }
    // Where in the source the lines not yet taken begin, at the line break
    // before them (so that a BatchLines of that rest takes no byte-order
    // mark there), when it is known: after a line cut out of the source.
    std::optional<std::size_t> Resume() const;

  private:
    std::optional<jsonl::Line> Next();

    std::string_view source_;
    std::size_t end_ = std::string_view::npos;
    jsonl::LineSplitter lines_;
    std::size_t count_ = 0;
    bool finished_ = false;
    bool done_ = false;
};

// What is left to make of an answer too long to be held whole: the
// connection pulls it a part at a time, as its client takes the parts.
// It reads the request's body until ReadsBody() turns false; the body must
// live until then. Neither copied nor moved: its lines may read its own copy.
class AnswerParts {
  public:
    AnswerParts(std::shared_ptr<const ShopFile> shop, std::string separator, std::size_t bytes,
                std::string_view body, std::optional<std::size_t> resume, std::size_t answered);
    AnswerParts(const AnswerParts&) = delete;
    AnswerParts& operator=(const AnswerParts&) = delete;

    // Answer bytes yet to make.
    std::size_t Left() const { return bytes_; }
    // Whether the parts still read the request's body.
    bool ReadsBody() const { return !ownRequests_; }
    // The next part, from the same shop, lines and separator as the part
    // held. Nothing if it cannot keep the length announced (never: the
    // same lines give the same answers).
    const std::string* Next(jsonl::LineAnswerer& answerer);

  private:
    std::shared_ptr<const ShopFile> shop_;  // the one the held part came from
    std::string separator_;
    std::size_t bytes_ = 0;
    // The request lines not yet answered, copied out of the body, which is
    // then given back; else `lines_` reads the body itself.
    std::string requests_;
    bool ownRequests_ = false;
    std::optional<BatchLines> lines_;
    std::string part_;
};

// What a request asks for, decided from its method and target alone,
// before its body is read.
struct Route {
    enum class Resource { Quote, Quotes, Offer, Orders, Settings, Health, SettingsFile } resource;
    std::string separator;  // for POST
    // For POST /offer: the document the client's Accept takes, and the day
    // and random value of its number, taken as the request came.
    enum class Document { Json, Html, Pdf } document = Document::Json;
    offer::OfferMoment moment;
    // For GET /settings.json: the tags the client holds, and the codings
    // it takes.
    std::string ifNoneMatch;
    std::string acceptEncoding;
    // For /orders: OPTIONS (the preflight), and who asks.
    bool preflight = false;
    std::string peer;          // the peer's IP address
    std::string forwardedFor;  // X-Forwarded-For, as sent
    std::string origin;        // Origin, as sent
    std::string host;          // Host, as sent
};

// Who sends a request, as its connection knows: what /orders needs.
struct Asker {
    std::string_view peer;  // the peer's IP address, without a port
    std::string_view forwardedFor;
    std::string_view origin;
    std::string_view host;
};

// Where POST /orders puts the orders, and whom it tells.
struct OrderDesk {
    std::shared_ptr<orders::OrderStore> store;  // none: orders are not taken
    std::function<void()> taken;                // after each order stored (wakes the outbox)
    std::function<orders::Time()> now;          // none: the system clock
};

class ClientLimit;
class SettingsForms;

// An answer without its framing (Date, Connection, Content-Length).
struct Response {
    Status status = Status::ok;
    std::string_view contentType = kJson;
    std::string_view allow;  // for 405: the methods taken
    std::string body;
    // For the widget's files and settings.json: the coding of `body` ("br", "gzip"), its tag,
    // how long a browser may keep it, and that the coding followed the
    // request's Accept-Encoding.
    std::string_view contentEncoding;
    std::string etag;
    std::string_view cacheControl;
    std::string_view vary;
    // A file's bytes, or settings.json's, which follow `body` (then
    // empty): shared with the cache and every other request for them,
    // never copied.
    std::shared_ptr<const std::string> file;
    // For a long POST /quotes answer: what follows `body`.
    std::unique_ptr<AnswerParts> rest;
    // Further header fields (CORS, Retry-After), and a line for the
    // service's log (a fault of the orders' database).
    std::vector<std::pair<std::string_view, std::string>> headers;
    std::string note;
    std::size_t Length() const {
        return body.size() + (file ? file->size() : 0) + (rest ? rest->Left() : 0);
    }
};

class Handler {
  public:
    // `decimalSeparator`: for requests that name none. `offerMoment`: the
    // day and random value of an offer made now (none: offer::MomentNow
    // of the local day).
    // `desk`: where orders go (none: POST /orders is an unknown path).
    // `files`: the widget's folder, served at "/" with a settings.json made
    // from the shop in effect (none: neither is).
    explicit Handler(std::string decimalSeparator,
                     std::function<offer::OfferMoment()> offerMoment = {}, OrderDesk desk = {},
                     std::shared_ptr<const StaticFiles> files = {});
    Handler(std::string decimalSeparator, std::function<offer::OfferMoment()> offerMoment,
            std::shared_ptr<const StaticFiles> files)
        : Handler(std::move(decimalSeparator), std::move(offerMoment), OrderDesk{},
                  std::move(files)) {}
    ~Handler();

    // The resource and separator, or the refusal; `accept`, the request's
    // Accept header, chooses POST /offer's document. A file of the widget's
    // is answered here, from its folder, under the request's
    // Accept-Encoding and If-None-Match.
    std::variant<Route, Response> Decide(Method method, std::string_view target,
                                         std::string_view accept = {},
                                         std::string_view acceptEncoding = {},
                                         std::string_view ifNoneMatch = {},
                                         const Asker& asker = {}) const;
    // The answer to a whole request routed to `route`, wholly from `shop`;
    // `answerer` is the calling thread's. Safe from several threads at once.
    Response Answer(const Route& route, std::string_view body,
                    const std::shared_ptr<const ShopFile>& shop,
                    jsonl::LineAnswerer& answerer) const;
    // Both at once. A long answer's parts read `body`.
    Response Handle(Method method, std::string_view target, std::string_view body,
                    const std::shared_ptr<const ShopFile>& shop, jsonl::LineAnswerer& answerer,
                    std::string_view accept = {}, std::string_view acceptEncoding = {},
                    std::string_view ifNoneMatch = {}, const Asker& asker = {}) const;
    Response Handle(Method method, std::string_view target, std::string_view body,
                    const std::shared_ptr<const ShopFile>& shop, jsonl::LineAnswerer& answerer,
                    std::string_view accept, const Asker& asker) const {
        return Handle(method, target, body, shop, answerer, accept, {}, {}, asker);
    }

  private:
    Response AnswerOrder(const Route& route, std::string_view body, const ShopFile& shop) const;

    std::string separator_;
    std::function<offer::OfferMoment()> offerMoment_;
    std::shared_ptr<const StaticFiles> files_;
    OrderDesk desk_;
    std::unique_ptr<ClientLimit> limit_;
    std::unique_ptr<SettingsForms> settingsForms_;
};

}  // namespace framecalc::serve
