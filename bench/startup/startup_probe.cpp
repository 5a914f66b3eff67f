// Starts a program and reports, in milliseconds, how long it took until its
// first top-level window was mapped; then asks that window to close (as
// the window manager's close button does), waits for the program and
// reports its peak resident memory in KiB.
// Run it on a display without a window manager, so that top-level windows
// are children of the root window.
// Usage: framecalc_bench_startup_probe PROGRAM [ARGS...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

bool WaitForExit(pid_t child, int timeoutMs, int* status, rusage* usage) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (wait4(child, status, WNOHANG, usage) == child) {
            return true;
        }
        usleep(10 * 1000);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    if (child < 0) {
        std::perror("fork");
        return 2;
    }

    Window mapped = 0;
    Clock::time_point mappedAt{};
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (!mapped && Clock::now() < deadline) {
        while (XPending(display) && !mapped) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                mappedAt = Clock::now();
                mapped = event.xmap.window;
            }
        }
        if (!mapped) {
            poll(&connection, 1, 50);
        }
    }
    if (!mapped) {
        std::fprintf(stderr, "no window was mapped\n");
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 1;
    }
    std::printf("mapped_ms %.2f\n", Milliseconds(start, mappedAt));
    std::fflush(stdout);

    usleep(300 * 1000);  // let it paint and settle before it is closed
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = mapped;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, mapped, False, NoEventMask, &close);
    XFlush(display);

    int status = 0;
    rusage usage{};
    if (!WaitForExit(child, 10000, &status, &usage)) {
        std::fprintf(stderr, "the program did not end after the close request\n");
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return 1;
    }
    // The child's own peak: ru_maxrss is in KiB on Linux.
    std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
    XCloseDisplay(display);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
