#include <utility>

#include "actions/desktop_opener.h"
#include "actions/detached_process.h"

namespace framecalc {
namespace {

// The desktop's own open command. It gets the address as one argument with
// no shell in between, so nothing in the address is interpreted or encoded.
class ProgramDesktopOpener final : public DesktopOpener {
  public:
    explicit ProgramDesktopOpener(std::string program) : program_(std::move(program)) {}

    void Open(std::string_view address, NativeWindow, ShowCommand) override {
        SpawnDetached({program_, std::string(address)});
    }

  private:
    std::string program_;
};

}  // namespace

std::unique_ptr<DesktopOpener> MakeProgramDesktopOpener(std::string program) {
    return std::make_unique<ProgramDesktopOpener>(std::move(program));
}

std::unique_ptr<DesktopOpener> MakeSystemDesktopOpener() {
#if defined(__APPLE__)
    return MakeProgramDesktopOpener("open");
#else
    return MakeProgramDesktopOpener("xdg-open");
#endif
}

}  // namespace framecalc
