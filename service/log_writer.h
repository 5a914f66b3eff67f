// The service's log: lines to standard error, from a thread of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace framecalc::serve {

// Log lines written by a thread of their own, so that a standard error
// that nobody reads (a full pipe, a stalled journal) never holds up an
// answer or the stop: when the queue is full, lines are dropped, counted,
// and the count is logged once standard error takes lines again.
class LogWriter {
  public:
    LogWriter();
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    void Line(std::string line);

    // Writes what is queued, waiting at most `wait` for standard error; a
    // writer still stuck then is left to the end of the process.
    void Finish(std::chrono::milliseconds wait);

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

    static void Write(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace framecalc::serve
