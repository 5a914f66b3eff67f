#include "tests/actions/office_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace framecalc::test {
namespace fs = std::filesystem;

// Splits on CR LF only, so a lone CR or LF stays inside its line. The piece after the last
// separator is kept even when empty: "a\r\nb" gives "a" and "b", "a\r\n" gives "a" and "", and an
// empty text gives one empty line.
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

namespace {

// The reader's whole output; it is ended when it takes longer than a minute.
std::string RunReader(const std::string& pipe) {
    int out[2];
    // Close-on-exec keeps the reader from inheriting stray copies of both ends; the duplicate made
    // on its stdout stays open. Together with closing out[1] here after the spawn, this lets
    // read() report end of file once the reader exits.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string program = FRAMECALC_OFFICE_READER;
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(pipe.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error("the office reader could not be started");
    }
    std::string text;
    // One deadline for the whole run: each pass polls only for the time that is left, so a reader
    // that trickles output cannot extend it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd ready{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A reader killed at the deadline did not exit normally and so fails here too. The closing
    // "end" line guards against output that was cut short.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !text.ends_with("end\n")) {
        throw std::runtime_error("the office reader failed: " + text);
    }
    return text;
}

}  // namespace

std::vector<WriterDocument> ReadOffice(const std::string& pipe) {
    std::istringstream lines(RunReader(pipe));
    std::vector<WriterDocument> documents;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("document visible=")) {
            documents.push_back({{}, line.ends_with("=1")});
        } else if (line.starts_with("paragraph ") && !documents.empty()) {
            // 10 is the length of "paragraph ", so an empty paragraph yields an empty string and
            // still counts.
            documents.back().paragraphs.push_back(line.substr(10));
        }
    }
    return documents;
}

std::vector<pid_t> ProcessesNaming(const std::string& token) {
    std::vector<pid_t> pids;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes; this also keeps std::stol from
        // meeting a name it cannot parse.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::ostringstream cmdline;
        cmdline << in.rdbuf();
        // The arguments in cmdline are separated by NUL bytes, so a token is found only within a
        // single argument. A process that has gone by now reads as empty and does not match.
        if (cmdline.str().find(token) != std::string::npos) {
            pids.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return pids;
}

namespace {

// The display numbers that no other X server here seems to use: no lock
// file, no socket in the file system and none in the abstract namespace
// (which servers in other mount namespaces share with this one). Taken
// from a range of their own, away from the numbers that desktops and other
// tests pick. Another test may start a server on one of them between the
// look and the start: the caller tries the next when its server fails.
std::vector<std::string> FreeDisplays() {
    std::ifstream unix("/proc/net/unix");
    const std::string sockets{std::istreambuf_iterator<char>(unix), {}};
    std::vector<std::string> free;
    for (int n = 399; n >= 300; --n) {
        const std::string number = std::to_string(n);
        if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock") &&
            sockets.find("@/tmp/.X11-unix/X" + number + "\n") == std::string::npos) {
            free.push_back(":" + number);
        }
    }
    return free;
}

// Starts Xvfb on `display`; its process and the number it took, or no
// number when it did not start (the display was taken after all).
std::pair<pid_t, std::string> StartXvfb(const std::string& display) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {-1, {}};
    }
    const pid_t xvfb = ::fork();
    if (xvfb == 0) {
        // Should the test die, the display goes with it, and the office on
        // it follows when its display connection breaks.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp",
                 "-screen", "0", "1280x1024x24", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes the number once it accepts connections; a server that
    // fails closes the pipe without a word.
    std::string number;
    char c;
    while (xvfb > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(fds[0]);
    return {xvfb, number};
}

}  // namespace

fs::path PipeSocket(const std::string& pipe) {
    return "/tmp/OSL_PIPE_" + std::to_string(::getuid()) + "_" + pipe;
}

OfficeTestEnvironment::OfficeTestEnvironment() {
    char pattern[] = "/tmp/framecalc-office-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        return;
    }
    folder_ = pattern;
    // The office is started detached; as subreaper this process gets it
    // as a child, to end and reap at the end.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    for (const std::string& display : FreeDisplays()) {
        auto [xvfb, number] = StartXvfb(display);
        if (xvfb > 0 && !number.empty()) {
            xvfb_ = xvfb;
            display_ = number;
            ::setenv("DISPLAY", (":" + display_).c_str(), 1);
            return;
        }
        if (xvfb > 0) {
            while (::waitpid(xvfb, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

bool OfficeTestEnvironment::Ready() const {
    // With WNOHANG, waitpid returns 0 only while the child still runs. If Xvfb has ended, this
    // call reaps it, and later calls get -1, so the answer stays false.
    return xvfb_ > 0 && !display_.empty() && ::waitpid(xvfb_, nullptr, WNOHANG) == 0;
}

OfficeTestEnvironment::~OfficeTestEnvironment() {
    for (const auto& pipe : pipes_) {
        for (const pid_t pid : ProcessesNaming(pipe)) {
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGKILL);
        }
    }
    if (xvfb_ > 0) {
        ::kill(xvfb_, SIGTERM);
    }
    // Waits for every child, adopted ones included, until none is left. The files are removed only
    // after this, when those processes can no longer write to them.
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    std::error_code ignored;
    for (const auto& pipe : pipes_) {
        fs::remove(PipeSocket(pipe), ignored);  // a killed office leaves it behind
    }
    if (!folder_.empty()) {
        fs::remove_all(folder_, ignored);
    }
}

std::string OfficeTestEnvironment::NewPipe(const std::string& what) {
    // The process id keeps parallel test programs apart: process 4321 asking for "a" gets
    // framecalc_test_4321_a. The same `what` given twice yields the same name.
    pipes_.push_back("framecalc_test_" + std::to_string(::getpid()) + "_" + what);
    return pipes_.back();
}

OfficeOptions OfficeTestEnvironment::Options(const std::string& pipe) const {
    OfficeOptions options;
    options.modulePath = FRAMECALC_OFFICE_MODULE_PATH;
    options.pipeName = pipe;
    // The folder is an absolute path, so the URL gets its three slashes. Every pipe of one
    // environment shares this profile.
    options.userInstallation = "file://" + (folder_ / "profile").string();
    options.startDeadline = std::chrono::seconds(90);
    options.callDeadline = std::chrono::minutes(2);
    return options;
}

}  // namespace framecalc::test
