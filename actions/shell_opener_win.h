// The Windows shell opener with a chosen shell function, so that tests can
// stand in for ShellExecuteW (Windows only).
#pragma once

#include <windows.h>

#include <memory>

#include "actions/desktop_opener.h"

namespace framecalc {

using ShellExecuteWFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

std::unique_ptr<DesktopOpener> MakeShellDesktopOpener(ShellExecuteWFunction shellExecute);

}  // namespace framecalc
