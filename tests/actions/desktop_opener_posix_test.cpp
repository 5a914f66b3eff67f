// The real opener with a recording open command first on PATH: the address
// arrives as one argument, byte for byte, the call returns while the command
// is still running, and no child is left to reap.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "actions/desktop_opener.h"
#include "actions/detached_process.h"
#include "actions/web_links.h"
#include "protocol/build_settings.h"
#include "quote/quote.h"

namespace framecalc {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for a file that another process writes; generous, since the machine
// may be busy. Not a timing check: only a bound on waiting for ever.
bool WaitFor(const fs::path& path) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool HasChildren() {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    return !(pid == -1 && errno == ECHILD);
}

// A stand-in for xdg-open in a directory put first on PATH. It records its
// arguments and then waits for a signal file before it writes `done`.
class FakeOpenCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/framecalc-open-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const fs::path script = dir_ / "xdg-open";
        std::ofstream(script)
            << "#!/bin/sh\n"
               "d=\"$FRAMECALC_TEST_OPEN_DIR\"\n"
               "printf '%s' \"$#\" > \"$d/argc.tmp\" && mv \"$d/argc.tmp\" "
               "\"$d/argc\"\n"
               "printf '%s' \"$1\" > \"$d/arg.tmp\" && mv \"$d/arg.tmp\" \"$d/arg\"\n"
               "while [ ! -e \"$d/go\" ]; do sleep 0.02; done\n"
               ": > \"$d/done\"\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath_ = path != nullptr ? path : "";
        ::setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
        ::setenv("FRAMECALC_TEST_OPEN_DIR", dir_.c_str(), 1);
    }

    void TearDown() override {
        ::setenv("PATH", oldPath_.c_str(), 1);
        ::unsetenv("FRAMECALC_TEST_OPEN_DIR");
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Opens `address`, then checks that the command is still waiting, lets it
    // finish and returns what it received.
    std::string OpenAndCollect(const std::function<void(DesktopOpener&)>& open) {
        const auto opener = MakeSystemDesktopOpener();
        open(*opener);
        EXPECT_FALSE(fs::exists(dir_ / "done")) << "the call waited for the opened program";
        EXPECT_FALSE(HasChildren()) << "a child of the caller is left behind";
        EXPECT_TRUE(WaitFor(dir_ / "arg")) << "the open command never ran";
        EXPECT_EQ(ReadFile(dir_ / "argc"), "1");
        const std::string received = ReadFile(dir_ / "arg");
        std::ofstream(dir_ / "go").close();
        EXPECT_TRUE(WaitFor(dir_ / "done"));
        fs::remove(dir_ / "go");
        fs::remove(dir_ / "done");
        fs::remove(dir_ / "arg");
        fs::remove(dir_ / "argc");
        return received;
    }

    fs::path dir_;
    std::string oldPath_;
};

TEST_F(FakeOpenCommand, OrderAddressArrivesByteForByteWithoutWaiting) {
    FrameRequest request;
    request.FrameMaterial = FrameMaterial::Silver;
    const std::string summary =
        std::get<QuoteResult>(CalcFrame(request, {",", kShopSettings})).SummaryLine;
    const std::string received =
        OpenAndCollect([&](DesktopOpener& o) { OpenOrder(summary, 0, o, kShopSettings); });
    EXPECT_EQ(received, OrderAddress(summary, kShopSettings));
}

TEST_F(FakeOpenCommand, WebLinkArrivesUnchanged) {
    const std::string received = OpenAndCollect(
        [](DesktopOpener& o) { OpenWebLink(WebLink::Kitten, true, o, kShopSettings); });
    EXPECT_EQ(received, WebLinkAddress(WebLink::Kitten, kShopSettings));
}

TEST_F(FakeOpenCommand, NoShellInterpretsTheAddress) {
    const std::string address =
        "mailto:a@b?body=$(touch pwned) `id` $HOME 'q' \"dq\" *; x | y & z\\n %0d";
    EXPECT_EQ(OpenAndCollect([&](DesktopOpener& o) { o.Open(address, 0, ShowCommand::Show); }),
              address);
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(DesktopOpener, MissingOpenCommandIsIgnored) {
    const auto opener = MakeProgramDesktopOpener("/nonexistent/framecalc-no-such-opener");
    EXPECT_NO_THROW(opener->Open("http://shop.example/", 0, ShowCommand::Show));
    EXPECT_FALSE(HasChildren());
}

TEST(SpawnDetached, ReportsWhetherTheProgramRan) {
    EXPECT_TRUE(SpawnDetached({"true"}));
    EXPECT_FALSE(SpawnDetached({"/nonexistent/framecalc-no-such-program"}));
    EXPECT_FALSE(SpawnDetached({"framecalc-no-such-program-on-path"}));
    EXPECT_FALSE(SpawnDetached({}));
    EXPECT_FALSE(HasChildren());
}

TEST(SpawnDetached, TheProgramKeepsNoneOfTheCallersFiles) {
    char pattern[] = "/tmp/framecalc-fds-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const int open = ::open("/dev/null", O_RDONLY);  // inheritable
    ASSERT_GE(open, 0);
    ASSERT_EQ(::dup2(open, 100), 100);
    const fs::path out = dir / "fds";
    ASSERT_TRUE(SpawnDetached(
        {"/bin/sh", "-c", "ls /proc/$$/fd > \"$0.part\" && mv \"$0.part\" \"$0\"", out.string()}));
    ASSERT_TRUE(WaitFor(out));
    std::istringstream fds(ReadFile(out));
    std::vector<std::string> names{std::istream_iterator<std::string>(fds), {}};
    EXPECT_EQ(std::count(names.begin(), names.end(), "100"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "0"), 1);  // stdin, from /dev/null
    ::close(100);
    ::close(open);
    fs::remove_all(dir);
}

// An office started for the export must be private to its user and
// endable as a whole: it gets the mask asked for and runs in the group
// whose id the call returns, with no member that is the group's leader.
TEST(SpawnDetached, RunsInTheReturnedGroupWithTheMaskAskedFor) {
    char pattern[] = "/tmp/framecalc-group-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const fs::path out = dir / "facts";
    const mode_t before = ::umask(0);
    const auto group = SpawnDetached({"/bin/sh", "-c",
                                      "{ umask; cut -d' ' -f5 /proc/$$/stat; } > \"$0.part\" && "
                                      "mv \"$0.part\" \"$0\"",
                                      out.string()},
                                     SpawnOptions{0077});
    ::umask(before);
    ASSERT_TRUE(group.has_value());
    ASSERT_TRUE(WaitFor(out));
    std::istringstream facts(ReadFile(out));
    std::string mask;
    pid_t pgrp = 0;
    facts >> mask >> pgrp;
    EXPECT_EQ(mask, "0077");
    EXPECT_EQ(pgrp, *group);
    EXPECT_NE(pgrp, ::getpgrp());
    EXPECT_EQ(::kill(*group, 0), -1) << "the group's leader is gone";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace framecalc
