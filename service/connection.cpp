// The service's connections: accepting them, reading requests under their
// timeouts and limits, framing the handler's answers, closing idle ones to
// make room; and the reload of the shop's settings.
#include "service/serve.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "protocol/exit_status.h"
#include "protocol/jsonl.h"
#include "service/handler.h"
#include "service/log_writer.h"

namespace framecalc::serve {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// Everything a request can make a connection hold besides its body: the
// header, a chunk-size line with its extensions, the trailers. The body is
// taken out of this buffer as it arrives and has --max-body as its bound.
constexpr std::size_t kMaxBufferedBytes = kMaxHeaderBytes;
// After the last answer on a connection, what the client still sends is
// read and dropped for a while, so that closing does not reset the
// connection before the client has read that answer.
constexpr auto kLingerTimeout = 5s;
constexpr std::size_t kMaxLingerBytes = std::size_t{8} << 20;
// After SIGTERM, an idle kept-alive connection still takes one request that
// a busy client sends right then, rather than closing under it.
constexpr auto kStopGrace = 1s;
// At the connection bound, how often a client waiting to be accepted looks
// again for an idle connection to take the place of.
constexpr auto kRoomRetry = 100ms;
// A new connection whose request has not come yet is closed to make room
// only after this long: its request may be on its way.
constexpr auto kFirstRequestGrace = 500ms;
// A reload takes the settings file only once it has stayed the same for
// this long (editors may write a file in place), and gives up on a file
// that never does.
constexpr auto kSettle = 200ms;
constexpr int kMaxSettleLooks = 50;
constexpr std::int64_t kNoneIdle = INT64_MAX;
// The descriptors the service holds besides its connections: standard
// input, output and error, the listening socket, the settings file being
// read and a margin for the library's own. Each io_context adds its epoll,
// timer and wake-up descriptors, and each set of signals one.
constexpr std::size_t kFixedDescriptors = 3 + 1 + 1 + 8;
constexpr std::size_t kDescriptorsPerContext = 3;
constexpr std::size_t kDescriptorsPerSignalSet = 1;

// Signals read from a signalfd. They stay blocked in every thread for the
// whole run (cli/main.cpp blocks them at its first instruction, Serve again
// for any other caller), so that one that comes before the service is ready
// waits to be read, and one that comes while it takes itself down is
// dropped at the exit: neither ends the process with the default action,
// which a service manager would take for a clean exit.
class SignalQueue {
  public:
    template <class... Signals>
    explicit SignalQueue(net::io_context& context, Signals... signals) : descriptor_(context) {
        sigemptyset(&signals_);
        (add(signals), ...);
    }

    void add(int signal) {
        sigaddset(&signals_, signal);
        const int fd = ::signalfd(descriptor_.is_open() ? descriptor_.native_handle() : -1,
                                  &signals_, SFD_NONBLOCK | SFD_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
        } else if (!descriptor_.is_open()) {
            descriptor_.assign(fd);
        }
    }
    void cancel() {
        beast::error_code ec;
        descriptor_.cancel(ec);
    }
    // 0 when every signal added will be read, else why not.
    int Error() const { return error_ != 0 || descriptor_.is_open() ? error_ : EINVAL; }

    // Calls handler(error, signal number) once one comes.
    template <class Handler>
    void async_wait(Handler handler) {
        descriptor_.async_read_some(
            net::buffer(&info_, sizeof info_),
            [this, handler = std::move(handler)](beast::error_code ec, std::size_t) mutable {
                handler(ec, ec ? 0 : static_cast<int>(info_.ssi_signo));
            });
    }

  private:
    net::posix::stream_descriptor descriptor_;
    sigset_t signals_;
    signalfd_siginfo info_{};
    int error_ = 0;
};

// The connections the descriptor limit leaves room for, beside `reserved`;
// the soft limit is first raised to the hard one, as far as it may go.
std::size_t DescriptorRoom(std::size_t reserved, rlim_t& limit) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) {
        limit = RLIM_INFINITY;
        return SIZE_MAX;
    }
    if (files.rlim_cur != files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            files = raised;
        }
    }
    limit = files.rlim_cur;
    if (limit == RLIM_INFINITY || limit >= SIZE_MAX) {
        return SIZE_MAX;
    }
    const auto total = static_cast<std::size_t>(limit);
    // At least one, however low: the service then still answers, in turn.
    return total > reserved + 1 ? total - reserved : 1;
}
// A body is read at most this much at a time: larger reads cost less per
// byte, but a client that sends a long body would hold its worker longer
// at a time than one that sends a request.
constexpr std::size_t kBodyReadBytes = std::size_t{32} << 10;
// A worker keeps the buffer of a body read before up to this size, to read
// the next into memory it already has: a body of the default --max-body
// fits it, and a larger one goes back to the system once it is answered.
constexpr std::size_t kSpareBodyBytes = std::size_t{2} << 20;
// What the kernel buffers of an answer the client has not read counts in
// the service's memory as well; left to itself it grows to 4 MiB a
// connection. Fixed (the kernel counts it twice), it costs a long answer
// read at once more wakeups: about 0.3 ms of processor per MB on loopback.
constexpr int kSendBufferBytes = 256 << 10;

// A request's body as Beast's string_body holds it, read without its
// zero-fill: string_body resizes the string for every piece, clearing it
// before the piece is copied over.
struct RequestBody {
    using value_type = std::string;

    static std::uint64_t size(const value_type& body) { return body.size(); }

    class reader {
      public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

        void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec) {
            ec = {};
            if (length) {
                body_.reserve(beast::detail::clamp(*length));
            }
        }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
            ec = {};
            std::size_t taken = 0;
            for (const auto piece : beast::buffers_range_ref(buffers)) {
                body_.append(static_cast<const char*>(piece.data()), piece.size());
                taken += piece.size();
            }
            return taken;
        }

        void finish(beast::error_code& ec) { ec = {}; }

      private:
        value_type& body_;
    };
};
using Request = http::request<RequestBody>;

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
    // When the stop began; read only once Stopping() is true.
    std::chrono::steady_clock::time_point StoppedAt() const { return stoppedAt_; }
    LogWriter& Log() { return log_; }
    const Handler& Answers() const { return handler_; }
    // The shop as it is now. A request takes it once and answers wholly
    // from it, so that a reload never gives it parts of two price lists;
    // the settings it holds live until its last such request ends.
    std::shared_ptr<const ShopFile> Shop() const {
        const std::lock_guard lock(shopMutex_);
        return shop_;
    }
    void SessionEnded();
    // Whether a reload stuck in the file system was left running at the
    // end: it still uses this service.
    bool ReloadLeftRunning() const { return reloadLeftRunning_; }
    // Whether the outbox's thread was left in a send at the end.
    bool OutboxLeftRunning() const { return outboxLeftRunning_; }
    // A new order is stored: the outbox mails it now.
    void WakeOutbox() {
        if (outbox_) {
            outbox_->Wake();
        }
    }

  private:
    // A look at the settings file (which file, its size and modification
    // time, as opened): two equal looks a moment apart tell that nobody was
    // writing it, and only the second reads it.
    struct Look {
        ShopFileLook file;

        bool SameFileAs(const Look& other) const {
            return file.path == other.file.path && file.error == other.file.error &&
                   file.stamp == other.file.stamp;
        }
    };

    void Accept();
    void StartSession(Worker& worker, tcp::socket socket);
    void AwaitRoom();
    void MakeRoom();
    void ResumeAccept();
    void Stop();
    void AwaitReload();
    void LookAgain();
    Look LookAtShop();
    void Reload(std::variant<ShopFile, ShopFileFault> loaded);

    ServiceOptions options_;
    LogWriter log_;
    std::unique_ptr<orders::Outbox> outbox_;
    bool outboxLeftRunning_ = false;
    Handler handler_;
    mutable std::mutex shopMutex_;
    std::shared_ptr<const ShopFile> shop_;
    // SIGHUP is taken on a thread of its own, which also reads the file:
    // a slow disk never holds up the connections of a worker.
    net::io_context reloads_{1};
    SignalQueue reloadSignal_{reloads_};
    net::steady_timer settle_{reloads_};
    // Touched on the reload thread only.
    bool settling_ = false;
    int looks_ = 0;
    std::optional<Look> lastLook_;
    bool reloadLeftRunning_ = false;
    std::vector<std::unique_ptr<Worker>> workers_;
    tcp::acceptor acceptor_;
    SignalQueue signals_;
    net::steady_timer acceptRetry_;
    std::chrono::steady_clock::time_point stoppedAt_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> connections_{0};
    // The hard or soft descriptor limit that made options_.maxConnections
    // lower than asked (0: none did).
    rlim_t fileLimit_ = 0;
    std::size_t askedConnections_ = 0;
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
    // The sessions waiting for a request, longest-waiting first.
    std::list<Session*> idle;
    // When the first of `idle` began to wait (steady-clock ticks; kNoneIdle
    // for none), read by the acceptor to choose which connection to close.
    std::atomic<std::int64_t> oldestIdle{kNoneIdle};
    // The buffer of a body read before, kept for the next (up to
    // kSpareBodyBytes): a buffer new for each body is memory fresh from the
    // system, each page of it cleared by the kernel as the body is first
    // written.
    std::string spareBody;
    // The Date header of this second.
    std::time_t dateSecond = -1;
    std::string date;

    const std::string& Date();
    void CloseLongestIdle();
};

const std::string& Worker::Date() {
    const std::time_t now = std::time(nullptr);
    if (now != dateSecond) {
        // Not strftime: the names must be English whatever the locale.
        static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        std::tm tm{};
        gmtime_r(&now, &tm);
        char text[40];
        std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                      kDays[tm.tm_wday % 7], tm.tm_mday, kMonths[tm.tm_mon % 12], tm.tm_year + 1900,
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
        date = text;
        dateSecond = now;
    }
    return date;
}

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(Service& service, Worker& worker, tcp::socket socket)
        : service_(service), worker_(worker), stream_(std::move(socket)) {}
    ~Session() {
        Busy();
        worker_.sessions.erase(this);
        service_.SessionEnded();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Start();
    // The service stops: what the client has already sent is answered,
    // then the connection closes.
    void Stop();
    // Closes the connection to make room for a new one, unless a request
    // has just begun to arrive on it. Returns whether it closed.
    bool Evict();

  private:
    enum class State { Idle, Reading, Answering, Closing };

    void AwaitRequest();
    void ReadHeader();
    void OnHeader(std::size_t headerBytes);
    void ReadBody();
    void ReadBodyFrom(std::size_t offset, std::size_t total);
    void OnRequest();
    void Refuse(beast::error_code ec);
    void RefuseWith(http::status status, const std::string& message);
    void Take(Response response);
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
    void SendRest(bool keepAlive);
    void SendFile(bool keepAlive);
    void OnSent(beast::error_code ec, bool keepAlive);
    void ReleaseBody();
    void Linger();
    void Drain();
    void Close();
    void Log(std::string_view outcome);
    // Whether the client has sent more than it has been answered for, and
    // the service, stopping, still answers it.
    bool Pending();
    void Idle();
    void Busy();

    Service& service_;
    Worker& worker_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_{kMaxBufferedBytes};
    std::optional<http::request_parser<RequestBody>> parser_;
    http::response<http::string_body> response_;
    std::unique_ptr<AnswerParts> rest_;  // of a long POST /quotes answer
    // A file of the widget's, sent after the header from the one copy that
    // all its requests share.
    std::shared_ptr<const std::string> file_;
    std::string headText_;  // its header, as written
    std::optional<Route> route_;
    State state_ = State::Idle;
    bool first_ = true;      // no request yet: a shorter wait for it
    bool head_ = false;      // the request is HEAD: the answer has no body
    bool stopWait_ = false;  // waiting, after the stop, for a request on its way
    std::list<Session*>::iterator idleAt_;
    std::chrono::steady_clock::time_point idleSince_;
    bool listedIdle_ = false;
    std::size_t lingered_ = 0;
    std::string peer_;         // for the log
    std::string peerAddress_;  // for the orders' limits
    std::string request_;      // the request line, for the log
};

void Worker::CloseLongestIdle() {
    for (Session* session : idle) {
        if (session->Evict()) {
            return;
        }
    }
}

void Session::Idle() {
    if (!listedIdle_) {
        idleSince_ = std::chrono::steady_clock::now();
        idleAt_ = worker_.idle.insert(worker_.idle.end(), this);
        listedIdle_ = true;
        if (worker_.idle.size() == 1) {
            worker_.oldestIdle = idleSince_.time_since_epoch().count();
        }
    }
}

void Session::Busy() {
    if (listedIdle_) {
        const bool wasOldest = idleAt_ == worker_.idle.begin();
        worker_.idle.erase(idleAt_);
        listedIdle_ = false;
        if (worker_.idle.empty()) {
            worker_.oldestIdle = kNoneIdle;
        } else if (wasOldest) {
            worker_.oldestIdle = worker_.idle.front()->idleSince_.time_since_epoch().count();
        }
    }
}

bool Session::Evict() {
    beast::error_code ec;
    if (state_ != State::Idle || stream_.socket().available(ec) > 0 ||
        (first_ && std::chrono::steady_clock::now() - idleSince_ < kFirstRequestGrace)) {
        return false;
    }
    if (service_.Options().log) {
        Log("closed to make room for a new connection");
    }
    // Nothing unread: the client gets an orderly end, not a reset.
    Close();
    return true;
}

// Takes the handler's answer, or refusal, as the one to send.
void Session::Take(Response response) {
    const auto set = [this](http::field field, std::string_view value) {
        if (!value.empty()) {
            response_.set(field, value);
        }
    };
    set(http::field::content_type, response.contentType);
    set(http::field::allow, response.allow);
    set(http::field::content_encoding, response.contentEncoding);
    set(http::field::etag, response.etag);
    set(http::field::cache_control, response.cacheControl);
    set(http::field::vary, response.vary);
    for (auto& [name, value] : response.headers) {
        response_.set(name, value);
    }
    if (!response.note.empty()) {
        service_.Log().Line("framecalc-quote: " + response.note);
    }
    response_.result(response.status);
    response_.body() = std::move(response.body);
    rest_ = std::move(response.rest);
    file_ = std::move(response.file);
}

void Session::Start() {
    worker_.sessions.insert(this);
    beast::error_code ec;
    // Answers are written whole; waiting to fill a packet only adds delay.
    stream_.socket().set_option(tcp::no_delay(true), ec);
    stream_.socket().set_option(net::socket_base::send_buffer_size(kSendBufferBytes), ec);
    const auto peer = stream_.socket().remote_endpoint(ec);
    if (!ec) {
        peerAddress_ = peer.address().to_string();
        if (service_.Options().log) {
            peer_ = peer.address().is_v6() ? "[" + peerAddress_ + "]" : peerAddress_;
            peer_ += ":" + std::to_string(peer.port());
        }
    }
    AwaitRequest();
}

void Session::Stop() {
    if (state_ == State::Idle && !stopWait_) {
        // Wakes the wait for a request, which then decides as the stop asks.
        beast::error_code ec;
        stream_.socket().cancel(ec);
    }
}

bool Session::Pending() {
    if (service_.Stopping() &&
        std::chrono::steady_clock::now() - service_.StoppedAt() > service_.Options().readTimeout) {
        return false;  // a client that keeps sending does not hold the stop for ever
    }
    beast::error_code ec;
    return buffer_.size() > 0 || stream_.socket().available(ec) > 0;
}

// Waits for the first bytes of the next request: under the idle timeout,
// the read timeout for a new connection's first, a second once the service
// stops; the request itself then has the read timeout.
void Session::AwaitRequest() {
    std::chrono::steady_clock::duration wait =
        first_ ? std::min(service_.Options().readTimeout, service_.Options().idleTimeout)
               : service_.Options().idleTimeout;
    if (service_.Stopping()) {
        if (Pending()) {
            if (buffer_.size() > 0) {
                return ReadHeader();
            }
        } else if (stopWait_) {
            return Linger();
        } else {
            stopWait_ = true;
            wait = kStopGrace;
        }
    } else if (buffer_.size() > 0) {
        return ReadHeader();  // the client sent it behind the last one
    }
    state_ = State::Idle;
    Idle();
    stream_.expires_after(wait);
    stream_.async_read_some(buffer_.prepare(buffer_.max_size() - buffer_.size()),
                            [self = shared_from_this()](beast::error_code ec, std::size_t got) {
                                self->buffer_.commit(got);
                                self->Busy();
                                if (ec == net::error::operation_aborted &&
                                    self->state_ == State::Idle && self->service_.Stopping()) {
                                    return self->AwaitRequest();  // woken by the stop
                                }
                                if (ec) {
                                    return self->Close();
                                }
                                self->ReadHeader();
                            });
}

void Session::ReadHeader() {
    state_ = State::Reading;
    first_ = false;
    head_ = false;
    route_.reset();
    response_ = {};
    rest_.reset();
    file_.reset();
    parser_.emplace();
    parser_->header_limit(kMaxHeaderBytes);
    parser_->body_limit(service_.Options().maxBodyBytes);
    // One deadline for the whole request: a client that sends a byte at a
    // time is cut off when it runs out, however steadily it sends.
    stream_.expires_after(service_.Options().readTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t got) {
                                if (ec) {
                                    return self->Refuse(ec);
                                }
                                self->OnHeader(got);
                            });
}

void Session::OnHeader(std::size_t headerBytes) {
    const auto& request = parser_->get();
    request_ = std::string(request.method_string()) + " " + std::string(request.target());
    head_ = request.method() == http::verb::head;
    // The parser bounds the request line and the fields each; the limit is
    // for the two together.
    if (headerBytes > kMaxHeaderBytes) {
        return RefuseWith(
            http::status::request_header_fields_too_large,
            "request header longer than " + std::to_string(kMaxHeaderBytes) + " bytes");
    }
    // Framing that a proxy in front may read otherwise than this service
    // does is how requests are smuggled past it.
    const std::size_t hosts = request.count(http::field::host);
    if (hosts > 1 || (hosts == 0 && request.version() >= 11)) {
        return RefuseWith(http::status::bad_request,
                          "malformed HTTP request: an HTTP/1.1 request needs exactly one Host");
    }
    const std::size_t codings = request.count(http::field::transfer_encoding);
    if (codings > 1 ||
        (codings == 1 && !beast::iequals(request[http::field::transfer_encoding], "chunked"))) {
        return RefuseWith(http::status::bad_request,
                          "malformed HTTP request: the only transfer coding taken is chunked");
    }
    // An HTTP/1.0 hop before this one cannot have framed the body by its
    // chunks: the framing is taken for faulty, and the connection closes.
    if (codings > 0 && request.version() < 11) {
        return RefuseWith(http::status::bad_request,
                          "malformed HTTP request: an HTTP/1.0 request has no Transfer-Encoding");
    }
    const Asker asker{peerAddress_, request["X-Forwarded-For"], request[http::field::origin],
                      request[http::field::host]};
    auto decided = service_.Answers().Decide(
        request.method(), request.target(), request[http::field::accept],
        request[http::field::accept_encoding], request[http::field::if_none_match], asker);
    if (auto* route = std::get_if<Route>(&decided)) {
        route_ = std::move(*route);
    } else {
        Take(std::move(std::get<Response>(decided)));
    }
    const bool waits =
        !parser_->is_done() && beast::iequals(request[http::field::expect], "100-continue");
    if (!route_ && waits) {
        // Refused from the header alone: the client need not send the body.
        if (service_.Options().log) {
            request_ += " (body not sent)";
        }
        state_ = State::Answering;
        return Send(false);
    }
    // curl and others wait for this before they send a larger body.
    if (waits) {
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

// Makes room in `body` for the next read, `read` bytes of `total` in. The
// declared length is not taken at its word: the string grows as bytes
// arrive, to twice its size and at least a read more, so that a header
// alone commits a read's worth of memory and not its whole body. What the
// string already holds (a spare's earlier body) is written over, not
// cleared first.
void MakeRoomToRead(std::string& body, std::size_t read, std::size_t total) {
    if (body.size() >= total) {
        body.resize(total);  // shorter: nothing is filled
    } else if (body.size() < read + kBodyReadBytes) {
        body.resize(std::min(total, std::max(read + kBodyReadBytes, 2 * body.size())));
    }
}

void Session::ReadBody() {
    if (parser_->is_done()) {
        return OnRequest();
    }
    std::string& body = parser_->get().body();
    body.swap(worker_.spareBody);
    const auto length = parser_->content_length_remaining();
    if (parser_->chunked() || !length) {
        body.clear();
        return http::async_read(stream_, buffer_, *parser_, Then(&Session::OnRequest));
    }
    // A body of known length goes from the socket straight into its place:
    // through the parser it would be copied once more. The parser has
    // already held the length to --max-body.
    const auto total = static_cast<std::size_t>(*length);
    const std::size_t ahead = std::min(buffer_.size(), total);
    MakeRoomToRead(body, ahead, total);
    net::buffer_copy(net::buffer(body.data(), ahead), buffer_.data());
    buffer_.consume(ahead);
    ReadBodyFrom(ahead, total);
}

void Session::ReadBodyFrom(std::size_t offset, std::size_t total) {
    std::string& body = parser_->get().body();
    if (offset == total) {
        return OnRequest();
    }
    MakeRoomToRead(body, offset, total);
    stream_.async_read_some(
        net::buffer(body.data() + offset, std::min(body.size() - offset, kBodyReadBytes)),
        [self = shared_from_this(), offset, total](beast::error_code ec, std::size_t got) {
            if (ec) {
                return self->Refuse(ec);
            }
            self->ReadBodyFrom(offset + got, total);
        });
}

void Session::OnRequest() {
    state_ = State::Answering;
    const auto& request = parser_->get();
    response_.version(request.version());
    if (route_) {
        // One shop for the whole answer, however many lines it has.
        Take(service_.Answers().Answer(*route_, request.body(), service_.Shop(), worker_.answerer));
    }
    if (!rest_ || !rest_->ReadsBody()) {
        ReleaseBody();  // only the answer, and what it is made of, waits for the client
    }
    Send(request.keep_alive() && (!service_.Stopping() || Pending()));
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
    const bool overflow = ec == http::error::header_limit || ec == http::error::buffer_overflow;
    if (overflow && !parser_->is_header_done()) {
        // The parser fills in the target once the request line is whole.
        if (parser_->get().target().empty()) {
            return RefuseWith(
                http::status::uri_too_long,
                "request line longer than " + std::to_string(kMaxHeaderBytes) + " bytes");
        }
        return RefuseWith(
            http::status::request_header_fields_too_large,
            "request header longer than " + std::to_string(kMaxHeaderBytes) + " bytes");
    }
    if (overflow) {
        return RefuseWith(http::status::payload_too_large,
                          "chunk-size line or trailer longer than " +
                              std::to_string(kMaxBufferedBytes) + " bytes");
    }
    if (ec == http::error::body_limit) {
        return RefuseWith(http::status::payload_too_large,
                          "request body longer than " +
                              std::to_string(service_.Options().maxBodyBytes) + " bytes");
    }
    RefuseWith(http::status::bad_request, "malformed HTTP request: " + ec.message());
}

void Session::RefuseWith(http::status status, const std::string& message) {
    response_ = {};
    response_.version(11);
    response_.result(status);
    response_.set(http::field::content_type, kJson);
    response_.body() = ErrorBody(message);
    if (request_.empty()) {
        request_ = "-";
    }
    Send(false);
}

void Session::Send(bool keepAlive) {
    state_ = State::Answering;
    response_.set(http::field::date, worker_.Date());
    response_.keep_alive(keepAlive);
    // A second under the idle timeout, counted from when the answer is
    // taken: a client or proxy that goes by it closes first, and never
    // sends a request just as the service closes. Under an idle timeout of
    // a second there is no such second to give, and "timeout=0" would tell
    // the client not to reuse a connection kept for it: nothing is said.
    if (const auto seconds = service_.Options().idleTimeout.count() - 1; keepAlive && seconds > 0) {
        response_.set(http::field::keep_alive, "timeout=" + std::to_string(seconds));
    }
    if (rest_) {
        response_.content_length(response_.body().size() + rest_->Left());
    } else if (file_) {
        response_.content_length(response_.body().size() + file_->size());
    } else if (response_.result() == http::status::not_modified) {
        // No content, and no length: a 304's would be the file's.
    } else {
        response_.prepare_payload();
    }
    if (response_.result() == http::status::no_content) {
        // A preflight's answer: no content, and no length or type of one.
        response_.erase(http::field::content_length);
        response_.erase(http::field::content_type);
    }
    if (head_) {
        // The Content-Length of the GET answer, without its content.
        response_.body().clear();
    }
    stream_.expires_after(service_.Options().readTimeout);
    if (file_) {
        return SendFile(keepAlive);
    }
    http::async_write(stream_, response_,
                      [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                          self->OnSent(ec, keepAlive);
                      });
}

// The header and a file's bytes in one write, the bytes from the copy that
// every request for the file shares: two writes would cost a second packet
// and wakeup per answer.
void Session::SendFile(bool keepAlive) {
    const http::fields::writer fields(response_.base(), response_.version(),
                                      response_.result_int());
    headText_.clear();
    const auto header = fields.get();  // a view the range must not outlive
    for (const auto piece : beast::buffers_range_ref(header)) {
        headText_.append(static_cast<const char*>(piece.data()), piece.size());
    }
    // Held by the write until it ends, whatever the cache does meanwhile.
    auto file = std::move(file_);
    const std::array<net::const_buffer, 2> buffers = {
        net::buffer(headText_), head_ ? net::const_buffer() : net::buffer(*file)};
    net::async_write(
        stream_, buffers,
        [self = shared_from_this(), keepAlive, file](beast::error_code ec, std::size_t) {
            self->headText_.clear();
            self->OnSent(ec, keepAlive);
        });
}

// The next part of a long answer; the deadline of the whole answer stays.
void Session::SendRest(bool keepAlive) {
    std::string().swap(response_.body());  // the held part, written
    const std::string* part = rest_->Next(worker_.answerer);
    if (!rest_->ReadsBody()) {
        ReleaseBody();
    }
    if (part == nullptr) {
        // The length sent cannot be kept, so the client must not take what
        // follows.
        if (service_.Options().log) {
            Log("answer made again came out of another length");
        }
        return Close();
    }
    net::async_write(stream_, net::buffer(*part),
                     [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                         self->OnSent(ec, keepAlive);
                     });
}

void Session::ReleaseBody() {
    if (!parser_) {
        return;
    }
    std::string& body = parser_->get().body();
    if (body.capacity() <= kSpareBodyBytes && body.capacity() > worker_.spareBody.capacity()) {
        worker_.spareBody.swap(body);
    }
    std::string().swap(body);
}

void Session::OnSent(beast::error_code ec, bool keepAlive) {
    if (!ec && rest_ && rest_->Left() > 0) {
        return SendRest(keepAlive);
    }
    if (service_.Options().log) {
        Log(std::to_string(response_.result_int()) + " " +
            std::string(response_[http::field::content_length]) +
            (ec ? " not delivered: " + ec.message() : std::string()));
    }
    request_.clear();
    // A connection kept alive holds no request, body or answer while it waits.
    ReleaseBody();
    parser_.reset();
    response_ = {};
    rest_.reset();
    file_.reset();
    if (buffer_.size() == 0) {
        buffer_.shrink_to_fit();
    }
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
    if (ec) {
        return Close();
    }
    stream_.expires_after(std::min<std::chrono::steady_clock::duration>(
        service_.Options().readTimeout, kLingerTimeout));
    Drain();
}

void Session::Drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(buffer_.max_size()),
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
    Busy();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
}

void Session::Log(std::string_view outcome) {
    std::string line = peer_ + " \"";
    AppendPrintable(line, request_.empty() ? std::string_view("-") : request_);
    line += "\" ";
    line += outcome;
    service_.Log().Line(std::move(line));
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
      // A new order is mailed at once: the outbox (started before the
      // first request) is woken after each one stored.
      handler_(options.decimalSeparator, options.offerMoment,
               {options.orders,
                [this] {
                    if (options_.orderTaken) {
                        options_.orderTaken();
                    }
                    WakeOutbox();
                },
                {}},
               options.web),
      workers_(MakeWorkers(options.threads)),
      acceptor_(workers_.front()->context),
      signals_(workers_.front()->context, SIGINT, SIGTERM),
      acceptRetry_(workers_.front()->context) {
    shop_ = options_.shop ? options_.shop : std::make_shared<const ShopFile>(BuiltInShop());
    if (options_.reloadShop) {
        reloadSignal_.add(SIGHUP);
    }
    // Past the descriptor limit a connection is not refused at the bound
    // but left unaccepted, and the idle ones are never closed for it.
    askedConnections_ = options_.maxConnections;
    rlim_t limit = 0;
    const std::size_t room =
        DescriptorRoom(kFixedDescriptors + kDescriptorsPerContext * (workers_.size() + 1) +
                           kDescriptorsPerSignalSet * 2,
                       limit);
    if (room < options_.maxConnections) {
        options_.maxConnections = room;
        fileLimit_ = limit;
    }
}

int Service::Run() {
    beast::error_code ec;
    const tcp::endpoint endpoint(net::ip::make_address(options_.address, ec), options_.port);
    const auto failed = [&](const char* what) {
        std::fprintf(stderr, "framecalc-quote: cannot %s %s port %u: %s\n", what,
                     options_.address.c_str(), unsigned{options_.port}, ec.message().c_str());
        return kExitChecksFailed;
    };
    if (ec) {
        return failed("use the address");
    }
    if (const int error = signals_.Error() != 0 ? signals_.Error()
                          : options_.reloadShop ? reloadSignal_.Error()
                                                : 0) {
        std::fprintf(stderr, "framecalc-quote: cannot take signals: %s\n", std::strerror(error));
        return kExitChecksFailed;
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
    std::string bound = " and at most " + std::to_string(options_.maxConnections) + " connections";
    if (fileLimit_ != 0) {
        bound += " (not the " + std::to_string(askedConnections_) +
                 " of --max-connections: the limit of " + std::to_string(fileLimit_) +
                 " open files leaves room for no more)";
    }
    if (options_.outbox) {
        auto started = orders::Outbox::Start(
            *options_.outbox, [this] { return Shop(); }, log_);
        if (auto* fault = std::get_if<orders::StoreFault>(&started)) {
            std::fprintf(stderr, "framecalc-quote: the orders' database %s: %s\n",
                         options_.outbox->database.c_str(), fault->message.c_str());
            return kExitShopFileRefused;
        }
        outbox_ = std::get<std::unique_ptr<orders::Outbox>>(std::move(started));
    }
    log_.Line("framecalc-quote: serving on http://" + host + ":" + std::to_string(local.port()) +
              "/ with " + std::to_string(workers_.size()) + " threads" + bound);

    signals_.async_wait([this](beast::error_code error, int) {
        if (!error) {
            Stop();
        }
    });
    Accept();
    std::thread reloader;
    std::promise<void> reloaderDone;
    std::future<void> reloaderFinished = reloaderDone.get_future();
    if (options_.reloadShop) {
        AwaitReload();
        reloader = std::thread([this, done = std::move(reloaderDone)]() mutable {
            reloads_.run();
            done.set_value();
        });
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < workers_.size(); ++i) {
        threads.emplace_back([worker = workers_[i].get()] { worker->context.run(); });
    }
    workers_.front()->context.run();
    for (auto& thread : threads) {
        thread.join();
    }
    if (reloader.joinable()) {
        // A reload waiting for its file to settle is dropped; one reading
        // is waited for a moment, but one stuck in the file system (a
        // server that does not answer) must not hold the stop.
        reloads_.stop();
        if (reloaderFinished.wait_for(kStopGrace) == std::future_status::ready) {
            reloader.join();
        } else {
            reloader.detach();
            reloadLeftRunning_ = true;
            log_.Line("framecalc-quote: a reload still reading the shop's settings is left behind");
        }
    }
    // A send under way is cancelled and made again at the next start; a
    // mail server that holds curl past that does not hold the stop.
    if (outbox_ && !outbox_->Stop(kStopGrace * 3)) {
        outboxLeftRunning_ = true;
        static_cast<void>(outbox_.release());
        log_.Line("framecalc-quote: orders: a send still under way is left behind");
    }
    log_.Line("framecalc-quote: stopped");
    // A standard error that takes nothing must not keep the process alive.
    log_.Finish(1s);
    return kExitSuccess;
}

void Service::Accept() {
    if (stopping_) {
        return;
    }
    if (connections_ >= options_.maxConnections) {
        acceptPaused_ = true;
        return AwaitRoom();
    }
    Worker& worker = *workers_[nextWorker_++ % workers_.size()];
    const net::any_io_executor executor = worker.context.get_executor();
    acceptor_.async_accept(executor, [this, &worker](beast::error_code ec, tcp::socket socket) {
        if (!ec) {
            // Even when the stop has come meanwhile: dropping the socket
            // could reset a client that has sent its request.
            StartSession(worker, std::move(socket));
        }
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
        Accept();
    });
}

void Service::StartSession(Worker& worker, tcp::socket socket) {
    ++connections_;
    // Made on its worker's thread, so that it also ends there.
    net::post(worker.context, [this, &worker, socket = std::move(socket)]() mutable {
        std::make_shared<Session>(*this, worker, std::move(socket))->Start();
    });
}

// At the bound, new connections wait in the listen queue; once one is
// there, the connection that has waited longest for a request is closed to
// make room for it, so that idle clients cannot lock the others out.
void Service::AwaitRoom() {
    acceptor_.async_wait(tcp::acceptor::wait_read, [this](beast::error_code ec) {
        if (ec || stopping_ || !acceptPaused_) {
            return;
        }
        MakeRoom();
        // Looked at again later: every connection may be busy, or the one
        // chosen may have just begun a request.
        acceptRetry_.expires_after(kRoomRetry);
        acceptRetry_.async_wait([this](beast::error_code error) {
            if (!error && acceptPaused_ && !stopping_) {
                AwaitRoom();
            }
        });
    });
}

void Service::MakeRoom() {
    Worker* chosen = nullptr;
    std::int64_t oldest = kNoneIdle;
    for (auto& worker : workers_) {
        const std::int64_t since = worker->oldestIdle;
        if (since < oldest) {
            oldest = since;
            chosen = worker.get();
        }
    }
    if (chosen != nullptr) {
        net::post(chosen->context, [chosen] { chosen->CloseLongestIdle(); });
    }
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
        beast::error_code ec;
        acceptor_.cancel(ec);
        acceptRetry_.cancel();
        Accept();
    }
}

void Service::Stop() {
    stoppedAt_ = std::chrono::steady_clock::now();
    stopping_ = true;
    acceptRetry_.cancel();
    beast::error_code ec;
    acceptor_.cancel(ec);
    // Clients already in the listen queue are taken and answered: closing
    // the queue with them in it would reset their connections.
    acceptor_.non_blocking(true, ec);
    while (!ec) {
        Worker& worker = *workers_[nextWorker_++ % workers_.size()];
        tcp::socket socket = acceptor_.accept(worker.context, ec);
        if (!ec) {
            StartSession(worker, std::move(socket));
        }
    }
    acceptor_.close(ec);
    // Only now: whoever reads this may count on new connections being refused.
    log_.Line("framecalc-quote: stopping after the requests under way");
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

void Service::AwaitReload() {
    reloadSignal_.async_wait([this](beast::error_code error, int) {
        if (error) {
            return;
        }
        // A reload under way takes the file as it is once it settles: a
        // signal meanwhile asks for nothing more.
        if (!settling_) {
            settling_ = true;
            looks_ = 0;
            lastLook_.reset();
            LookAgain();
        }
        AwaitReload();
    });
}

Service::Look Service::LookAtShop() {
    const ShopFileStamp* settled =
        lastLook_ && lastLook_->file.stamp ? &*lastLook_->file.stamp : nullptr;
    return {options_.reloadShop(*Shop(), settled)};
}

// The file is looked at, and looked at again a moment later: only when it
// was the same both times is it read, and taken if it stayed so while it
// was read, so that a file an editor is writing in place is never taken
// half-written.
void Service::LookAgain() {
    Look look = LookAtShop();
    if (lastLook_ && look.file.read && look.SameFileAs(*lastLook_)) {
        settling_ = false;
        lastLook_.reset();
        return Reload(*std::move(look.file.read));
    }
    if (++looks_ >= kMaxSettleLooks) {
        settling_ = false;
        lastLook_.reset();
        const ShopFileFault fault{
            look.file.path,
            0,
            {},
            "kept changing for " + std::to_string(kMaxSettleLooks * kSettle / 1s) + " s"};
        log_.Line("framecalc-quote: shop settings: " + fault.Text() +
                  " (not reloaded: the settings in effect are kept)");
        return;
    }
    lastLook_ = std::move(look);
    settle_.expires_after(kSettle);
    settle_.async_wait([this](beast::error_code error) {
        if (!error) {
            LookAgain();
        }
    });
}

// Written whether or not --log is given: whoever sent the signal must learn
// whether the file was taken.
void Service::Reload(std::variant<ShopFile, ShopFileFault> loaded) {
    if (const auto* fault = std::get_if<ShopFileFault>(&loaded)) {
        log_.Line("framecalc-quote: shop settings: " + fault->Text() +
                  " (not reloaded: the settings in effect are kept)");
        return;
    }
    auto shop = std::make_shared<const ShopFile>(std::move(std::get<ShopFile>(loaded)));
    const std::string from = shop->Path.empty() ? "the built-in settings" : shop->Path;
    {
        const std::lock_guard lock(shopMutex_);
        // The settings replaced are freed below, or by the last request
        // that still answers from them.
        shop_.swap(shop);
    }
    log_.Line("framecalc-quote: shop settings reloaded from " + from);
    // The database and the mail server were taken at the start.
    const auto startTerms = [](const ShopFile& file) {
        const OrdersTerms terms = file.Orders.value_or(OrdersTerms{});
        return std::tuple(file.Orders.has_value(), terms.Database, terms.MailFrom, terms.SmtpUrl,
                          terms.SmtpUser, terms.SmtpPasswordFile);
    };
    if (startTerms(*shop) != startTerms(*Shop())) {
        log_.Line(
            "framecalc-quote: the orders' database, mail server and password file (and whether "
            "orders are taken) as changed take effect at the next start");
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
#ifdef __GLIBC__
    // A request's body and answer are large and live only until the answer
    // is sent. A fixed threshold keeps every such block mapped on its own,
    // so that it goes back to the system when freed: after a burst of large
    // requests the service does not go on holding their memory.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    // Before the first thread starts, so that every thread inherits it.
    sigset_t taken;
    sigemptyset(&taken);
    for (const int signal : kSignals) {
        if (signal != SIGHUP || options.reloadShop) {
            sigaddset(&taken, signal);
        }
    }
    pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    auto service = std::make_unique<Service>(options);
    const int status = service->Run();
    if (service->ReloadLeftRunning() || service->OutboxLeftRunning()) {
        // The reload stuck in the file system still uses the service, the
        // reader's statics and the allocator, and may come back at any
        // moment: exit() would destroy them under it. Run() has written the
        // log's last lines; what the C library buffers is written, and the
        // process ends without destructors.
        static_cast<void>(service.release());
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }
    return status;
}

}  // namespace framecalc::serve
