#include "ui/application.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>

#if defined(FRAMECALC_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace framecalc {

QString ApplicationTitleFromPath(const QString& programFilePath) {
    QString name = QFileInfo(programFilePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.isEmpty()) {
        return name;
    }
    return name.left(1).toUpper() + name.mid(1).toLower();
}

namespace {

// The boxes of the original platform show only text on their buttons; some
// desktop themes put icons on every dialog button.
void ShowBox(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    for (QAbstractButton* button : box.buttons()) {
        button->setIcon(QIcon());
    }
    box.exec();
}

}  // namespace

void ShowMessageBox(QWidget* parent, const QString& title, const QString& text) {
    ShowBox(QMessageBox::NoIcon, parent, title, text);
}

void ShowStandardErrorBox(QWidget* parent, const QString& title, const QString& text) {
    ShowBox(QMessageBox::Critical, parent, title, text);
}

void UseScreenColormap(QWidget& window) {
#if defined(FRAMECALC_HAVE_XCB) && QT_CONFIG(xcb)
    // The offscreen plugin has an X11 interface too, with no window there.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr ||
        x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id),
                                        nullptr),
        &std::free);
    if (!attributes) {
        return;
    }
    // A colormap must be of the window's visual: a window of another one
    // (an alpha visual) keeps Qt's.
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem > 0;
         xcb_screen_next(&screen)) {
        if (screen.data->root_visual == attributes->visual) {
            const std::uint32_t colormap = screen.data->default_colormap;
            xcb_change_window_attributes(connection, id, XCB_CW_COLORMAP, &colormap);
            xcb_flush(connection);
            return;
        }
    }
#else
    (void)window;
#endif
}

namespace {

// Once added, the family is known, so later calls add nothing.
void EnsureTahoma() {
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
        return;
    }
    static constexpr std::array<const char*, 2> candidates{
        "/usr/share/wine/fonts/tahoma.ttf",
        "/usr/share/fonts/truetype/wine/tahoma.ttf",
    };
    for (const char* path : candidates) {
        if (QFileInfo::exists(QString::fromLatin1(path)) &&
            QFontDatabase::addApplicationFont(QString::fromLatin1(path)) >= 0) {
            return;
        }
    }
}

}  // namespace

QFont WindowFont() {
    EnsureTahoma();
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

namespace {

// Read as the PNG files they are: left to guess, Qt would load every image
// format plug-in it has (and the libraries behind them) to ask each one.
QIcon WithSizes(QIcon icon, std::initializer_list<int> sizes) {
    for (const int size : sizes) {
        QImageReader png(QStringLiteral(":/icons/framecalc-%1.png").arg(size), "png");
        png.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(png.read()));
    }
    return icon;
}

// Calls `then` once, when the event loop is next free after the first
// window of the program has been exposed: the exposure draws the window
// before the loop runs anything posted meanwhile.
class AfterFirstExposure : public QObject {
  public:
    AfterFirstExposure(QCoreApplication& application, std::function<void()> then)
        : QObject(&application), then_(std::move(then)) {
        application.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                then_();
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> then_;
};

}  // namespace

void SetApplicationIcon(QApplication& application) {
    QApplication::setWindowIcon(WithSizes(QIcon(), {16, 24, 32, 48, 64}));
    new AfterFirstExposure(application, [] {
        QApplication::setWindowIcon(WithSizes(QApplication::windowIcon(), {128, 256}));
    });
}

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv), title_(ApplicationTitleFromPath(applicationFilePath())) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunGuarded(activeWindow(), title_, [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace framecalc
