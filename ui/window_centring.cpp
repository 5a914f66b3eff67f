#include "ui/window_centring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace framecalc {

namespace {

QRect Desktop(const QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableVirtualGeometry() : QRect();
}

QPoint CentredFrame(const QRect& desktop, const QSize& frame) {
    return {desktop.left() + (desktop.width() - frame.width()) / 2,
            desktop.top() + (desktop.height() - frame.height()) / 2};
}

// A window manager adds its frame only after the window is mapped, and
// tells its size then (on X11 in _NET_FRAME_EXTENTS), so the first centring
// put the inner window where the frame should be. At the first exposure
// with a frame known, the framed window is centred again; then this goes.
class CentreWhenFramed : public QObject {
  public:
    explicit CentreWhenFramed(QWidget& window) : QObject(&window), window_(window) {
        window_.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        QWindow* handle = window_.windowHandle();
        if (watched == &window_ && event->type() == QEvent::Show && handle) {
            handle->installEventFilter(this);
        } else if (watched == handle && event->type() == QEvent::Expose && handle->isExposed() &&
                   !handle->frameMargins().isNull()) {
            const QRect desktop = Desktop(window_);
            if (!desktop.isEmpty()) {
                handle->setFramePosition(CentredFrame(desktop, handle->frameGeometry().size()));
            }
            handle->removeEventFilter(this);
            window_.removeEventFilter(this);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget& window_;
};

}  // namespace

void CentreOnDesktop(QWidget& window) {
    const QRect desktop = Desktop(window);
    if (desktop.isEmpty()) {
        return;
    }
    window.move(CentredFrame(desktop, window.frameGeometry().size()));
    new CentreWhenFramed(window);
}

}  // namespace framecalc
