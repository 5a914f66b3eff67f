// Start-up and shutdown of the calculator.
#include <optional>

#include "actions/automation.h"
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
        {
            framecalc::TForm1 Form1(*shared,
                                    framecalc::Form1Environment{application.title(), {}, {}, {}});
            Form1.show();
            exitCode = application.exec();
        }
    }
    shared.reset();
    return exitCode;
}
