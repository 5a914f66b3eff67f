// The entry point of the LibreOffice module, shared by the module and the
// loader in the program. Plain C types only cross the boundary besides the
// Automation interface itself.
#pragma once

#include "actions/automation.h"

namespace framecalc {

inline constexpr int kOfficeModuleVersion = 3;

struct OfficeModuleOptions {
    int version;                   // kOfficeModuleVersion
    const char* officeProgram;     // empty: the module's default
    const char* pipeName;          // not empty
    const char* userInstallation;  // empty: the user's own profile
    long long startDeadlineMs;     // until a connection first answers
    long long callDeadlineMs;      // every later call
};

}  // namespace framecalc

// Returns a new Automation owned by the caller, or null on a version mismatch.
extern "C" framecalc::Automation* framecalc_office_automation(
    const framecalc::OfficeModuleOptions* options);
