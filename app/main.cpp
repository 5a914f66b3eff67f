// Start-up and shutdown of the calculator.
#include <QString>
#include <optional>

#include "actions/automation.h"
#include "protocol/build_settings.h"
#include "ui/application.h"
#include "ui/calculator_start.h"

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
        framecalc::SetApplicationIcon(application);
        // The shop's settings are read before the window shows; the window
        // lives inside, with the settings around it.
        exitCode = framecalc::RunCalculator(
            QCoreApplication::arguments(), *shared,
            framecalc::Form1Environment{application.title(), framecalc::kShopSettings, {}, {}, {}});
    }
    shared.reset();
    return exitCode;
}
