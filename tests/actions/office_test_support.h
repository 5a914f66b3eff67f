// What the tests of the export into a real LibreOffice share: a virtual
// display and a throw-away profile for the office, the office's documents
// read back by a process of their own, and the processes to end afterwards.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "actions/office_automation.h"

namespace framecalc::test {

struct WriterDocument {
    std::vector<std::string> paragraphs;
    bool visible = false;
};

// The paragraphs that an answer text must become: its CR LF lines.
std::vector<std::string> SplitLines(const std::string& text);

// The Writer documents of the office that accepts on `pipe`.
std::vector<WriterDocument> ReadOffice(const std::string& pipe);

// Every process whose command line contains `token`.
std::vector<pid_t> ProcessesNaming(const std::string& token);

// The path of the socket that the office makes for `pipe`.
std::filesystem::path PipeSocket(const std::string& pipe);

// Xvfb on a display of its own, a profile folder and this process as the
// subreaper of whatever the export starts, so that all of it can be ended
// and reaped at the end. One per test program.
class OfficeTestEnvironment {
  public:
    OfficeTestEnvironment();
    ~OfficeTestEnvironment();
    OfficeTestEnvironment(const OfficeTestEnvironment&) = delete;
    OfficeTestEnvironment& operator=(const OfficeTestEnvironment&) = delete;

    // The display is up and its server still runs.
    bool Ready() const;
    const std::filesystem::path& Folder() const { return folder_; }

    // A pipe name of this test program's own; its office, its socket and
    // its processes are ended with the environment.
    std::string NewPipe(const std::string& what);

    // Options for the module under test with a pipe of NewPipe(), the
    // profile, and long deadlines.
    OfficeOptions Options(const std::string& pipe) const;

  private:
    std::filesystem::path folder_;
    std::string display_;
    pid_t xvfb_ = -1;
    std::vector<std::string> pipes_;
};

}  // namespace framecalc::test
