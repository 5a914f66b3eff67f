/*
 * Keeps the user interface alive while a call runs on another thread. WaitUntil runs the waiting
 * thread's events until the call is finished or the time is up, and Wake cuts its sleep short; the
 * mutex guards the dispatcher pointer they share. BusyExport separately filters what the event
 * loop delivers, so that input has no effect meanwhile.
 */
#include "ui/office_wait.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <thread>

namespace framecalc {

bool EventLoopWaiter::WaitUntil(const std::function<bool()>& finished,
                                std::chrono::steady_clock::time_point until) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) {  // no event loop to run: just wait
        while (!finished() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return finished();
    }
    {
        // Registered before the loop first tests finished(), so a Wake() that falls between that
        // test and the sleep still reaches the dispatcher, and the sleep returns at once.
        const std::lock_guard lock(mutex_);
        dispatcher_ = dispatcher;
        ++waiting_;
    }
    // Wakes the loop at the deadline; Wake() does so when the call ends.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    // Rounded up: 2.3 ms left gives 3 ms. A timer firing early would let the loop sleep again with
    // no timer left to end it at the deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    deadline.start(std::max(left, std::chrono::milliseconds(0)));
    QEventLoop loop;
    while (!finished() && std::chrono::steady_clock::now() < until) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    {
        const std::lock_guard lock(mutex_);
        // Events run here may start another wait; only the last one out clears the pointer.
        if (--waiting_ == 0) {
            dispatcher_ = nullptr;
        }
    }
    return finished();
}

void EventLoopWaiter::Wake() {
    const std::lock_guard lock(mutex_);
    if (dispatcher_ != nullptr) {
        dispatcher_->wakeUp();
    }
}

BusyExport::BusyExport() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

BusyExport::~BusyExport() {
    // Input still queued from the time of the export goes the same way.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

bool BusyExport::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        // Filtering alone would not do: a close event starts out accepted, which lets the window
        // close.
        case QEvent::Close:
            // The window and its handler, still running, stay.
            event->ignore();
            return true;
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace framecalc
