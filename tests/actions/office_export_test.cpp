// The export into a real LibreOffice: the office is started by the export on
// a virtual display of the test's own, with a throw-away profile, and what
// arrived is read back by a separate process through UNO. Stand-in offices
// (small scripts) show how the export treats an office that never answers
// and a pipe that is not private.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "actions/office_automation.h"
#include "actions/word_export.h"
#include "protocol/build_settings.h"
#include "quote/quote.h"
#include "tests/actions/office_test_support.h"

namespace framecalc {
namespace {

namespace fs = std::filesystem;
using test::OfficeTestEnvironment;
using test::PipeSocket;
using test::ProcessesNaming;
using test::ReadOffice;
using test::SplitLines;
using test::WriterDocument;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string FrameAnswer() {
    FrameRequest request;
    request.FrameMaterial = FrameMaterial::Gold;
    request.Steklo = true;
    return std::get<QuoteResult>(CalcFrame(request, {",", kShopSettings})).DescriptionText;
}

std::string PocketAnswer() {
    PocketRequest request;
    request.PocketKind = PocketKind::Deep;
    request.MountingApplies = false;
    return std::get<QuoteResult>(CalcPocket(request, {",", kShopSettings})).DescriptionText;
}

std::string TornAnswer() {
    return std::get<QuoteResult>(CalcTorn(TornRequest{}, {",", kShopSettings})).DescriptionText;
}

long CountDocuments(const std::vector<WriterDocument>& documents,
                    const std::vector<std::string>& paragraphs) {
    return std::count_if(documents.begin(), documents.end(),
                         [&](const WriterDocument& d) { return d.paragraphs == paragraphs; });
}

// The documents of the office on `pipe`, or none when no office runs there.
std::vector<WriterDocument> ReadOfficeIfRunning(const std::string& pipe) {
    try {
        return ReadOffice(pipe);
    } catch (const std::exception&) {
        return {};
    }
}

bool Export(Automation& automation, AutomationRef& held, const std::string& memo) {
    return ExportDescription([&] { return memo; }, automation, held);
}

void Signal(const std::vector<pid_t>& pids, int signal) {
    for (const pid_t pid : pids) {
        ::kill(pid, signal);
    }
}

// True once the process is gone: reaped here (this process is the
// subreaper of everything the export starts) or never a child of ours.
bool Ended(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid || (::kill(pid, 0) != 0 && errno == ESRCH)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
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

// An office that starts a child and then never answers. It writes down its
// file-creation mask, its arguments and the two process ids.
struct StandInOffice {
    fs::path program;
    fs::path out;

    StandInOffice(const fs::path& folder, const std::string& name) : out(folder / name) {
        fs::create_directories(out);
        program = out / "soffice";
        std::ofstream script(program);
        script << "#!/bin/sh\n"
               << "out='" << out.string() << "'\n"
               << "umask > \"$out/mask\"\n"
               << "printf '%s\\n' \"$@\" > \"$out/args\"\n"
               << "sleep 600 &\n"
               << "echo $$ $! > \"$out/pids.part\" && mv \"$out/pids.part\" \"$out/pids\"\n"
               << "wait\n";
        script.close();
        fs::permissions(program, fs::perms::owner_all);
    }

    bool Started() const { return fs::exists(out / "args"); }

    std::vector<pid_t> Pids() const {
        std::istringstream in(ReadFile(out / "pids"));
        return {std::istream_iterator<pid_t>(in), {}};
    }

    // The pipe name from the --accept argument.
    std::string Pipe() const {
        const std::regex accept("--accept=pipe,name=([^;]*);urp;StarOffice.ComponentContext");
        std::smatch match;
        const std::string args = ReadFile(out / "args");
        return std::regex_search(args, match, accept) ? match[1].str() : std::string();
    }
};

class OfficeExport : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // An open mask here: the office's files must be private all the same.
        ::umask(0);
        environment_ = new OfficeTestEnvironment();
        pipe_ = environment_->NewPipe("office");
    }

    static void TearDownTestSuite() {
        delete environment_;
        environment_ = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(environment_->Ready()) << "no virtual display"; }
    void TearDown() override {
        EXPECT_TRUE(environment_->Ready()) << "the virtual display went away during the test";
    }

    static OfficeOptions Options() { return environment_->Options(pipe_); }

    static OfficeOptions StandIn(const StandInOffice& office, const std::string& pipe) {
        OfficeOptions options = environment_->Options(pipe);
        options.officeProgram = office.program.string();
        options.startDeadline = std::chrono::seconds(2);
        options.callDeadline = std::chrono::seconds(2);
        return options;
    }

    static inline OfficeTestEnvironment* environment_ = nullptr;
    static inline std::string pipe_;
};

// One quote, then "Описание" again and again: each export makes a document
// of its own, whatever became of the objects of the exports before it.
TEST_F(OfficeExport, EveryExportMakesItsOwnVisibleDocumentAfterTheEarlierObjectIsReleased) {
    const std::array<std::string, 3> answers{FrameAnswer(), PocketAnswer(), TornAnswer()};
    const auto automation = MakeOfficeAutomation(Options());
    AutomationRef wordAutomation;
    std::weak_ptr<AutomationObject> previous;
    const std::size_t before = ReadOfficeIfRunning(pipe_).size();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE("export " + std::to_string(i + 1));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(Export(*automation, wordAutomation, answers[i]));
        std::cout << "export " << i + 1 << ": "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                  << " s\n";
        ASSERT_NE(wordAutomation, nullptr);
        EXPECT_TRUE(previous.expired()) << "the object of the export before is still alive";
        previous = wordAutomation;

        const auto documents = ReadOffice(pipe_);
        EXPECT_EQ(documents.size(), before + i + 1);
        for (std::size_t j = 0; j <= i; ++j) {
            EXPECT_EQ(CountDocuments(documents, SplitLines(answers[j])), 1) << "answer " << j + 1;
        }
        EXPECT_TRUE(std::all_of(documents.begin(), documents.end(),
                                [](const WriterDocument& d) { return d.visible; }));
    }
}

TEST_F(OfficeExport, ReleasingTheReferenceLeavesTheOfficeAndItsDocuments) {
    {
        const auto automation = MakeOfficeAutomation(Options());
        AutomationRef wordAutomation;
        ASSERT_TRUE(Export(*automation, wordAutomation, "Строка 1\r\nСтрока 2"));
        wordAutomation.reset();
    }
    EXPECT_EQ(CountDocuments(ReadOffice(pipe_), {"Строка 1", "Строка 2"}), 1);
}

// The office was started under this test's open mask, yet its pipe is
// closed to every other user.
TEST_F(OfficeExport, TheOfficesPipeIsPrivateToTheUser) {
    const auto automation = MakeOfficeAutomation(Options());
    AutomationRef wordAutomation;
    ASSERT_TRUE(Export(*automation, wordAutomation, "частный канал"));
    struct stat socket {};
    ASSERT_EQ(::lstat(PipeSocket(pipe_).c_str(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_uid, ::geteuid());
    EXPECT_EQ(socket.st_mode & 077, 0u) << std::oct << socket.st_mode;
}

// An office that stops answering (here: stopped by a signal) costs one
// deadline: while creating, the export fails silently; while typing, with
// an error. Once it answers again, the next export works.
TEST_F(OfficeExport, AHungOfficeCostsOneDeadlineAndTheNextExportWorks) {
    OfficeOptions options = Options();
    options.callDeadline = std::chrono::seconds(3);
    const auto automation = MakeOfficeAutomation(options);
    AutomationRef wordAutomation;
    ASSERT_TRUE(Export(*automation, wordAutomation, "до остановки"));
    const auto office = ProcessesNaming("--accept=pipe,name=" + pipe_ + ";");
    ASSERT_FALSE(office.empty());

    Signal(office, SIGSTOP);
    const AutomationRef held = wordAutomation;
    bool typed = true;
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(typed = Export(*automation, wordAutomation, "во время остановки"));
    // An office that has answered once gets the call deadline, not the far
    // longer one of an office that is starting.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, options.startDeadline / 2);
    EXPECT_FALSE(typed);
    Signal(office, SIGCONT);

    ASSERT_TRUE(StartWordDocument(*automation, wordAutomation));
    Signal(office, SIGSTOP);
    const std::array<AutomationValue, 1> text{std::string("не дойдёт")};
    EXPECT_THROW(AsObject(wordAutomation->GetProperty("Selection"), "Selection")
                     ->CallMethod("TypeText", text),
                 AutomationError);
    Signal(office, SIGCONT);

    ASSERT_TRUE(Export(*automation, wordAutomation, "после остановки"));
    EXPECT_EQ(CountDocuments(ReadOffice(pipe_), {"после остановки"}), 1);
}

// At exit the program lets go of its objects while a call may still wait
// for a stopped office: closing the connection ends that call, so the
// program can end.
TEST_F(OfficeExport, ReleasingEverythingWhileTheOfficeIsStoppedReturns) {
    OfficeOptions options = Options();
    options.callDeadline = std::chrono::seconds(2);
    auto automation = MakeOfficeAutomation(options);
    AutomationRef wordAutomation;
    ASSERT_TRUE(Export(*automation, wordAutomation, "до выхода"));
    const auto office = ProcessesNaming("--accept=pipe,name=" + pipe_ + ";");
    ASSERT_FALSE(office.empty());
    Signal(office, SIGSTOP);
    EXPECT_FALSE(Export(*automation, wordAutomation, "при выходе"));
    wordAutomation.reset();
    automation.reset();
    Signal(office, SIGCONT);
    SUCCEED() << "released without waiting for the office";
}

// The office quits (here: killed) while the window still holds an object of
// its connection, and leaves its pipe's socket behind: the next click finds
// the connection lost, the socket dead, and starts an office anew.
TEST_F(OfficeExport, AfterTheOfficeHasQuitTheNextExportStartsItAgain) {
    const std::string pipe = environment_->NewPipe("quit");
    OfficeOptions options = environment_->Options(pipe);
    // A profile of its own: with the shared one, the office of the other
    // tests would take this pipe over, and be the one killed.
    options.userInstallation = "file://" + (environment_->Folder() / "quit-profile").string();
    const auto automation = MakeOfficeAutomation(options);
    AutomationRef wordAutomation;
    ASSERT_TRUE(Export(*automation, wordAutomation, "до выхода"));
    const auto office = ProcessesNaming("--accept=pipe,name=" + pipe + ";");
    ASSERT_FALSE(office.empty());
    Signal(office, SIGKILL);
    for (const pid_t pid : office) {
        ASSERT_TRUE(Ended(pid)) << "process " << pid << " is still running";
    }
    ASSERT_TRUE(fs::exists(fs::symlink_status(PipeSocket(pipe)))) << "no socket left behind";

    const AutomationRef held = wordAutomation;
    EXPECT_TRUE(Export(*automation, wordAutomation, "после выхода"));
    EXPECT_NE(wordAutomation, held);
    EXPECT_EQ(CountDocuments(ReadOffice(pipe), {"после выхода"}), 1);
    EXPECT_EQ(CountDocuments(ReadOffice(pipe), {"до выхода"}), 0) << "the same office still runs";
}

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
    const std::string pipe = environment_->NewPipe("absent");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeOptions options = environment_->Options(pipe);
        options.modulePath = c.modulePath;
        options.officeProgram = c.officeProgram;
        options.startDeadline = c.deadline;
        const auto automation = MakeOfficeAutomation(options);
        const AutomationRef earlier = std::make_shared<Earlier>();
        AutomationRef wordAutomation = earlier;
        bool typed = true;
        EXPECT_NO_THROW(typed = Export(*automation, wordAutomation, "текст"));
        EXPECT_FALSE(typed);
        EXPECT_EQ(wordAutomation, earlier);
    }
}

// An office that this program started and that never answered is ended with
// the processes it started, so that the next click does not find it hanging
// there (or start yet another). It ran with a private file-creation mask.
TEST_F(OfficeExport, AnOfficeThatNeverAnswersIsEndedWithItsChildren) {
    const StandInOffice office(environment_->Folder(), "silent");
    const auto automation = MakeOfficeAutomation(StandIn(office, environment_->NewPipe("silent")));
    AutomationRef wordAutomation;
    EXPECT_FALSE(Export(*automation, wordAutomation, "текст"));
    ASSERT_TRUE(office.Started());
    EXPECT_EQ(ReadFile(office.out / "mask"), "0077\n");
    const auto pids = office.Pids();
    ASSERT_EQ(pids.size(), 2u);
    for (const pid_t pid : pids) {
        EXPECT_TRUE(Ended(pid)) << "process " << pid << " is still running";
    }
}

// Without a pipe name of the caller's, each Automation makes one that no
// other user could have guessed: not derived from the user id, and another
// for every run of the program.
TEST_F(OfficeExport, EachAutomationGetsAPipeNameOfItsOwn) {
    std::vector<std::string> names;
    for (const char* run : {"first", "second"}) {
        const StandInOffice office(environment_->Folder(), std::string("named-") + run);
        OfficeOptions options = StandIn(office, "");
        options.startDeadline = std::chrono::milliseconds(300);
        const auto automation = MakeOfficeAutomation(options);
        AutomationRef wordAutomation;
        EXPECT_FALSE(Export(*automation, wordAutomation, "текст"));
        ASSERT_TRUE(office.Started());
        names.push_back(office.Pipe());
        for (const pid_t pid : office.Pids()) {
            EXPECT_TRUE(Ended(pid));
        }
    }
    const std::regex random("framecalc_[0-9a-f]{32}");
    for (const auto& name : names) {
        EXPECT_TRUE(std::regex_match(name, random)) << name;
        EXPECT_EQ(name.find(std::to_string(::getuid()) + "_"), std::string::npos) << name;
    }
    EXPECT_NE(names[0], names[1]);
}

// A listening socket made by the test where the office's would be.
class Listener {
  public:
    explicit Listener(const fs::path& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = path.string();
        name.copy(address.sun_path, sizeof address.sun_path - 1);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd_, 8) == 0;
    }
    ~Listener() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool Ok() const { return ok_; }
    // Whether anyone has connected.
    bool Connected() const {
        const int peer = ::accept(fd_, nullptr, nullptr);
        if (peer < 0) {
            return false;
        }
        ::close(peer);
        return true;
    }

  private:
    int fd_ = -1;
    bool ok_ = false;
};

struct PipeCase {
    const char* name;
    // Prepares what lies at the socket's path; a listener, when it made one.
    std::function<std::unique_ptr<Listener>(const fs::path& socket, const fs::path& folder)> make;
    bool connects;
};

std::unique_ptr<Listener> SocketWithMode(const fs::path& socket, mode_t mode) {
    auto listener = std::make_unique<Listener>(socket);
    ::chmod(socket.c_str(), mode);
    return listener;
}

// An office whose pipe accepts but that has not answered yet may be one
// that is still starting: the connection waits for it as long as for an
// office being started, not just a call's deadline.
TEST_F(OfficeExport, AnOfficeThatHasNotAnsweredYetGetsTheStartDeadline) {
    const std::string pipe = environment_->NewPipe("silent-pipe");
    const StandInOffice office(environment_->Folder(), "silent-pipe");
    const Listener listener(PipeSocket(pipe));
    ::chmod(PipeSocket(pipe).c_str(), 0700);
    ASSERT_TRUE(listener.Ok());
    OfficeOptions options = StandIn(office, pipe);
    options.startDeadline = std::chrono::seconds(6);
    options.callDeadline = std::chrono::seconds(1);
    const auto automation = MakeOfficeAutomation(options);
    AutomationRef wordAutomation;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Export(*automation, wordAutomation, "текст"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(listener.Connected());
    EXPECT_FALSE(office.Started()) << "an office was started beside one that accepts";
    std::error_code ignored;
    fs::remove(PipeSocket(pipe), ignored);
}

// Only a socket of this user that no one else may write to is ever
// connected to; anything else at that path may be another user's relay.
TEST_F(OfficeExport, APipeThatIsNotPrivateIsNeverConnectedTo) {
    const PipeCase cases[] = {
        {"private to the user (the check lets it through)",
         [](const fs::path& s, const fs::path&) { return SocketWithMode(s, 0700); }, true},
        {"open to everyone",
         [](const fs::path& s, const fs::path&) { return SocketWithMode(s, 0777); }, false},
        {"the group may write",
         [](const fs::path& s, const fs::path&) { return SocketWithMode(s, 0720); }, false},
        {"others may write",
         [](const fs::path& s, const fs::path&) { return SocketWithMode(s, 0702); }, false},
        {"owned by another user",
         [](const fs::path& s, const fs::path&) -> std::unique_ptr<Listener> {
             if (::geteuid() != 0) {
                 return nullptr;  // only root can give a socket away
             }
             auto listener = SocketWithMode(s, 0700);
             EXPECT_EQ(::chown(s.c_str(), 65534, 65534), 0);
             return listener;
         },
         false},
        {"a link to a private socket",
         [](const fs::path& s, const fs::path& folder) {
             auto listener = SocketWithMode(folder / "relay", 0700);
             fs::create_symlink(folder / "relay", s);
             return listener;
         },
         false},
        {"not a socket",
         [](const fs::path& s, const fs::path&) {
             std::ofstream(s) << "";
             ::chmod(s.c_str(), 0600);
             return std::unique_ptr<Listener>();
         },
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pipe = environment_->NewPipe("pipe" + std::to_string(++n));
        const StandInOffice office(environment_->Folder(), "pipe" + std::to_string(n));
        const fs::path socket = PipeSocket(pipe);
        const auto listener = c.make(socket, office.out);
        if (!fs::exists(fs::symlink_status(socket))) {
            std::cout << "skipped (needs root): " << c.name << "\n";
            continue;
        }
        const auto automation = MakeOfficeAutomation(StandIn(office, pipe));
        const AutomationRef earlier = std::make_shared<Earlier>();
        AutomationRef wordAutomation = earlier;
        EXPECT_FALSE(Export(*automation, wordAutomation, "никому другому"));
        EXPECT_EQ(wordAutomation, earlier);
        if (listener) {
            ASSERT_TRUE(listener->Ok());
            EXPECT_EQ(listener->Connected(), c.connects);
        }
        EXPECT_FALSE(office.Started()) << "an office was started beside a refused pipe";
        std::error_code ignored;
        fs::remove(socket, ignored);
    }
}

}  // namespace
}  // namespace framecalc
