// The LibreOffice module: Word's automation names mapped onto Writer's UNO
// API. The office is reached through a named pipe and started when nothing
// answers there; the SDK's own bootstrap is not used because it waits for
// ever when the office never answers.
#include "actions/office/office_module.h"

#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "actions/detached_process.h"

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OString;
using rtl::OUString;

namespace framecalc {
namespace {

OUString FromUtf8(std::string_view text) {
    return OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

std::string ToUtf8(const OUString& text) {
    const OString bytes = OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(bytes.getStr(), static_cast<std::size_t>(bytes.getLength()));
}

// The UNO runtime of this process, made once and shared by every connection.
class LocalRuntime {
  public:
    LocalRuntime() {
        const OUString program = FromUtf8(FRAMECALC_OFFICE_PROGRAM_DIR);
        rtl::Bootstrap::set("URE_BOOTSTRAP", "vnd.sun.star.pathname:" + program + "/fundamentalrc");
        context_ = cppu::defaultBootstrap_InitialComponentContext("file://" + program + "/unorc");
    }
    ~LocalRuntime() {
        try {
            Reference<css::lang::XComponent> component(context_, UNO_QUERY);
            context_.clear();
            if (component.is()) {
                component->dispose();
            }
        } catch (...) {
            // Whatever the runtime raises: a destructor may not throw, and at
            // the end of the run no one is left to be told.
        }
    }
    LocalRuntime(const LocalRuntime&) = delete;
    LocalRuntime& operator=(const LocalRuntime&) = delete;

    const Reference<css::uno::XComponentContext>& Context() const { return context_; }

  private:
    Reference<css::uno::XComponentContext> context_;
};

// What a call into the office gives: its body's value, nothing for none.
template <class F>
using CallValue = std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, std::monostate,
                                     std::invoke_result_t<F&>>;

AutomationFault Closed(std::string_view what) {
    return {AutomationFailure::ConnectionLost,
            std::string(what) + ": the connection to LibreOffice is closed"};
}

AutomationFault NotPrivate(const std::string& socket) {
    return {AutomationFailure::Refused, "The office's pipe is not private to this user: " + socket};
}

template <class T>
bool FailedWith(const AutomationResult<T>& result, AutomationFailure kind) {
    const auto* fault = std::get_if<AutomationFault>(&result);
    return fault != nullptr && fault->kind == kind;
}

// Runs `body` where UNO's exceptions (which do not derive from
// std::exception) arise, and gives them as a fault with the office's
// message. Anything else (no memory) is no office's answer and passes on.
template <class F>
AutomationResult<CallValue<F>> Guarded(std::string_view what, F&& body) {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            body();
            return std::monostate{};
        } else {
            return body();
        }
    } catch (const css::lang::DisposedException&) {
        return Closed(what);
    } catch (const css::uno::Exception& e) {
        std::string message = ToUtf8(e.Message);
        if (message.empty()) {
            message = std::string(what) + " failed in LibreOffice";
        }
        return AutomationFault{AutomationFailure::Refused, std::move(message)};
    }
}

// The object model's members raise their fault, as COM's members do
// (automation.h); everything beneath them gives it as a value.
template <class T>
T ValueOrRaise(AutomationResult<T> result) {
    if (auto* fault = std::get_if<AutomationFault>(&result)) {
        throw AutomationError(std::move(*fault));
    }
    return std::get<T>(std::move(result));
}

struct Session;

// One connection to the office: the pipe and the UNO bridge over it, shared
// by every object made through it and closed when the last one goes. UNO
// gives every bridge of a process the same proxy for the same remote
// object, so a second bridge to the same office would hand out the first
// one's proxies, which die with it: one connection serves all, and when it
// is lost, every proxy taken through it is dropped before the next one is
// made.
//
// Every call runs on a thread of its own while the caller waits for at most
// the deadline, in the caller's CallWaiter when it gave one (the window
// goes on drawing meanwhile). The first call, which connects, may take as
// long as an office takes to start; once the office has answered, a call
// that takes longer than the much shorter call deadline means it hangs. A
// call that misses its deadline fails with NoAnswer and is left to finish
// on its thread, so an office that was only slow (or stopped for a while)
// stays usable for the next click; the threads still waiting are ended
// when the connection closes.
class OfficeConnection {
  public:
    OfficeConnection(std::shared_ptr<LocalRuntime> runtime, std::chrono::milliseconds callDeadline,
                     std::shared_ptr<CallWaiter> waiter)
        : runtime_(std::move(runtime)), deadline_(callDeadline), waiter_(std::move(waiter)) {}
    ~OfficeConnection() {
        Reference<css::lang::XComponent> bridge;
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
            bridge = std::move(bridge_);
        }
        remote_.clear();
        try {
            if (bridge.is()) {
                bridge->dispose();  // the office keeps its documents
            }
        } catch (...) {
            // The office went away first, and the bridge may raise anything:
            // a destructor has no one to tell.
        }
        // Closing the bridge ends the calls still waiting for an answer.
        for (auto& call : waiting_) {
            call.thread.join();
        }
    }
    OfficeConnection(const OfficeConnection&) = delete;
    OfficeConnection& operator=(const OfficeConnection&) = delete;

    // Connects to the pipe and fetches the office's component context,
    // waiting for at most `deadline` for the office to answer.
    AutomationStatus Open(const std::string& pipeName, std::chrono::milliseconds deadline) {
        firstDeadline_ = deadline;
        auto remote =
            Call("Connect", [this, pipe = FromUtf8(pipeName), context = runtime_->Context()] {
                const auto connection =
                    css::connection::Connector::create(context)->connect("pipe,name=" + pipe);
                const Reference<css::bridge::XBridge> bridge =
                    css::bridge::BridgeFactory::create(context)->createBridge("", "urp", connection,
                                                                              nullptr);
                {
                    // Kept at once, so that closing the connection ends this
                    // call too should the office not answer it.
                    const std::lock_guard lock(mutex_);
                    bridge_.set(bridge, UNO_QUERY_THROW);
                    if (closing_) {
                        bridge_->dispose();
                    }
                }
                return Reference<css::uno::XComponentContext>(
                    bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
            });
        if (auto* fault = std::get_if<AutomationFault>(&remote)) {
            return std::move(*fault);
        }
        remote_ = std::get<0>(std::move(remote));
        return {};
    }

    const Reference<css::uno::XComponentContext>& Remote() const { return remote_; }

    // Sessions whose proxies are dropped when the connection is lost.
    void Register(const std::shared_ptr<Session>& session) { sessions_.push_back(session); }

    bool Lost() const { return lost_; }

    // Runs `body` on a thread of its own and waits for at most the
    // deadline. `body` must hold copies of what it uses, as it may outlive
    // the wait.
    template <class F>
    AutomationResult<CallValue<F>> Call(std::string_view what, F body) {
        using Result = AutomationResult<CallValue<F>>;
        if (lost_) {
            return Closed(what);
        }
        JoinFinished();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        auto task = std::make_shared<std::packaged_task<Result()>>(
            [body = std::move(body), what = std::string(what)]() mutable {
                return Guarded(what, body);
            });
        auto result = task->get_future();
        std::thread worker;
        try {
            worker = std::thread([task, finished, waiter = waiter_]() mutable {
                (*task)();
                task.reset();  // the body's proxies go on this thread
                *finished = true;
                if (waiter) {
                    waiter->Wake();
                }
            });
        } catch (const std::system_error& error) {  // no thread to be had now
            return AutomationFault{AutomationFailure::Refused, error.what()};
        }
        const auto until =
            std::chrono::steady_clock::now() + (answered_ ? deadline_ : firstDeadline_);
        const auto ready = [&result] {
            return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        const bool inTime = waiter_ ? waiter_->WaitUntil(ready, until)
                                    : result.wait_until(until) == std::future_status::ready;
        if (!inTime) {
            waiting_.push_back({std::move(worker), std::move(finished)});
            return AutomationFault{AutomationFailure::NoAnswer,
                                   std::string(what) + ": LibreOffice did not answer in time"};
        }
        answered_ = true;
        worker.join();
        Result value = result.get();
        if (FailedWith(value, AutomationFailure::ConnectionLost)) {
            DropProxies();
        }
        return value;
    }

  private:
    struct WaitingCall {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void JoinFinished() {
        std::erase_if(waiting_, [](WaitingCall& call) {
            if (!*call.finished) {
                return false;
            }
            call.thread.join();
            return true;
        });
    }

    void DropProxies();

    std::shared_ptr<LocalRuntime> runtime_;
    std::chrono::milliseconds deadline_;
    std::chrono::milliseconds firstDeadline_{0};
    bool answered_ = false;
    std::shared_ptr<CallWaiter> waiter_;
    std::mutex mutex_;
    bool closing_ = false;  // with bridge_, guarded by mutex_
    Reference<css::lang::XComponent> bridge_;
    Reference<css::uno::XComponentContext> remote_;
    bool lost_ = false;
    std::vector<std::weak_ptr<Session>> sessions_;
    std::vector<WaitingCall> waiting_;
};

// One application object's state: its office desktop and the documents it
// added, newest last.
struct Session {
    std::shared_ptr<OfficeConnection> connection;
    Reference<css::frame::XDesktop2> desktop;
    std::vector<Reference<css::frame::XModel>> documents;
    bool visible = false;
};

void OfficeConnection::DropProxies() {
    lost_ = true;
    remote_.clear();
    for (const auto& weak : sessions_) {
        if (const auto session = weak.lock()) {
            session->desktop.clear();
            session->documents.clear();
        }
    }
    sessions_.clear();
}

void ShowDocument(const Reference<css::frame::XModel>& model, bool visible) {
    const Reference<css::frame::XFrame> frame = model->getCurrentController()->getFrame();
    const Reference<css::awt::XWindow> window = frame->getContainerWindow();
    window->setVisible(visible);
    if (visible) {
        if (Reference<css::awt::XTopWindow> top{window, UNO_QUERY}; top.is()) {
            top->toFront();
        }
        frame->activate();
    }
}

// Line breaks as Word takes them in typed text: CR LF, CR and LF alike end a
// paragraph. Writer makes a paragraph of each CR in inserted text, but a
// line break within the paragraph of each LF.
OUString ParagraphText(std::string_view text) {
    std::string converted;
    converted.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            converted += '\r';
        } else if (text[i] == '\n') {
            converted += '\r';
        } else {
            converted += text[i];
        }
    }
    return FromUtf8(converted);
}

std::string StringArgument(std::span<const AutomationValue> args, std::string_view member) {
    if (args.size() != 1 || !std::holds_alternative<std::string>(args[0])) {
        throw AutomationError(std::string(member) + " takes one string");
    }
    return std::get<std::string>(args[0]);
}

[[noreturn]] void Unknown(std::string_view object, std::string_view member) {
    throw AutomationError("Unknown name: " + std::string(object) + "." + std::string(member));
}

// The part of the object model that has neither writable properties nor
// properties with arguments.
class ReadOnlyObject : public AutomationObject {
  public:
    explicit ReadOnlyObject(std::string_view name) : name_(name) {}
    void PutProperty(std::string_view member, const AutomationValue&,
                     std::span<const AutomationValue>) override {
        Unknown(name_, member);
    }
    AutomationValue GetProperty(std::string_view member,
                                std::span<const AutomationValue>) override {
        Unknown(name_, member);
    }
    AutomationValue CallMethod(std::string_view member, std::span<const AutomationValue>) override {
        Unknown(name_, member);
    }

  protected:
    std::string_view name_;
};

class Selection final : public ReadOnlyObject {
  public:
    Selection(std::shared_ptr<Session> session, Reference<css::frame::XModel> document)
        : ReadOnlyObject("Selection"),
          session_(std::move(session)),
          document_(std::move(document)) {}

    AutomationValue CallMethod(std::string_view member,
                               std::span<const AutomationValue> args) override {
        if (member != "TypeText") {
            Unknown(name_, member);
        }
        ValueOrRaise(session_->connection->Call(
            member, [document = document_, text = ParagraphText(StringArgument(args, member))] {
                Reference<css::text::XTextViewCursorSupplier> supplier(
                    document->getCurrentController(), UNO_QUERY_THROW);
                const Reference<css::text::XTextViewCursor> cursor = supplier->getViewCursor();
                const Reference<css::text::XTextRange> at(cursor.get());
                cursor->getText()->insertString(at, text, false);
            }));
        return {};
    }

  private:
    std::shared_ptr<Session> session_;
    Reference<css::frame::XModel> document_;
};

class Documents final : public ReadOnlyObject {
  public:
    explicit Documents(std::shared_ptr<Session> session)
        : ReadOnlyObject("Documents"), session_(std::move(session)) {}

    AutomationValue CallMethod(std::string_view member,
                               std::span<const AutomationValue> args) override {
        if (member != "Add") {
            Unknown(name_, member);
        }
        if (!args.empty()) {
            throw AutomationError("Documents.Add takes no arguments here");
        }
        session_->documents.push_back(ValueOrRaise(session_->connection->Call(
            member, [desktop = session_->desktop, visible = session_->visible] {
                css::uno::Sequence<css::beans::PropertyValue> load(1);
                load.getArray()[0].Name = "Hidden";
                load.getArray()[0].Value <<= !visible;
                Reference<css::frame::XModel> model(
                    desktop->loadComponentFromURL("private:factory/swriter", "_blank", 0, load),
                    UNO_QUERY_THROW);
                if (visible) {
                    ShowDocument(model, true);
                }
                return model;
            })));
        return {};
    }

  private:
    std::shared_ptr<Session> session_;
};

class Application final : public ReadOnlyObject {
  public:
    explicit Application(std::shared_ptr<Session> session)
        : ReadOnlyObject("Application"), session_(std::move(session)) {}

    void PutProperty(std::string_view member, const AutomationValue& value,
                     std::span<const AutomationValue> args) override {
        if (member != "Visible" || !args.empty()) {
            Unknown(name_, member);
        }
        const bool* visible = std::get_if<bool>(&value);
        if (visible == nullptr) {
            throw AutomationError("Visible takes a boolean");
        }
        session_->visible = *visible;
        if (session_->documents.empty()) {
            return;
        }
        ValueOrRaise(session_->connection->Call(
            member, [documents = session_->documents, visible = *visible] {
                for (const auto& document : documents) {
                    ShowDocument(document, visible);
                }
            }));
    }

    AutomationValue GetProperty(std::string_view member,
                                std::span<const AutomationValue> args) override {
        if (!args.empty()) {
            Unknown(name_, member);
        }
        if (member == "Documents") {
            return AutomationRef(std::make_shared<Documents>(session_));
        }
        if (member == "Selection") {
            if (session_->documents.empty()) {
                throw AutomationError("There is no document");
            }
            return AutomationRef(std::make_shared<Selection>(session_, session_->documents.back()));
        }
        Unknown(name_, member);
    }

  private:
    std::shared_ptr<Session> session_;
};

// The pipe's socket, where the office's runtime puts it: in the first of
// /tmp and /var/tmp that is writable, named after the user and the pipe.
std::optional<std::string> PipeSocketPath(const std::string& pipeName) {
    for (const char* dir : {"/tmp", "/var/tmp"}) {
        if (::access(dir, W_OK) == 0) {
            return std::string(dir) + "/OSL_PIPE_" + std::to_string(::getuid()) + "_" + pipeName;
        }
    }
    return std::nullopt;
}

enum class SocketState { Absent, Usable, Refused };

// Whether the socket may be connected to: a socket of this user that no one
// else may write to, in a folder where no one else can replace it (one that
// others may write to must be sticky). Anything else may be another user's
// relay to an office of their own, and is never connected to. The checks
// do not follow links and run before every connection.
SocketState CheckSocket(const std::string& path) {
    const uid_t me = ::geteuid();
    struct stat dir {};
    const std::string folder = path.substr(0, path.rfind('/'));
    if (::lstat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) ||
        (dir.st_uid != 0 && dir.st_uid != me) ||
        ((dir.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (dir.st_mode & S_ISVTX) == 0)) {
        return SocketState::Refused;
    }
    struct stat socket {};
    if (::lstat(path.c_str(), &socket) != 0) {
        return errno == ENOENT ? SocketState::Absent : SocketState::Refused;
    }
    if (!S_ISSOCK(socket.st_mode) || socket.st_uid != me ||
        (socket.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return SocketState::Refused;
    }
    return SocketState::Usable;
}

// Ends an office that this program started: the whole process group, the
// start script's children with it. The group's leader has exited at once
// (it only forks the office); were its number in use by a process again,
// the group would no longer be the office's, and it is left alone.
void EndOffice(pid_t group) {
    if (::kill(group, 0) != 0 && errno == ESRCH) {
        ::kill(-group, SIGKILL);
    }
}

class OfficeAutomation final : public Automation {
  public:
    explicit OfficeAutomation(const OfficeModuleOptions& options)
        : officeProgram_(options.officeProgram != nullptr && *options.officeProgram != '\0'
                             ? options.officeProgram
                             : FRAMECALC_OFFICE_PROGRAM_DIR "/soffice"),
          pipeName_(options.pipeName),
          userInstallation_(options.userInstallation != nullptr ? options.userInstallation : ""),
          startDeadline_(options.startDeadlineMs),
          callDeadline_(options.callDeadlineMs) {}

    void SetCallWaiter(std::shared_ptr<CallWaiter> waiter) override { waiter_ = std::move(waiter); }

    AutomationRef CreateObject(std::string_view progId) override {
        if (progId != "Word.Application") {
            throw AutomationError("Unknown program identifier: " + std::string(progId));
        }
        return ValueOrRaise(Create());
    }

  private:
    using Connected = AutomationResult<std::shared_ptr<OfficeConnection>>;

    AutomationResult<AutomationRef> Create() {
        if (!runtime_) {
            auto runtime = Guarded("Bootstrap", [] { return std::make_shared<LocalRuntime>(); });
            if (auto* fault = std::get_if<AutomationFault>(&runtime)) {
                return std::move(*fault);
            }
            runtime_ = std::get<0>(std::move(runtime));
        }
        // The connection of the objects still alive, while it lasts; a new
        // one when the office has gone away since.
        if (auto connection = connection_.lock(); connection && !connection->Lost()) {
            auto application = NewApplication(std::move(connection));
            if (!FailedWith(application, AutomationFailure::ConnectionLost)) {
                return application;
            }
        }
        auto connection = Connect();
        if (auto* fault = std::get_if<AutomationFault>(&connection)) {
            return std::move(*fault);
        }
        connection_ = std::get<0>(connection);
        return NewApplication(std::get<0>(std::move(connection)));
    }

    static AutomationResult<AutomationRef> NewApplication(
        std::shared_ptr<OfficeConnection> connection) {
        auto desktop = connection->Call("Desktop", [remote = connection->Remote()] {
            return css::frame::Desktop::create(remote);
        });
        if (auto* fault = std::get_if<AutomationFault>(&desktop)) {
            return std::move(*fault);
        }
        auto session = std::make_shared<Session>();
        session->desktop = std::get<0>(std::move(desktop));
        connection->Register(session);
        session->connection = std::move(connection);
        return AutomationRef(std::make_shared<Application>(std::move(session)));
    }

    // `deadline`: how long the office may take to answer the connection.
    Connected Open(std::chrono::milliseconds deadline) {
        auto connection = std::make_shared<OfficeConnection>(runtime_, callDeadline_, waiter_);
        if (auto status = connection->Open(pipeName_, deadline); !status) {
            return *status.Fault();
        }
        return connection;
    }

    Connected Connect() {
        const auto socket = PipeSocketPath(pipeName_);
        if (!socket) {
            return AutomationFault{AutomationFailure::Unavailable,
                                   "No folder for the office's pipe"};
        }
        switch (CheckSocket(*socket)) {
            case SocketState::Refused:
                return NotPrivate(*socket);
            case SocketState::Usable:
                // An office that is there but hangs: starting another would
                // not help. Any other fault: a socket left behind by an
                // office that has ended.
                if (auto connection = Open(startDeadline_);
                    !std::holds_alternative<AutomationFault>(connection) ||
                    FailedWith(connection, AutomationFailure::NoAnswer)) {
                    return connection;
                }
                break;
            case SocketState::Absent:
                break;
        }
        return Start(*socket);
    }

    // While the office starts: the caller's waiter keeps its window drawing.
    void Pause(std::chrono::milliseconds pause) {
        if (waiter_) {
            waiter_->WaitUntil([] { return false; }, std::chrono::steady_clock::now() + pause);
        } else {
            std::this_thread::sleep_for(pause);
        }
    }

    // An office started here, ended when it goes unless it answered: on a
    // fault and on an exception alike.
    class StartedOffice {
      public:
        explicit StartedOffice(pid_t group) : group_(group) {}
        ~StartedOffice() {
            if (!answered_) {
                EndOffice(group_);
            }
        }
        StartedOffice(const StartedOffice&) = delete;
        StartedOffice& operator=(const StartedOffice&) = delete;
        void Answered() { answered_ = true; }

      private:
        pid_t group_;
        bool answered_ = false;
    };

    // Starts the office, accepting on the pipe, and connects once it
    // answers. Its files, the pipe's socket among them, are private to the
    // user. An office started here that never answers is ended, so that the
    // next export does not start yet another.
    Connected Start(const std::string& socket) {
        std::vector<std::string> argv{
            officeProgram_, "--accept=pipe,name=" + pipeName_ + ";urp;StarOffice.ComponentContext",
            "--norestore", "--nologo", "--nodefault"};
        if (!userInstallation_.empty()) {
            argv.push_back("-env:UserInstallation=" + userInstallation_);
        }
        const auto group = SpawnDetached(argv, SpawnOptions{0077});
        if (!group) {
            return AutomationFault{AutomationFailure::Unavailable,
                                   "LibreOffice could not be started: " + officeProgram_};
        }
        StartedOffice office(*group);
        const auto until = std::chrono::steady_clock::now() + startDeadline_;
        while (std::chrono::steady_clock::now() < until) {
            Pause(std::chrono::milliseconds(100));
            const SocketState state = CheckSocket(socket);
            if (state == SocketState::Refused) {
                return NotPrivate(socket);
            }
            if (state != SocketState::Usable) {
                continue;
            }
            auto connection = Open(std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                until - std::chrono::steady_clock::now()),
                                            std::chrono::milliseconds(100)));
            if (std::holds_alternative<std::shared_ptr<OfficeConnection>>(connection)) {
                office.Answered();
                return connection;
            }
            if (FailedWith(connection, AutomationFailure::NoAnswer)) {
                return connection;
            }
            // not accepting yet
        }
        return AutomationFault{AutomationFailure::NoAnswer, "LibreOffice did not answer in time"};
    }

    std::string officeProgram_;
    std::string pipeName_;
    std::string userInstallation_;
    std::chrono::milliseconds startDeadline_;
    std::chrono::milliseconds callDeadline_;
    std::shared_ptr<CallWaiter> waiter_;
    std::shared_ptr<LocalRuntime> runtime_;
    std::weak_ptr<OfficeConnection> connection_;
};

}  // namespace
}  // namespace framecalc

extern "C" __attribute__((visibility("default"))) framecalc::Automation*
framecalc_office_automation(const framecalc::OfficeModuleOptions* options) {
    if (options == nullptr || options->version != framecalc::kOfficeModuleVersion ||
        options->pipeName == nullptr) {
        return nullptr;
    }
    try {
        return new framecalc::OfficeAutomation(*options);
    } catch (...) {  // nothing may leave a C entry point; the loader reports null
        return nullptr;
    }
}
