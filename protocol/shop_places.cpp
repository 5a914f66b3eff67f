// Where the shop's settings file is looked for when no file is named.
#include "protocol/shop_file.h"

#ifdef _WIN32
// windows.h first: the shell's headers use its macros.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#endif

namespace framecalc {

#ifdef _WIN32

namespace {

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace

std::vector<std::string> ShopFilePlaces() {
    std::vector<std::string> places;
    // The folder of the running program: a zip unpacked anywhere carries
    // its own file, and it wins over an installed one.
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
        if (length == 0) {
            break;
        }
        if (length < module.size()) {
            module.resize(length);
            places.push_back(Utf8(std::filesystem::path(module).parent_path() / L"shop.toml"));
            break;
        }
        module.resize(module.size() * 2);
    }
    PWSTR programData = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &programData))) {
        places.push_back(Utf8(std::filesystem::path(programData) / L"framecalc" / L"shop.toml"));
    }
    CoTaskMemFree(programData);
    return places;
}

#else

std::vector<std::string> ShopFilePlaces() {
    return {FRAMECALC_SHOP_FILE};
}

#endif

}  // namespace framecalc
