#include "service/serve.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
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
#include <condition_variable>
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
#include <unordered_set>
#include <vector>

#include "protocol/jsonl.h"
#include "quote/numeric.h"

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
// Log lines waiting for standard error; beyond this they are dropped.
constexpr std::size_t kMaxQueuedLogBytes = std::size_t{64} << 10;
constexpr std::int64_t kNoneIdle = INT64_MAX;
// The descriptors the service holds besides its connections: standard
// input, output and error, the listening socket, the settings file being
// read and a margin for the library's own. Each io_context adds its epoll,
// timer and wake-up descriptors, and each set of signals one.
constexpr std::size_t kFixedDescriptors = 3 + 1 + 1 + 8;
constexpr std::size_t kDescriptorsPerContext = 3;
constexpr std::size_t kDescriptorsPerSignalSet = 1;
// Every answer is JSON or JSON Lines, in UTF-8.
constexpr std::string_view kJson = "application/json; charset=utf-8";
constexpr std::string_view kJsonLines = "application/jsonl; charset=utf-8";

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
// A POST /quotes answer up to about this long is made whole and held until
// the client has taken it. A longer one is measured first without being
// held, for its Content-Length, then made again in parts of about
// kAnswerPartBytes as the socket takes them: a client that reads nothing
// makes the service hold its request and one part, whatever the answer's
// length.
constexpr std::size_t kHeldAnswerBytes = std::size_t{256} << 10;
constexpr std::size_t kAnswerPartBytes = std::size_t{64} << 10;
// What the kernel buffers of an answer the client has not read counts in
// the service's memory as well; left to itself it grows to 4 MiB a
// connection. Fixed (the kernel counts it twice), it costs a long answer
// read at once more wakeups: about 0.3 ms of processor per MB on loopback.
constexpr int kSendBufferBytes = 256 << 10;

// Log lines written by a thread of their own, so that a standard error
// that nobody reads (a full pipe, a stalled journal) never holds up an
// answer or the stop: when the queue is full, lines are dropped, counted,
// and the count is logged once standard error takes lines again.
class LogWriter {
  public:
    LogWriter() : state_(std::make_shared<State>()), thread_(Write, state_) {}
    ~LogWriter() { Finish(0s); }
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    void Line(std::string line) {
        line += '\n';
        const std::lock_guard lock(state_->mutex);
        if (state_->bytes + line.size() > kMaxQueuedLogBytes) {
            ++state_->dropped;
            return;
        }
        state_->bytes += line.size();
        state_->queue += line;
        state_->changed.notify_all();
    }

    // Writes what is queued, waiting at most `wait` for standard error; a
    // writer still stuck then is left to the end of the process.
    void Finish(std::chrono::milliseconds wait) {
        if (!thread_.joinable()) {
            return;
        }
        std::unique_lock lock(state_->mutex);
        state_->finishing = true;
        state_->changed.notify_all();
        const bool done = state_->changed.wait_for(lock, wait, [&] { return state_->done; });
        lock.unlock();
        if (done) {
            thread_.join();
        } else {
            thread_.detach();
        }
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::string queue;
        std::size_t bytes = 0;
        std::size_t dropped = 0;
        bool finishing = false;
        bool done = false;
    };

    static void Write(std::shared_ptr<State> state) {
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->changed.wait(lock, [&] {
                return !state->queue.empty() || state->dropped > 0 || state->finishing;
            });
            if (state->queue.empty() && state->dropped == 0) {
                state->done = true;
                state->changed.notify_all();
                return;
            }
            std::string text;
            text.swap(state->queue);
            state->bytes = 0;
            if (state->dropped > 0) {
                text += "framecalc-quote: " + std::to_string(state->dropped) +
                        " log lines dropped (standard error was not taking them)\n";
                state->dropped = 0;
            }
            lock.unlock();
            // Lines go out whole, so that those of other processes on the
            // same journal never split them; a closed standard error only
            // loses the log.
            std::string_view rest = text;
            while (!rest.empty()) {
                const ssize_t wrote = ::write(STDERR_FILENO, rest.data(), rest.size());
                if (wrote < 0 && errno == EINTR) {
                    continue;
                }
                if (wrote <= 0) {
                    break;
                }
                rest.remove_prefix(static_cast<std::size_t>(wrote));
            }
            lock.lock();
        }
    }

    std::shared_ptr<State> state_;
    std::thread thread_;
};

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

// The answer lines of a POST /quotes body, made a part at a time.
class BatchLines {
  public:
    explicit BatchLines(std::string_view body) : source_(body) { lines_.Feed(body); }

    // Appends the answers of the next lines to `out` until it holds `upTo`
    // bytes or the lines end. False once there are more than kMaxBatchLines.
    bool Append(std::string& out, std::size_t upTo, jsonl::LineAnswerer& answerer,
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
    // Passes over lines already answered.
    void Skip(std::size_t count) {
        while (count_ < count && Next()) {
            ++count_;
        }
    }
    bool Done() const { return done_; }
    std::size_t Count() const { return count_; }
    std::string_view Source() const { return source_; }
    // Where in the source the lines not yet taken begin, at the line break
    // before them (so that a BatchLines of that rest takes no byte-order
    // mark there), when it is known: after a line cut out of the source.
    std::optional<std::size_t> Resume() const {
        if (end_ == std::string_view::npos) {
            return std::nullopt;
        }
        return std::min(source_.find('\n', end_), source_.size());
    }

  private:
    std::optional<jsonl::Line> Next() {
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

    std::string_view source_;
    std::size_t end_ = std::string_view::npos;
    jsonl::LineSplitter lines_;
    std::size_t count_ = 0;
    bool finished_ = false;
    bool done_ = false;
};

// What is left to write of an answer too long to be held whole.
struct AnswerRest {
    std::shared_ptr<const ShopFile> shop;  // the one the held part came from
    std::size_t bytes = 0;                 // answer bytes yet to write
    // The request lines not yet answered, copied out of the body, which is
    // then given back; else `lines` reads the body itself.
    std::string requests;
    bool ownRequests = false;
    std::optional<BatchLines> lines;
    std::string part;
};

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
    // The buffer of a body read before, kept for the next: a buffer new
    // for each body is memory fresh from the system, each page of it
    // cleared by the kernel as the body is first written.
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
    enum class Resource { Quote, Quotes, Settings, Health };

    void AwaitRequest();
    void ReadHeader();
    void OnHeader(std::size_t headerBytes);
    void ReadBody();
    void ReadBodyFrom(std::size_t offset);
    void OnRequest();
    void Refuse(beast::error_code ec);
    void RefuseWith(http::status status, const std::string& message);
    std::optional<Resource> Route(const Request& request);
    void Answer(Resource resource, const Request& request);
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
    std::optional<AnswerRest> rest_;  // of a long POST /quotes answer
    std::optional<Resource> resource_;
    std::string separator_;
    State state_ = State::Idle;
    bool first_ = true;      // no request yet: a shorter wait for it
    bool head_ = false;      // the request is HEAD: the answer has no body
    bool stopWait_ = false;  // waiting, after the stop, for a request on its way
    std::list<Session*>::iterator idleAt_;
    std::chrono::steady_clock::time_point idleSince_;
    bool listedIdle_ = false;
    std::size_t lingered_ = 0;
    std::string peer_;     // for the log
    std::string request_;  // the request line, for the log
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

// What a request asks for, decided from its header alone: the resource and
// the decimal separator, or else the refusal in response_.
std::optional<Session::Resource> Session::Route(const Request& request) {
    const std::string_view target = request.target();
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    response_.set(http::field::content_type, kJson);
    Resource resource;
    if (path == "/quote") {
        resource = Resource::Quote;
    } else if (path == "/quotes") {
        resource = Resource::Quotes;
    } else if (path == "/settings") {
        resource = Resource::Settings;
    } else if (path == "/health") {
        resource = Resource::Health;
    } else {
        response_.result(http::status::not_found);
        response_.body() =
            ErrorBody("no such path (POST /quote, POST /quotes, GET /settings, GET /health)");
        return std::nullopt;
    }
    const bool post = resource == Resource::Quote || resource == Resource::Quotes;
    const http::verb method = request.method();
    if (post ? method != http::verb::post
             : method != http::verb::get && method != http::verb::head) {
        response_.result(http::status::method_not_allowed);
        response_.set(http::field::allow, post ? "POST" : "GET, HEAD");
        response_.body() = ErrorBody(post ? "use POST here" : "use GET here");
        return std::nullopt;
    }
    if (post) {
        if (const auto error =
                ReadSeparator(query, service_.Options().decimalSeparator, separator_)) {
            response_.result(http::status::bad_request);
            response_.body() = ErrorBody(*error);
            return std::nullopt;
        }
    }
    return resource;
}

// The answer to one whole request of `resource`.
void Session::Answer(Resource resource, const Request& request) {
    auto& body = response_.body();
    response_.result(http::status::ok);
    // One shop for the whole answer, however many lines it has.
    const std::shared_ptr<const ShopFile> shop = service_.Shop();
    if (resource == Resource::Settings) {
        jsonl::AppendSettings(body, *shop, jsonl::SettingsFile::LeftOut);
        return;
    }
    if (resource == Resource::Health) {
        body = "{\"status\":\"ok\"}\n";
        return;
    }
    if (resource == Resource::Quote) {
        std::string_view text = request.body();
        // As --jsonl and /quotes take it: a byte-order mark is no part of the request.
        if (text.starts_with("\xEF\xBB\xBF")) {
            text.remove_prefix(3);
        }
        // Exactly the answer line that --jsonl gives for this request.
        if (worker_.answerer.Answer(body, text, {separator_, shop->Shop()})) {
            response_.result(http::status::bad_request);
        }
        body += '\n';
        return;
    }
    // One answer line per non-empty line, as --jsonl gives them.
    response_.set(http::field::content_type, kJsonLines);
    const QuoteContext context{separator_, shop->Shop()};
    BatchLines lines(request.body());
    bool within = lines.Append(body, kHeldAnswerBytes, worker_.answerer, context);
    const std::size_t answered = lines.Count();
    const auto resume = lines.Resume();
    std::size_t length = body.size();
    std::string line;
    while (within && !lines.Done()) {
        line.clear();
        within = lines.Append(line, 1, worker_.answerer, context);
        length += line.size();
    }
    if (!within) {
        response_.set(http::field::content_type, kJson);
        response_.result(http::status::payload_too_large);
        body = ErrorBody("more than " + std::to_string(kMaxBatchLines) +
                         " request lines; send them in several requests");
        return;
    }
    if (answered < lines.Count()) {
        rest_.emplace();
        rest_->shop = shop;
        rest_->bytes = length - body.size();
        if (resume) {
            rest_->requests = request.body().substr(*resume);
            rest_->ownRequests = true;
            rest_->lines.emplace(rest_->requests);
        } else {
            rest_->lines.emplace(request.body());
            rest_->lines->Skip(answered);
        }
    }
}

void Session::Start() {
    worker_.sessions.insert(this);
    beast::error_code ec;
    // Answers are written whole; waiting to fill a packet only adds delay.
    stream_.socket().set_option(tcp::no_delay(true), ec);
    stream_.socket().set_option(net::socket_base::send_buffer_size(kSendBufferBytes), ec);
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
    resource_.reset();
    response_ = {};
    rest_.reset();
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
    resource_ = Route(request);
    const bool waits =
        !parser_->is_done() && beast::iequals(request[http::field::expect], "100-continue");
    if (!resource_ && waits) {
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

void Session::ReadBody() {
    if (parser_->is_done()) {
        return OnRequest();
    }
    std::string& body = parser_->get().body();
    body.swap(worker_.spareBody);
    body.clear();
    const auto length = parser_->content_length_remaining();
    if (parser_->chunked() || !length) {
        return http::async_read(stream_, buffer_, *parser_, Then(&Session::OnRequest));
    }
    // A body of known length goes from the socket straight into its place:
    // through the parser it would be copied once more. The parser has
    // already held the length to --max-body.
    const std::size_t ahead = std::min<std::size_t>(buffer_.size(), *length);
    body.resize(static_cast<std::size_t>(*length));
    net::buffer_copy(net::buffer(body.data(), ahead), buffer_.data());
    buffer_.consume(ahead);
    ReadBodyFrom(ahead);
}

void Session::ReadBodyFrom(std::size_t offset) {
    std::string& body = parser_->get().body();
    if (offset == body.size()) {
        return OnRequest();
    }
    stream_.async_read_some(
        net::buffer(body.data() + offset, std::min(body.size() - offset, kBodyReadBytes)),
        [self = shared_from_this(), offset](beast::error_code ec, std::size_t got) {
            if (ec) {
                return self->Refuse(ec);
            }
            self->ReadBodyFrom(offset + got);
        });
}

void Session::OnRequest() {
    state_ = State::Answering;
    const auto& request = parser_->get();
    response_.version(request.version());
    if (resource_) {
        Answer(*resource_, request);
    }
    if (!rest_ || rest_->ownRequests) {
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
    if (keepAlive) {
        // A second under the idle timeout, counted from when the answer is
        // taken: a client or proxy that goes by it closes first, and never
        // sends a request just as the service closes.
        const auto seconds = service_.Options().idleTimeout.count() - 1;
        response_.set(http::field::keep_alive, "timeout=" + std::to_string(seconds));
    }
    if (rest_) {
        response_.content_length(response_.body().size() + rest_->bytes);
    } else {
        response_.prepare_payload();
    }
    if (head_) {
        // The Content-Length of the GET answer, without its content.
        response_.body().clear();
    }
    stream_.expires_after(service_.Options().readTimeout);
    http::async_write(stream_, response_,
                      [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                          self->OnSent(ec, keepAlive);
                      });
}

// The next part of a long answer, from the same shop, lines and separator
// as the part held; the deadline of the whole answer stays.
void Session::SendRest(bool keepAlive) {
    std::string().swap(response_.body());  // the held part, written
    std::string& part = rest_->part;
    part.clear();
    const QuoteContext context{separator_, rest_->shop->Shop()};
    BatchLines& lines = *rest_->lines;
    lines.Append(part, kAnswerPartBytes, worker_.answerer, context);
    // The requests answered are given back once they are many: a long line
    // is not held beside its long answer while the client waits.
    if (const auto resume = lines.Resume();
        resume && *resume >= kHeldAnswerBytes && !lines.Done()) {
        std::string left(lines.Source().substr(*resume));
        rest_->requests.swap(left);
        rest_->lines.emplace(rest_->requests);
        rest_->ownRequests = true;
        ReleaseBody();
    }
    if (part.empty() || part.size() > rest_->bytes) {
        // Never: the same lines give the same answers. The length sent
        // cannot be kept, so the client must not take what follows.
        if (service_.Options().log) {
            Log("answer made again came out of another length");
        }
        return Close();
    }
    rest_->bytes -= part.size();
    net::async_write(stream_, net::buffer(part),
                     [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                         self->OnSent(ec, keepAlive);
                     });
}

void Session::ReleaseBody() {
    if (!parser_) {
        return;
    }
    std::string& body = parser_->get().body();
    if (body.capacity() > worker_.spareBody.capacity()) {
        worker_.spareBody.swap(body);
    }
    std::string().swap(body);
}

void Session::OnSent(beast::error_code ec, bool keepAlive) {
    if (!ec && rest_ && rest_->bytes > 0) {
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
        return 1;
    };
    if (ec) {
        return failed("use the address");
    }
    if (const int error = signals_.Error() != 0 ? signals_.Error()
                          : options_.reloadShop ? reloadSignal_.Error()
                                                : 0) {
        std::fprintf(stderr, "framecalc-quote: cannot take signals: %s\n", std::strerror(error));
        return 1;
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
    log_.Line("framecalc-quote: stopped");
    // A standard error that takes nothing must not keep the process alive.
    log_.Finish(1s);
    return 0;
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
    if (service->ReloadLeftRunning()) {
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
