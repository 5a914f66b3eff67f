#include "actions/shell_opener_win.h"
// after windows.h, which it needs
#include <shellapi.h>

#include "actions/win_text.h"

namespace framecalc {
namespace {

class ShellDesktopOpener final : public DesktopOpener {
  public:
    explicit ShellDesktopOpener(ShellExecuteWFunction shellExecute) : shellExecute_(shellExecute) {}

    void Open(std::string_view address, NativeWindow owner, ShowCommand show) override {
        const std::wstring file = Utf8ToWide(address);
        // The result is not looked at: whatever the shell or the opened
        // program has to say, they show themselves.
        shellExecute_(reinterpret_cast<HWND>(owner), L"open", file.c_str(), nullptr, nullptr,
                      static_cast<INT>(show));
    }

  private:
    ShellExecuteWFunction shellExecute_;
};

}  // namespace

std::unique_ptr<DesktopOpener> MakeShellDesktopOpener(ShellExecuteWFunction shellExecute) {
    return std::make_unique<ShellDesktopOpener>(shellExecute);
}

std::unique_ptr<DesktopOpener> MakeSystemDesktopOpener() {
    return MakeShellDesktopOpener(&::ShellExecuteW);
}

}  // namespace framecalc
