#include "ui/application.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QWidget>
#include <array>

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

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv), title_(ApplicationTitleFromPath(applicationFilePath())) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunGuarded(activeWindow(), title_, [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace framecalc
