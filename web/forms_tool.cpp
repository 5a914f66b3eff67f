// Prints the tabs' forms as JSON (form/forms_json.h) for web/build-page.mjs,
// which generates the widget's page from them at build time. Run by Node
// during the build and never served: the page needs the forms only once.
#include <cstdio>
#include <string>

#include "form/forms_json.h"

int main() {
    // Ended by a line break, which is also what makes Emscripten's console
    // hand the line over.
    const std::string json = framecalc::form::FormsJson() + "\n";
    if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size() ||
        std::fflush(stdout) != 0) {
        std::fputs("framecalc-forms: the forms could not be written\n", stderr);
        return 1;
    }
    return 0;
}
