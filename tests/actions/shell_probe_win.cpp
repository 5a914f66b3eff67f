// Stands in for a program that the shell opens: writes its first argument,
// as UTF-8, to the file named by FRAMECALC_PROBE_OUT.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <string>

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    wchar_t out[MAX_PATH];
    if (argv == nullptr || ::GetEnvironmentVariableW(L"FRAMECALC_PROBE_OUT", out, MAX_PATH) == 0) {
        return 2;
    }
    const std::wstring argument = argc > 1 ? argv[1] : L"";
    std::string bytes;
    if (!argument.empty()) {
        const int size = static_cast<int>(argument.size());
        const int length =
            ::WideCharToMultiByte(CP_UTF8, 0, argument.data(), size, nullptr, 0, nullptr, nullptr);
        bytes.resize(static_cast<std::size_t>(length));
        ::WideCharToMultiByte(CP_UTF8, 0, argument.data(), size, bytes.data(), length, nullptr,
                              nullptr);
    }
    // Written aside and renamed, so that the reader never sees half of it.
    const std::wstring partial = std::wstring(out) + L".part";
    const HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 3;
    }
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    return ::MoveFileExW(partial.c_str(), out, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
