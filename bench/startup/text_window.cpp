// The least a window with text costs: the bare window of minimal_window.cpp
// with one label in the calculator's font (Tahoma at 11 pixels, Wine's copy
// where fontconfig has none). Between the bare window and the calculator,
// it shows what the fonts alone add to the start.
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
    }
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    window.setFont(font);
    window.setWindowTitle(QStringLiteral("text"));
    window.setFixedSize(655, 417);
    QLabel label(QStringLiteral("Рассчитать"), &window);
    label.move(8, 8);
    window.show();
    return application.exec();
}
