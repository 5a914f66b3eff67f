// What the Windows tests need of the system: where the test program lies
// (its helper programs and the Word stand-in are built beside it), and
// string values under HKEY_CLASSES_ROOT, where the tests register handlers.
#pragma once

#include <windows.h>

#include <string>

namespace framecalc::test {

// The folder of the running program, with its trailing backslash.
inline std::wstring ExeDirectory() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, length);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

// Writes a string value (the key's default one when `name` is null).
inline bool SetClassesValue(const std::wstring& key, const wchar_t* name,
                            const std::wstring& value) {
    return ::RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, value.c_str(),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

}  // namespace framecalc::test
