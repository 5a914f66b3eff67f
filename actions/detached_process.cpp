#include "actions/detached_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace framecalc {
namespace {

// PATH lookup is done before forking: between fork and exec only
// async-signal-safe calls are allowed, and the program may have threads.
std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        std::string candidate;
        candidate.reserve(dir.size() + name.size() + 2);
        candidate.append(dir.empty() ? std::string_view(".") : dir).append(1, '/').append(name);
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            return {};
        }
        dirs.remove_prefix(colon + 1);
    }
}

ssize_t ReadFull(int fd, void* buffer, size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace

std::optional<pid_t> SpawnDetached(const std::vector<std::string>& argv,
                                   const SpawnOptions& options) {
    if (argv.empty()) {
        return std::nullopt;
    }
    const std::string program = FindProgram(argv[0]);
    if (program.empty()) {
        return std::nullopt;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it (close-on-exec), which the parent sees as end of file.
    int report[2];
    if (::pipe(report) != 0) {
        return std::nullopt;
    }
    ::fcntl(report[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(report[1], F_SETFD, FD_CLOEXEC);
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        if (devNull >= 0) {
            ::close(devNull);
        }
        return std::nullopt;
    }
    if (child == 0) {
        // Away from the caller's terminal and process group; the child's pid
        // names the new group, which the grandchild and its children keep.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            ::_exit(grandchild < 0 ? 1 : 0);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (options.umask) {
            ::umask(*options.umask);
        }
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
        }
#if defined(CLOSE_RANGE_CLOEXEC)
        // The program may run long after the caller (an office does): it
        // keeps none of the caller's files or sockets.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
        ::execve(program.c_str(), args.data(), environ);
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }

    ::close(report[1]);
    if (devNull >= 0) {
        ::close(devNull);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    const ssize_t n = ReadFull(report[0], &error, sizeof error);
    ::close(report[0]);
    const bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!forked || n != 0) {
        return std::nullopt;
    }
    return child;
}

}  // namespace framecalc
