#include "ui/application.h"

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

void ShowStandardErrorBox(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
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
