/*
 * Queues log lines under a mutex and writes them to standard error from one thread, which releases
 * the lock while it writes so that Line need not wait for the output. The thread shares ownership
 * of the State, because Finish may detach it in the middle of a write and it then outlives the
 * LogWriter. Once finishing is set, the thread still empties the queue before it sets done.
 */
#include "service/log_writer.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace framecalc::serve {

namespace {

// Log lines waiting for standard error; beyond this they are dropped.
constexpr std::size_t kMaxQueuedLogBytes = std::size_t{64} << 10;

}  // namespace

LogWriter::LogWriter() : state_(std::make_shared<State>()), thread_(Write, state_) {}

LogWriter::~LogWriter() {
    // Does nothing after an earlier Finish; otherwise it waits no time, so lines still queued may
    // be lost.
    Finish(std::chrono::milliseconds{0});
}

void LogWriter::Line(std::string line) {
    line += '\n';
    const std::lock_guard lock(state_->mutex);
    if (state_->bytes + line.size() > kMaxQueuedLogBytes) {
        ++state_->dropped;
        return;
    }
    state_->bytes += line.size();
    state_->queue += line;
    // Finish waits on the same condition variable as the writer, so notify_one could wake the
    // wrong one.
    state_->changed.notify_all();
}

void LogWriter::Finish(std::chrono::milliseconds wait) {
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

void LogWriter::Write(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->changed.wait(
            lock, [&] { return !state->queue.empty() || state->dropped > 0 || state->finishing; });
        if (state->queue.empty() && state->dropped == 0) {
            state->done = true;
            state->changed.notify_all();
            return;
        }
        std::string text;
        text.swap(state->queue);
        // Text being written no longer counts against the limit, so about twice kMaxQueuedLogBytes
        // can be held.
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
            // A write may take only part of the text; the rest goes out next time round.
            rest.remove_prefix(static_cast<std::size_t>(wrote));
        }
        lock.lock();
    }
}

}  // namespace framecalc::serve
