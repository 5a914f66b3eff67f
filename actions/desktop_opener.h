// Handing an address to the desktop: the program the user has associated
// with it (browser, mail program) opens it. The address goes over unchanged,
// the call does not wait for the opened program and reports nothing. The
// window is given one opener for its whole life (the system's unless a test
// gives its own) and hands it to OpenWebLink and OpenOrder (web_links.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace framecalc {

// A native window handle (HWND on Windows), 0 for none. Other platforms
// ignore it: their desktop services take no owner window.
using NativeWindow = std::uintptr_t;

// How the opened program should show its window (the Windows show commands).
enum class ShowCommand : int {
    ShowNormal = 1,  // SW_SHOWNORMAL
    Show = 5,        // SW_SHOW
};

class DesktopOpener {
  public:
    virtual ~DesktopOpener() = default;
    // Opens `address` (UTF-8) with the verb "open". Never throws for a
    // missing or failing handler: the outcome is not examined.
    virtual void Open(std::string_view address, NativeWindow owner, ShowCommand show) = 0;
};

// The platform's opener: ShellExecuteW on Windows, `open` on macOS and
// `xdg-open` elsewhere.
std::unique_ptr<DesktopOpener> MakeSystemDesktopOpener();

#if !defined(_WIN32)
// The POSIX opener with a chosen program, found on PATH when it has no slash.
// The program gets the address as its only argument.
std::unique_ptr<DesktopOpener> MakeProgramDesktopOpener(std::string program);
#endif

}  // namespace framecalc
