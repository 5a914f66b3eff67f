/*
 * Supplies the Automation of POSIX builds by loading the LibreOffice module at run time with
 * dlopen. The first CreateObject walks the candidate paths, hands the options and a pipe name to
 * the module's C entry point and keeps the Automation it returns, to which that creation and later
 * ones are forwarded. The outcome of a completed search is kept too: when no candidate worked,
 * later creations raise the same error without looking again. A call waiter set before the first
 * creation is held back and passed on once the module's object exists.
 */
#include <dlfcn.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "actions/automation.h"
#include "actions/office/office_module.h"
#include "actions/office_automation.h"

namespace framecalc {
namespace {

using EntryPoint = Automation* (*)(const OfficeModuleOptions*);

constexpr const char* kModuleFile = "framecalc_office.so";

std::vector<std::string> ModuleCandidates(const OfficeOptions& options) {
    // A configured path is the sole candidate, so a wrong one fails instead of falling back to
    // another module.
    if (!options.modulePath.empty()) {
        return {options.modulePath};
    }
    std::vector<std::string> candidates;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without a readable /proc link the list stays empty, and the error then carries the initial
    // text of loadError_.
    if (!error) {
        const auto dir = exe.parent_path();
        // Installed: the program's private folder; built: the build tree.
        candidates.push_back(
            (dir / FRAMECALC_MODULE_DIR_FROM_BIN / kModuleFile).lexically_normal().string());
        // For /work/build/bin/app this gives /work/build/lib/framecalc_office.so, and the next
        // line /work/build/bin/framecalc_office.so.
        candidates.push_back((dir.parent_path() / "lib" / kModuleFile).string());
        candidates.push_back((dir / kModuleFile).string());
    }
    return candidates;
}

// A pipe name that no other user can guess before the office makes its
// socket, and that no other run of the program shares (another login
// session of the same user has its own office connection).
std::string RandomPipeName() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // A signal may interrupt getrandom, and it may deliver fewer bytes than asked, so the loop
        // goes on from `got` until all 16 are filled.
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw AutomationError("No random numbers for the office's pipe name");
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "framecalc_";
    for (const unsigned char byte : bytes) {
        // High half first: the byte 0xA7 adds "a7", so 16 bytes make 32 digits.
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return name;
}

// Loads the module at the first creation and keeps it loaded for the rest
// of the run: objects made by it may outlive this Automation, and the UNO
// libraries do not support being unloaded.
class OfficeAutomationLoader final : public Automation {
  public:
    explicit OfficeAutomationLoader(OfficeOptions options) : options_(std::move(options)) {}

    AutomationRef CreateObject(std::string_view progId) override {
        if (!loaded_) {
            // loaded_ is set only after Load has returned: an exception, such as the one from
            // RandomPipeName, leaves it false and the next creation searches again, while a null
            // result is final.
            office_ = Load();
            loaded_ = true;
            if (office_) {
                office_->SetCallWaiter(waiter_);
            }
        }
        if (!office_) {
            throw AutomationError("LibreOffice is not available: " + loadError_);
        }
        return office_->CreateObject(progId);
    }

    void SetCallWaiter(std::shared_ptr<CallWaiter> waiter) override {
        waiter_ = waiter;
        if (office_) {
            office_->SetCallWaiter(std::move(waiter));
        }
    }

  private:
    std::unique_ptr<Automation> Load() {
        for (const auto& candidate : ModuleCandidates(options_)) {
            if (::access(candidate.c_str(), R_OK) != 0) {
                loadError_ = candidate + " not found";
                continue;
            }
            // RTLD_NOW makes an unresolved symbol fail here, where the next candidate can still be
            // tried, and not in the middle of a later call.
            void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                const char* message = ::dlerror();
                loadError_ = message != nullptr ? message : candidate;
                continue;
            }
            auto entry =
                reinterpret_cast<EntryPoint>(::dlsym(handle, "framecalc_office_automation"));
            if (entry == nullptr) {
                loadError_ = candidate + " has no entry point";
                continue;
            }
            const std::string pipe =
                options_.pipeName.empty() ? RandomPipeName() : options_.pipeName;
            // The pointers borrow from `pipe` and options_, which outlast the entry call; the
            // module copies the texts into strings of its own.
            const OfficeModuleOptions moduleOptions{
                kOfficeModuleVersion,
                options_.officeProgram.c_str(),
                pipe.c_str(),
                options_.userInstallation.c_str(),
                static_cast<long long>(options_.startDeadline.count()),
                static_cast<long long>(options_.callDeadline.count())};
            std::unique_ptr<Automation> office(entry(&moduleOptions));
            if (!office) {
                loadError_ = candidate + " is of another version";
                continue;
            }
            return office;
        }
        return nullptr;
    }

    OfficeOptions options_;
    bool loaded_ = false;
    std::unique_ptr<Automation> office_;
    std::shared_ptr<CallWaiter> waiter_;
    std::string loadError_ = "no module";
};

}  // namespace

std::unique_ptr<Automation> MakeOfficeAutomation(OfficeOptions options) {
    return std::make_unique<OfficeAutomationLoader>(std::move(options));
}

std::unique_ptr<Automation> MakeSystemAutomation() {
    return MakeOfficeAutomation();
}

ComponentObjectSupport::ComponentObjectSupport() = default;
ComponentObjectSupport::~ComponentObjectSupport() = default;

}  // namespace framecalc
