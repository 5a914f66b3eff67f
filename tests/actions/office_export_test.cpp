// The export into a real LibreOffice: the office is started by the export on
// a virtual display of the test's own, with a throw-away profile, and what
// arrived is read back through UNO independently of the module.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "actions/office_automation.h"
#include "actions/word_export.h"
#include "quote/quote.h"

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace framecalc {
namespace {

namespace fs = std::filesystem;

std::string ToUtf8(const OUString& text) {
    const rtl::OString bytes = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(bytes.getStr(), static_cast<std::size_t>(bytes.getLength()));
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 2;
    }
}

struct WriterDocument {
    std::vector<std::string> paragraphs;
    bool visible = false;
};

// Reads the office's Writer documents over a connection of its own.
class OfficeReader {
  public:
    explicit OfficeReader(const std::string& pipe) {
        const OUString program = OUString::createFromAscii(FRAMECALC_OFFICE_PROGRAM_DIR);
        rtl::Bootstrap::set("URE_BOOTSTRAP", "vnd.sun.star.pathname:" + program + "/fundamentalrc");
        local_ = cppu::defaultBootstrap_InitialComponentContext("file://" + program + "/unorc");
        const auto connection = css::connection::Connector::create(local_)->connect(
            "pipe,name=" + OUString::createFromAscii(pipe.c_str()));
        const Reference<css::bridge::XBridge> bridge =
            css::bridge::BridgeFactory::create(local_)->createBridge("", "urp", connection,
                                                                     nullptr);
        bridge_.set(bridge, UNO_QUERY_THROW);
        const Reference<css::uno::XComponentContext> remote(
            bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
        desktop_ = css::frame::Desktop::create(remote);
    }
    ~OfficeReader() {
        desktop_.clear();
        bridge_->dispose();
    }

    std::vector<WriterDocument> Documents() const {
        std::vector<WriterDocument> documents;
        const auto components = desktop_->getComponents()->createEnumeration();
        while (components->hasMoreElements()) {
            const Reference<css::text::XTextDocument> text(components->nextElement(), UNO_QUERY);
            if (!text.is()) {
                continue;
            }
            WriterDocument document;
            const Reference<css::container::XEnumerationAccess> access(text->getText(),
                                                                       UNO_QUERY_THROW);
            const auto paragraphs = access->createEnumeration();
            while (paragraphs->hasMoreElements()) {
                const Reference<css::text::XTextRange> paragraph(paragraphs->nextElement(),
                                                                 UNO_QUERY_THROW);
                document.paragraphs.push_back(ToUtf8(paragraph->getString()));
            }
            const Reference<css::frame::XModel> model(text, UNO_QUERY_THROW);
            const Reference<css::awt::XWindow2> window(
                model->getCurrentController()->getFrame()->getContainerWindow(), UNO_QUERY_THROW);
            document.visible = window->isVisible();
            documents.push_back(std::move(document));
        }
        return documents;
    }

  private:
    Reference<css::uno::XComponentContext> local_;
    Reference<css::lang::XComponent> bridge_;
    Reference<css::frame::XDesktop2> desktop_;
};

// Every process whose command line names `token`: the office that the
// export started for this test, found by its unique pipe name.
std::vector<pid_t> ProcessesNaming(const std::string& token) {
    std::vector<pid_t> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::ostringstream cmdline;
        cmdline << in.rdbuf();
        if (cmdline.str().find(token) != std::string::npos) {
            pids.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return pids;
}

class OfficeExport : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/framecalc-office-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        profile_ = pattern;
        pipe_ = "framecalc_test_" + std::to_string(::getpid());
        // The office is started detached; as subreaper this process gets it
        // as a child, to end and reap at the end.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        StartDisplay();
    }

    static void TearDownTestSuite() {
        for (const pid_t pid : ProcessesNaming(pipe_)) {
            ::kill(pid, SIGKILL);
        }
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
        }
        while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
        std::error_code ignored;
        fs::remove_all(profile_, ignored);
        // The killed office leaves its pipe's socket behind.
        for (const auto& entry : fs::directory_iterator("/tmp", ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("OSL_PIPE_") && name.ends_with("_" + pipe_)) {
                fs::remove(entry.path(), ignored);
            }
        }
    }

    // Xvfb on a display number it picks itself.
    static void StartDisplay() {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        xvfb_ = ::fork();
        ASSERT_GE(xvfb_, 0);
        if (xvfb_ == 0) {
            // Should the test die, the display goes with it, and the office
            // on it follows when its display connection breaks.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                     "1280x1024x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string display;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') {
            display += c;
        }
        ::close(fds[0]);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", (":" + display).c_str(), 1);
    }

    static OfficeOptions Options() {
        OfficeOptions options;
        options.modulePath = FRAMECALC_OFFICE_MODULE_PATH;
        options.pipeName = pipe_;
        options.userInstallation = "file://" + profile_.string();
        options.startDeadline = std::chrono::minutes(5);
        return options;
    }

    static double TimedExport(Automation& automation, AutomationRef& held,
                              const std::string& memo) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(ExportDescription([&] { return memo; }, automation, held));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    static inline fs::path profile_;
    static inline std::string pipe_;
    static inline pid_t xvfb_ = -1;
};

TEST_F(OfficeExport, AnswerTextArrivesAsParagraphsInNewVisibleDocuments) {
    FrameRequest request;
    request.FrameMaterial = FrameMaterial::Gold;
    request.Steklo = true;
    const std::string memo = std::get<QuoteResult>(CalcFrame(request, ",")).DescriptionText;
    const std::vector<std::string> lines = SplitLines(memo);
    ASSERT_GE(lines.size(), 8u);

    const auto automation = MakeOfficeAutomation(Options());
    AutomationRef wordAutomation;
    const double cold = TimedExport(*automation, wordAutomation, memo);
    ASSERT_NE(wordAutomation, nullptr);
    const AutomationRef first = wordAutomation;
    const double warm = TimedExport(*automation, wordAutomation, memo);
    EXPECT_NE(wordAutomation, first) << "the second export reused the first object";

    std::cout << "export from a cold office: " << cold << " s, from a running office: " << warm
              << " s\n";
    RecordProperty("cold_export_seconds", std::to_string(cold));
    RecordProperty("warm_export_seconds", std::to_string(warm));

    const OfficeReader reader(pipe_);
    const auto documents = reader.Documents();
    ASSERT_EQ(documents.size(), 2u);
    for (const auto& document : documents) {
        EXPECT_EQ(document.paragraphs, lines);
        EXPECT_TRUE(document.visible);
    }
}

TEST_F(OfficeExport, ReleasingTheReferenceLeavesTheOfficeAndItsDocuments) {
    {
        const auto automation = MakeOfficeAutomation(Options());
        AutomationRef wordAutomation;
        ASSERT_TRUE(ExportDescription([] { return std::string("Строка 1\r\nСтрока 2"); },
                                      *automation, wordAutomation));
        wordAutomation.reset();
    }
    const OfficeReader reader(pipe_);
    bool found = false;
    for (const auto& document : reader.Documents()) {
        found = found || document.paragraphs == std::vector<std::string>{"Строка 1", "Строка 2"};
    }
    EXPECT_TRUE(found);
}

// A held object that must survive a failed export untouched.
class Earlier final : public AutomationObject {
  public:
    void PutProperty(std::string_view, const AutomationValue&,
                     std::span<const AutomationValue>) override {}
    AutomationValue GetProperty(std::string_view, std::span<const AutomationValue>) override {
        return {};
    }
    AutomationValue CallMethod(std::string_view, std::span<const AutomationValue>) override {
        return {};
    }
};

struct AbsentCase {
    const char* name;
    std::string modulePath;
    std::string officeProgram;
    std::chrono::milliseconds deadline;
};

TEST_F(OfficeExport, WithoutTheOfficeTheExportFailsSilently) {
    const AbsentCase cases[] = {
        // The deadline is far beyond the test's timeout: returning at all
        // shows that a missing office is noticed at once.
        {"no module", "/nonexistent/framecalc_office.so", "", std::chrono::hours(1)},
        {"no office program", FRAMECALC_OFFICE_MODULE_PATH, "/nonexistent/soffice",
         std::chrono::hours(1)},
        {"office never answers", FRAMECALC_OFFICE_MODULE_PATH, "/bin/true",
         std::chrono::seconds(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeOptions options = Options();
        options.modulePath = c.modulePath;
        options.officeProgram = c.officeProgram;
        options.pipeName = pipe_ + "_absent";
        options.startDeadline = c.deadline;
        const auto automation = MakeOfficeAutomation(options);
        const AutomationRef earlier = std::make_shared<Earlier>();
        AutomationRef wordAutomation = earlier;
        bool typed = true;
        EXPECT_NO_THROW(typed = ExportDescription([] { return std::string("текст"); }, *automation,
                                                  wordAutomation));
        EXPECT_FALSE(typed);
        EXPECT_EQ(wordAutomation, earlier);
    }
}

}  // namespace
}  // namespace framecalc
