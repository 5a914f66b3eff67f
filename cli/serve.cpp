#include "cli/serve.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <unordered_set>
#include <vector>

#include "cli/jsonl.h"
#include "quote/numeric.h"

namespace framecalc::serve {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// Bytes asked of the socket at a time while waiting for a request.
constexpr std::size_t kReadChunk = 16 * 1024;
// After the last answer on a connection, what the client still sends is
// read and dropped for a while, so that closing does not reset the
// connection before the client has read that answer.
constexpr auto kLingerTimeout = 5s;
constexpr std::size_t kMaxLingerBytes = std::size_t{8} << 20;

void WriteLog(std::string line) {
    line += '\n';
    // One write, so that lines of different threads never interleave; a
    // closed standard error only loses the log.
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    }
}

// Request text in a log line: never a line break or a control character
// that a client could use to forge lines, and never very long.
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

// The decimal separator a request asks for with ?decimal-separator=X
// (percent-encoded as in a form), or `fallback`. Returns an error message
// for a query it cannot take.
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
        const std::string_view raw =
            eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        std::string value;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '+') {
                value += ' ';
            } else if (raw[i] != '%') {
                value += raw[i];
            } else {
                unsigned byte = 0;
                const char* const first = raw.data() + i + 1;
                const char* const last = first + std::min<std::size_t>(2, raw.size() - i - 1);
                if (last - first != 2 || std::from_chars(first, last, byte, 16).ptr != last) {
                    return std::string("broken percent escape in decimal-separator");
                }
                value += static_cast<char>(byte);
                i += 2;
            }
        }
        if (!IsDecimalSeparator(value)) {
            return "decimal-separator must be " + std::string(kDecimalSeparatorRule);
        }
        separator = std::move(value);
    }
    return std::nullopt;
}

struct Worker;
class Session;

// Accepts connections and hands each to one of the workers in turn. Every
// worker is one thread with its own io_context, and a connection stays on
// its worker: its handlers never run on two threads.
class Service {
  public:
    explicit Service(const ServiceOptions& options);
    int Run();

    const ServiceOptions& Options() const { return options_; }
    bool Stopping() const { return stopping_; }
    void SessionEnded();

  private:
    void Accept();
    void ResumeAccept();
    void Stop();

    ServiceOptions options_;
    std::vector<std::unique_ptr<Worker>> workers_;
    tcp::acceptor acceptor_;
    net::signal_set signals_;
    net::steady_timer acceptRetry_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> connections_{0};
    // Touched on the first worker's thread only, as the acceptor is.
    bool acceptPaused_ = false;
    std::size_t nextWorker_ = 0;
};

struct Worker {
    net::io_context context{1};
    net::executor_work_guard<net::io_context::executor_type> work{context.get_executor()};
    // Answers are computed on this worker's thread only.
    jsonl::LineAnswerer answerer;
    std::unordered_set<Session*> sessions;
};

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(Service& service, Worker& worker, tcp::socket socket)
        : service_(service), worker_(worker), stream_(std::move(socket)) {}
    ~Session() {
        worker_.sessions.erase(this);
        service_.SessionEnded();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Start();
    // The service stops: an idle connection closes now, one with a request
    // under way after answering it.
    void Stop();

  private:
    enum class State { Idle, Reading, Answering, Closing };

    void AwaitRequest();
    void ReadHeader();
    void OnHeader();
    void ReadBody();
    void OnRequest();
    void Refuse(beast::error_code ec);
    // The handler of a read of the request: `next`, or the refusal.
    auto Then(void (Session::*next)()) {
        return [self = shared_from_this(), next](beast::error_code ec, std::size_t) {
            if (ec) {
                return self->Refuse(ec);
            }
            ((*self).*next)();
        };
    }
    void Send(bool keepAlive);
    void OnSent(beast::error_code ec, bool keepAlive);
    void Linger();
    void Drain();
    void Close();
    void Log(std::string_view outcome);

    Service& service_;
    Worker& worker_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    State state_ = State::Idle;
    std::size_t lingered_ = 0;
    std::string peer_;     // for the log
    std::string request_;  // the request line, for the log
};

// The answer to one whole request.
void Answer(const http::request<http::string_body>& request, Worker& worker,
            const std::string& defaultSeparator, http::response<http::string_body>& response) {
    const std::string_view target = request.target();
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    const bool quote = path == "/quote";
    const bool quotes = path == "/quotes";
    const bool settings = path == "/settings";
    const bool health = path == "/health";
    auto& body = response.body();
    response.set(http::field::content_type, "application/json");

    if (!quote && !quotes && !settings && !health) {
        response.result(http::status::not_found);
        body = ErrorBody("no such path (POST /quote, POST /quotes, GET /settings, GET /health)");
        return;
    }
    const http::verb method = quote || quotes ? http::verb::post : http::verb::get;
    if (request.method() != method) {
        response.result(http::status::method_not_allowed);
        response.set(http::field::allow, http::to_string(method));
        body = ErrorBody(std::string("use ") + std::string(http::to_string(method)) + " here");
        return;
    }
    response.result(http::status::ok);
    if (settings) {
        jsonl::AppendSettings(body);
        return;
    }
    if (health) {
        body = "{\"status\":\"ok\"}\n";
        return;
    }
    std::string separator;
    if (const auto error = ReadSeparator(query, defaultSeparator, separator)) {
        response.result(http::status::bad_request);
        body = ErrorBody(*error);
        return;
    }
    if (quote) {
        // Exactly the answer line that --jsonl gives for this request.
        if (worker.answerer.Answer(body, request.body(), separator)) {
            response.result(http::status::bad_request);
        }
        body += '\n';
        return;
    }
    // One answer line per non-empty line, as --jsonl gives them.
    response.set(http::field::content_type, "application/jsonl");
    jsonl::LineSplitter lines;
    lines.Feed(request.body());
    std::size_t count = 0;
    const auto answer = [&](const jsonl::Line& line) {
        worker.answerer.Answer(body, line, separator, lines.MaxLineBytes());
        return ++count <= kMaxBatchLines;
    };
    bool within = true;
    while (within) {
        const auto line = lines.Next();
        if (!line) {
            break;
        }
        within = answer(*line);
    }
    if (within) {
        if (const auto line = lines.Finish()) {
            within = answer(*line);
        }
    }
    if (!within) {
        response.set(http::field::content_type, "application/json");
        response.result(http::status::payload_too_large);
        body = ErrorBody("more than " + std::to_string(kMaxBatchLines) +
                         " request lines; send them in several requests");
    }
}

void Session::Start() {
    worker_.sessions.insert(this);
    beast::error_code ec;
    // Answers are written whole; waiting to fill a packet only adds delay.
    stream_.socket().set_option(tcp::no_delay(true), ec);
    if (service_.Options().log) {
        const auto peer = stream_.socket().remote_endpoint(ec);
        if (!ec) {
            peer_ = peer.address().is_v6() ? "[" + peer.address().to_string() + "]"
                                           : peer.address().to_string();
            peer_ += ":" + std::to_string(peer.port());
        }
    }
    AwaitRequest();
}

void Session::Stop() {
    beast::error_code ec;
    if (state_ == State::Closing ||
        (state_ == State::Idle && stream_.socket().available(ec) == 0)) {
        Close();
    }
}

// Waits for the first bytes of the next request under the idle timeout;
// the request itself then has the read timeout.
void Session::AwaitRequest() {
    if (service_.Stopping()) {
        return Close();
    }
    if (buffer_.size() > 0) {
        return ReadHeader();  // the client sent it behind the last one
    }
    state_ = State::Idle;
    stream_.expires_after(service_.Options().idleTimeout);
    stream_.async_read_some(buffer_.prepare(kReadChunk),
                            [self = shared_from_this()](beast::error_code ec, std::size_t got) {
                                self->buffer_.commit(got);
                                if (ec) {
                                    return self->Close();
                                }
                                self->ReadHeader();
                            });
}

void Session::ReadHeader() {
    state_ = State::Reading;
    parser_.emplace();
    parser_->header_limit(kMaxHeaderBytes);
    parser_->body_limit(service_.Options().maxBodyBytes);
    // One deadline for the whole request: a client that sends a byte at a
    // time is cut off when it runs out, however steadily it sends.
    stream_.expires_after(service_.Options().readTimeout);
    http::async_read_header(stream_, buffer_, *parser_, Then(&Session::OnHeader));
}

void Session::OnHeader() {
    const auto& request = parser_->get();
    request_ = std::string(request.method_string()) + " " + std::string(request.target());
    // curl and others wait for this before they send a larger body.
    if (!parser_->is_done() && beast::iequals(request[http::field::expect], "100-continue")) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) {
                                 return self->Close();
                             }
                             self->ReadBody();
                         });
        return;
    }
    ReadBody();
}

void Session::ReadBody() {
    http::async_read(stream_, buffer_, *parser_, Then(&Session::OnRequest));
}

void Session::OnRequest() {
    state_ = State::Answering;
    const auto& request = parser_->get();
    response_ = {};
    response_.version(request.version());
    Answer(request, worker_, service_.Options().decimalSeparator, response_);
    Send(request.keep_alive() && !service_.Stopping());
}

// A request that could not be read: a 4xx answer when the client may still
// be listening, then the connection closes.
void Session::Refuse(beast::error_code ec) {
    if (ec == beast::error::timeout) {
        // The stream has closed itself.
        if (service_.Options().log) {
            Log("timed out while reading the request");
        }
        return Close();
    }
    const bool malformed =
        ec.category() == http::make_error_code(http::error::bad_method).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message;
    if (!malformed) {
        return Close();  // gone, reset, cancelled
    }
    response_ = {};
    response_.version(11);
    response_.set(http::field::content_type, "application/json");
    if (ec == http::error::header_limit) {
        response_.result(http::status::request_header_fields_too_large);
        response_.body() =
            ErrorBody("request header longer than " + std::to_string(kMaxHeaderBytes) + " bytes");
    } else if (ec == http::error::body_limit) {
        response_.result(http::status::payload_too_large);
        response_.body() = ErrorBody("request body longer than " +
                                     std::to_string(service_.Options().maxBodyBytes) + " bytes");
    } else {
        response_.result(http::status::bad_request);
        response_.body() = ErrorBody("malformed HTTP request: " + ec.message());
    }
    if (request_.empty()) {
        request_ = "-";
    }
    Send(false);
}

void Session::Send(bool keepAlive) {
    state_ = State::Answering;
    response_.keep_alive(keepAlive);
    response_.prepare_payload();
    stream_.expires_after(service_.Options().readTimeout);
    http::async_write(stream_, response_,
                      [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                          self->OnSent(ec, keepAlive);
                      });
}

void Session::OnSent(beast::error_code ec, bool keepAlive) {
    if (service_.Options().log) {
        Log(std::to_string(response_.result_int()) + " " + std::to_string(response_.body().size()) +
            (ec ? " not delivered: " + ec.message() : std::string()));
    }
    request_.clear();
    if (ec) {
        return Close();
    }
    if (!keepAlive) {
        return Linger();
    }
    AwaitRequest();
}

void Session::Linger() {
    state_ = State::Closing;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec || service_.Stopping()) {
        return Close();
    }
    stream_.expires_after(std::min<std::chrono::steady_clock::duration>(
        service_.Options().readTimeout, kLingerTimeout));
    Drain();
}

void Session::Drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(kReadChunk),
                            [self = shared_from_this()](beast::error_code ec, std::size_t got) {
                                self->lingered_ += got;
                                if (ec || self->lingered_ > kMaxLingerBytes) {
                                    return self->Close();
                                }
                                self->Drain();
                            });
}

void Session::Close() {
    state_ = State::Closing;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
}

void Session::Log(std::string_view outcome) {
    std::string line = peer_ + " \"";
    AppendPrintable(line, request_.empty() ? std::string_view("-") : request_);
    line += "\" ";
    line += outcome;
    WriteLog(std::move(line));
}

std::vector<std::unique_ptr<Worker>> MakeWorkers(unsigned threads) {
    if (threads == 0) {
        threads = std::max(1u, std::thread::hardware_concurrency());
    }
    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned i = 0; i < threads; ++i) {
        workers.push_back(std::make_unique<Worker>());
    }
    return workers;
}

Service::Service(const ServiceOptions& options)
    : options_(options),
      workers_(MakeWorkers(options.threads)),
      acceptor_(workers_.front()->context),
      signals_(workers_.front()->context, SIGINT, SIGTERM),
      acceptRetry_(workers_.front()->context) {}

int Service::Run() {
    beast::error_code ec;
    const tcp::endpoint endpoint(net::ip::make_address(options_.address, ec), options_.port);
    const auto failed = [&](const char* what) {
        std::fprintf(stderr, "framecalc-quote: cannot %s %s port %u: %s\n", what,
                     options_.address.c_str(), unsigned{options_.port}, ec.message().c_str());
        return 1;
    };
    if (ec) {
        return failed("use the address");
    }
    acceptor_.open(endpoint.protocol(), ec);
    if (ec) {
        return failed("open a socket for");
    }
    // A restart must not wait for the last run's closed connections.
    acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    acceptor_.bind(endpoint, ec);
    if (!ec) {
        acceptor_.listen(net::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        return failed("listen on");
    }
    const tcp::endpoint local = acceptor_.local_endpoint(ec);
    const std::string host = local.address().is_v6() ? "[" + local.address().to_string() + "]"
                                                     : local.address().to_string();
    WriteLog("framecalc-quote: serving on http://" + host + ":" + std::to_string(local.port()) +
             "/ with " + std::to_string(workers_.size()) + " threads");

    signals_.async_wait([this](beast::error_code error, int) {
        if (!error) {
            Stop();
        }
    });
    Accept();
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < workers_.size(); ++i) {
        threads.emplace_back([worker = workers_[i].get()] { worker->context.run(); });
    }
    workers_.front()->context.run();
    for (auto& thread : threads) {
        thread.join();
    }
    WriteLog("framecalc-quote: stopped");
    return 0;
}

void Service::Accept() {
    if (stopping_) {
        return;
    }
    // At the bound, new connections wait in the listen queue until one ends.
    if (connections_ >= options_.maxConnections) {
        acceptPaused_ = true;
        return;
    }
    Worker& worker = *workers_[nextWorker_++ % workers_.size()];
    const net::any_io_executor executor = worker.context.get_executor();
    acceptor_.async_accept(executor, [this, &worker](beast::error_code ec, tcp::socket socket) {
        if (stopping_ || ec == net::error::operation_aborted) {
            return;
        }
        if (ec) {
            // Out of descriptors or memory for the moment: try again soon
            // rather than spin.
            acceptRetry_.expires_after(100ms);
            acceptRetry_.async_wait([this](beast::error_code error) {
                if (!error) {
                    Accept();
                }
            });
            return;
        }
        ++connections_;
        // Made on its worker's thread, so that it also ends there.
        net::post(worker.context, [this, &worker, socket = std::move(socket)]() mutable {
            std::make_shared<Session>(*this, worker, std::move(socket))->Start();
        });
        Accept();
    });
}

void Service::SessionEnded() {
    // Only a decrement from the bound can find the acceptor paused.
    if (connections_.fetch_sub(1) >= options_.maxConnections) {
        net::post(workers_.front()->context, [this] { ResumeAccept(); });
    }
}

void Service::ResumeAccept() {
    if (acceptPaused_ && connections_ < options_.maxConnections) {
        acceptPaused_ = false;
        Accept();
    }
}

void Service::Stop() {
    stopping_ = true;
    beast::error_code ec;
    acceptor_.close(ec);
    acceptRetry_.cancel();
    // Only now: whoever reads this may count on new connections being refused.
    WriteLog("framecalc-quote: stopping after the requests under way");
    for (auto& owned : workers_) {
        Worker* worker = owned.get();
        net::post(worker->context, [worker] {
            for (Session* session : worker->sessions) {
                session->Stop();
            }
        });
        worker->work.reset();
    }
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
    ListenAddress result{"127.0.0.1", 0};
    std::string_view port = text;
    if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        std::string_view host = text.substr(0, colon);
        port = text.substr(colon + 1);
        const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
        if (bracketed) {
            host = host.substr(1, host.size() - 2);
        } else if (host.find(':') != std::string_view::npos) {
            return std::nullopt;  // an IPv6 address needs its brackets
        }
        boost::system::error_code ec;
        const auto address = net::ip::make_address(std::string(host), ec);
        if (ec || address.is_v6() != bracketed) {
            return std::nullopt;
        }
        result.address = address.to_string();
    }
    unsigned number = 0;
    const char* const end = port.data() + port.size();
    if (port.empty() || port.size() > 5 || port.front() == '+' ||
        std::from_chars(port.data(), end, number).ptr != end || number > 65535) {
        return std::nullopt;
    }
    result.port = static_cast<unsigned short>(number);
    return result;
}

int Serve(const ServiceOptions& options) {
    return Service(options).Run();
}

}  // namespace framecalc::serve
