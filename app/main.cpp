// Start-up and shutdown of the calculator.
#include <QIcon>
#include <QSize>
#include <QString>
#include <optional>

#include "actions/automation.h"
#include "protocol/build_settings.h"
#include "ui/Unit1.h"
#include "ui/application.h"

int main(int argc, char** argv) {
    framecalc::ComponentObjectSupport componentObjects;
    // Outlives the window; released after it, member by member in order.
    std::optional<framecalc::SharedState> shared;
    shared.emplace();
    int exitCode = 0;
    {
        framecalc::GuardedApplication application(argc, argv);
        // Closing the one window ends the program.
        application.setQuitOnLastWindowClosed(true);
        // The desktop ties the window to its menu entry and shows the entry's icon.
        QGuiApplication::setDesktopFileName(QStringLiteral(FRAMECALC_APP_ID));
        QIcon icon;
        for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
            icon.addFile(QStringLiteral(":/icons/framecalc-%1.png").arg(size), QSize(size, size));
        }
        application.setWindowIcon(icon);
        {
            framecalc::TForm1 Form1(*shared,
                                    framecalc::Form1Environment{
                                        application.title(), framecalc::kShopSettings, {}, {}, {}});
            Form1.show();
            exitCode = application.exec();
        }
    }
    shared.reset();
    return exitCode;
}
