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
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <utility>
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

// Runs `body`, turning UNO's exceptions (which do not derive from
// std::exception) into AutomationError with the office's message.
template <class F>
auto Guarded(std::string_view what, F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const css::uno::Exception& e) {
        std::string message = ToUtf8(e.Message);
        if (message.empty()) {
            message = std::string(what) + " failed in LibreOffice";
        }
        throw AutomationError(message);
    }
}

// The UNO runtime of this process, made once and shared by every session.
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
        } catch (...) {  // nothing to be done at the end of the run
        }
    }
    LocalRuntime(const LocalRuntime&) = delete;
    LocalRuntime& operator=(const LocalRuntime&) = delete;

    const Reference<css::uno::XComponentContext>& Context() const { return context_; }

  private:
    Reference<css::uno::XComponentContext> context_;
};

// One connection to the office and the documents added through it. It lives
// as long as any object handed out for it.
struct Session {
    std::shared_ptr<LocalRuntime> runtime;
    Reference<css::lang::XComponent> bridge;
    Reference<css::frame::XDesktop2> desktop;
    std::vector<Reference<css::frame::XModel>> documents;  // added here, newest last
    bool visible = false;

    ~Session() {
        try {
            documents.clear();
            desktop.clear();
            if (bridge.is()) {
                bridge->dispose();  // the office keeps its documents
            }
            bridge.clear();
        } catch (...) {  // the office went away first
        }
    }
};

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
        const OUString text = ParagraphText(StringArgument(args, member));
        Guarded(member, [&] {
            Reference<css::text::XTextViewCursorSupplier> supplier(
                document_->getCurrentController(), UNO_QUERY_THROW);
            const Reference<css::text::XTextViewCursor> cursor = supplier->getViewCursor();
            const Reference<css::text::XTextRange> at(cursor.get());
            cursor->getText()->insertString(at, text, false);
        });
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
        Guarded(member, [&] {
            css::uno::Sequence<css::beans::PropertyValue> load(1);
            load.getArray()[0].Name = "Hidden";
            load.getArray()[0].Value <<= !session_->visible;
            Reference<css::frame::XModel> model(session_->desktop->loadComponentFromURL(
                                                    "private:factory/swriter", "_blank", 0, load),
                                                UNO_QUERY_THROW);
            session_->documents.push_back(model);
            if (session_->visible) {
                ShowDocument(model, true);
            }
        });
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
        Guarded(member, [&] {
            for (const auto& document : session_->documents) {
                ShowDocument(document, *visible);
            }
        });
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

class OfficeAutomation final : public Automation {
  public:
    explicit OfficeAutomation(const OfficeModuleOptions& options)
        : officeProgram_(options.officeProgram != nullptr && *options.officeProgram != '\0'
                             ? options.officeProgram
                             : FRAMECALC_OFFICE_PROGRAM_DIR "/soffice"),
          pipeName_(options.pipeName),
          userInstallation_(options.userInstallation != nullptr ? options.userInstallation : ""),
          deadline_(options.startDeadlineMs) {}

    AutomationRef CreateObject(std::string_view progId) override {
        if (progId != "Word.Application") {
            throw AutomationError("Unknown program identifier: " + std::string(progId));
        }
        if (!runtime_) {
            runtime_ = Guarded("Bootstrap", [] { return std::make_shared<LocalRuntime>(); });
        }
        return std::make_shared<Application>(Connect());
    }

  private:
    std::shared_ptr<Session> TryConnect() {
        try {
            const auto& context = runtime_->Context();
            const auto connection = css::connection::Connector::create(context)->connect(
                "pipe,name=" + FromUtf8(pipeName_));
            const Reference<css::bridge::XBridge> bridge =
                css::bridge::BridgeFactory::create(context)->createBridge("", "urp", connection,
                                                                          nullptr);
            auto session = std::make_shared<Session>();
            session->runtime = runtime_;
            session->bridge.set(bridge, UNO_QUERY_THROW);
            const Reference<css::uno::XComponentContext> remote(
                bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
            session->desktop = css::frame::Desktop::create(remote);
            return session;
        } catch (const css::uno::Exception&) {
            return nullptr;  // not (yet) accepting
        }
    }

    std::shared_ptr<Session> Connect() {
        if (auto session = TryConnect()) {
            return session;
        }
        std::vector<std::string> argv{
            officeProgram_, "--accept=pipe,name=" + pipeName_ + ";urp;StarOffice.ComponentContext",
            "--norestore", "--nologo", "--nodefault"};
        if (!userInstallation_.empty()) {
            argv.push_back("-env:UserInstallation=" + userInstallation_);
        }
        if (!SpawnDetached(argv)) {
            throw AutomationError("LibreOffice could not be started: " + officeProgram_);
        }
        const auto until = std::chrono::steady_clock::now() + deadline_;
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (auto session = TryConnect()) {
                return session;
            }
        }
        throw AutomationError("LibreOffice did not answer in time");
    }

    std::string officeProgram_;
    std::string pipeName_;
    std::string userInstallation_;
    std::chrono::milliseconds deadline_;
    std::shared_ptr<LocalRuntime> runtime_;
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
    } catch (...) {
        return nullptr;
    }
}
