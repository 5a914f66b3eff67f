// The yardstick for start-up: one empty Qt Widgets window of the same size
// and flags as the calculator's, from the same Qt.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    window.setWindowTitle(QStringLiteral("minimal"));
    window.setFixedSize(655, 417);
    window.show();
    return application.exec();
}
