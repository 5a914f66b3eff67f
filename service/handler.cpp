#include "service/handler.h"

#include <algorithm>
#include <boost/url/pct_string_view.hpp>
#include <functional>

#include "quote/numeric.h"

namespace framecalc::serve {

namespace {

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

Response Refusal(Status status, std::string_view message, std::string_view allow = {}) {
    Response response;
    response.status = status;
    response.allow = allow;
    response.body = ErrorBody(message);
    return response;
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

std::variant<Route, Response> Handler::Decide(Method method, std::string_view target) const {
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    Route route{};
    if (path == "/quote") {
        route.resource = Route::Resource::Quote;
    } else if (path == "/quotes") {
        route.resource = Route::Resource::Quotes;
    } else if (path == "/settings") {
        route.resource = Route::Resource::Settings;
    } else if (path == "/health") {
        route.resource = Route::Resource::Health;
    } else {
        return Refusal(Status::not_found,
                       "no such path (POST /quote, POST /quotes, GET /settings, GET /health)");
    }
    const bool post =
        route.resource == Route::Resource::Quote || route.resource == Route::Resource::Quotes;
    if (post ? method != Method::post : method != Method::get && method != Method::head) {
        return Refusal(Status::method_not_allowed, post ? "use POST here" : "use GET here",
                       post ? "POST" : "GET, HEAD");
    }
    if (post) {
        if (const auto error = ReadSeparator(query, separator_, route.separator)) {
            return Refusal(Status::bad_request, *error);
        }
    }
    return route;
}

Response Handler::Answer(const Route& route, std::string_view body,
                         const std::shared_ptr<const ShopFile>& shop,
                         jsonl::LineAnswerer& answerer) {
    Response response;
    auto& out = response.body;
    switch (route.resource) {
        case Route::Resource::Settings:
            jsonl::AppendSettings(out, *shop, jsonl::SettingsFile::LeftOut);
            return response;
        case Route::Resource::Health:
            out = "{\"status\":\"ok\"}\n";
            return response;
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
                         const std::shared_ptr<const ShopFile>& shop,
                         jsonl::LineAnswerer& answerer) const {
    auto decided = Decide(method, target);
    if (auto* refusal = std::get_if<Response>(&decided)) {
        return std::move(*refusal);
    }
    return Answer(std::get<Route>(decided), body, shop, answerer);
}

}  // namespace framecalc::serve
