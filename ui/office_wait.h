// The window while the word-processor export waits on the office: it goes
// on drawing and reacting to the pointer, shows the busy cursor, and takes
// no other input until the export ends, so that a hung office freezes
// nothing and nothing clicked meanwhile lands afterwards.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <mutex>

#include "actions/automation.h"

class QAbstractEventDispatcher;

namespace framecalc {

// Runs the user-interface thread's events while a call into the office runs
// on a thread of its own. Not a QObject: the last reference may go on the
// call's thread.
class EventLoopWaiter final : public CallWaiter {
  public:
    bool WaitUntil(const std::function<bool()>& finished,
                   std::chrono::steady_clock::time_point until) override;
    void Wake() override;

  private:
    std::mutex mutex_;
    QAbstractEventDispatcher* dispatcher_ = nullptr;  // while someone waits
    int waiting_ = 0;
};

// For its lifetime: the busy cursor, and every click, key, wheel turn and
// close request of the whole program dropped, while the pointer's moves
// still reach the widgets (the hover). What arrived meanwhile is dropped
// at the end too, so that none of it lands after the export.
class BusyExport : public QObject {
  public:
    BusyExport();
    ~BusyExport() override;
    BusyExport(const BusyExport&) = delete;
    BusyExport& operator=(const BusyExport&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace framecalc
