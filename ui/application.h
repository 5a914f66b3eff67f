// What the whole program shares: its title, the standard error box, the
// window font and an application object that turns an exception escaping
// an event handler into that error box.
#pragma once

#include <QApplication>
#include <QFont>
#include <QString>
#include <exception>
#include <utility>

class QWidget;

namespace framecalc {

// The program file's name up to its first dot, first letter in upper case
// and the others in lower case: "Framecalc" for .../framecalc.
QString ApplicationTitleFromPath(const QString& programFilePath);

// A modal message box: the text, no icon, one OK button and the title as
// caption. Returns when the user closes it.
void ShowMessageBox(QWidget* parent, const QString& title, const QString& text);

// The standard error box: error icon, the error's text, an OK button and
// the application title as caption. Returns when the user closes it.
void ShowStandardErrorBox(QWidget* parent, const QString& title, const QString& text);

// Runs a handler; an exception that escapes it is shown in the standard
// error box and the program goes on with the state the handler reached.
template <class Handler>
void RunGuarded(QWidget* parent, const QString& title, Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        ShowStandardErrorBox(parent, title, QString::fromUtf8(error.what()));
    } catch (...) {
        ShowStandardErrorBox(parent, title, QStringLiteral("Unknown error"));
    }
}

// "Tahoma" at 11 pixels. Where fontconfig does not know Tahoma, the copy
// that Wine's fonts package installs is added for this process.
QFont WindowFont();

// Gives the program its icon: at once the sizes a title bar and a task bar
// show, the larger ones (task switchers, overviews) once the first window
// has been drawn, since decoding them would only hold that first frame back.
void SetApplicationIcon(QApplication& application);

// On X11, gives a shown window the screen's default colormap where it uses
// the screen's visual (the same colours); nothing elsewhere. Qt gives all
// of a program's windows one colormap of its own. xwd -root, seeing
// colormaps other than the screen's, reads the screen window by window and
// counts a window lying wholly inside another of the same visual and
// colormap as part of that one: it read a box or tooltip over the
// calculator from the calculator's window, whose covered part the X server
// returns black. The screen itself showed them; such screenshots did not.
// With the screen's colormap the calculator's window shares none with them.
void UseScreenColormap(QWidget& window);

// The window guards its own handlers where it binds them; this catches
// what escapes any other event handler.
class GuardedApplication : public QApplication {
  public:
    GuardedApplication(int& argc, char** argv);

    const QString& title() const { return title_; }

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    QString title_;
};

}  // namespace framecalc
