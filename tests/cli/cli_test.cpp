// framecalc-quote run as a separate program, as scripts and the website use it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli/person_options.h"
#include "offer/offer.h"
#include "offer/offer_document.h"
#include "protocol/build_settings.h"
#include "protocol/request_schema.h"
#include "protocol/shop_file.h"
#include "protocol/version.h"
#include "quote/shop_settings.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;

    std::vector<json> Lines() const {
        std::vector<json> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(json::parse(line));  // every output line must be JSON
        }
        return lines;
    }
};

// The program under test. FRAMECALC_QUOTE names another build with the same
// contract instead: the WebAssembly engine's program for Node runs the
// JSON Lines and settings tests.
std::string QuoteExe() {
    const char* other = std::getenv("FRAMECALC_QUOTE");
    return other != nullptr && *other != '\0' ? other : FRAMECALC_QUOTE_EXE;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of this test case in this process: the same cases also run
// against the WebAssembly engine's program, at the same time under ctest -j,
// and must not write into each other's files.
fs::path TestDir() {
    const fs::path dir = fs::path(FRAMECALC_TEST_TMP) / std::to_string(::getpid()) /
                         testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    return dir;
}

// Runs framecalc-quote with `args` (already shell-quoted), `input` on its
// standard input and `env` (NAME=value words) in its environment.
Outcome Quote(const std::string& args, const std::string& input = "", const std::string& env = "") {
    const fs::path dir = TestDir();
    { std::ofstream(dir / "in", std::ios::binary) << input; }
    const std::string command = "env -u LC_ALL -u LANG -u LC_NUMERIC " + env + " '" + QuoteExe() +
                                "' " + args + " < '" + (dir / "in").string() + "' > '" +
                                (dir / "out").string() + "' 2> '" + (dir / "err").string() + "'";
    const int raw = std::system(command.c_str());
    Outcome run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadAll(dir / "out");
    run.err = ReadAll(dir / "err");
    return run;
}

// A file descriptor of this test, closed when it goes out of scope.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~Fd() { Close(); }
    int get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

Pipe MakePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return {};
    }
    return {Fd(fds[0]), Fd(fds[1])};
}

Fd OpenFile(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
    return Fd(fd);
}

// framecalc-quote started with `in`, `out` and `err` as its standard
// descriptors (-1: closed) and SIGPIPE at its default, as a shell starts it.
// A program still running at the end of the test is killed.
class Running {
  public:
    Running(const std::vector<std::string>& args, int in, int out, int err) {
        std::vector<char*> argv;
        std::string exe = QuoteExe();
        argv.push_back(exe.data());
        std::vector<std::string> copies(args);
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const int sources[] = {in, out, err};
        for (int target = 0; target < 3; ++target) {
            if (sources[target] < 0) {
                posix_spawn_file_actions_addclose(&actions, target);
            } else {
                posix_spawn_file_actions_adddup2(&actions, sources[target], target);
            }
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        const int failed =
            posix_spawn(&pid_, exe.c_str(), &actions, &attributes, argv.data(), environ);
        EXPECT_EQ(failed, 0) << "posix_spawn: " << std::strerror(failed);
        if (failed != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    ~Running() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // The exit status, or -1 when the program did not exit by itself (a
    // signal ended it).
    int Wait() {
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

  private:
    pid_t pid_ = -1;
};

// Writes into a program that may have ended must fail, not kill the test.
class SigpipeIgnored {
  public:
    SigpipeIgnored() : previous_(std::signal(SIGPIPE, SIG_IGN)) {}
    SigpipeIgnored(const SigpipeIgnored&) = delete;
    SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;
    ~SigpipeIgnored() { std::signal(SIGPIPE, previous_); }

  private:
    void (*previous_)(int);
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Reads the output of a running program line by line, each within a
// deadline that only guards against hanging.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}

    // The next line with its break, or what came before the deadline or the
    // end of the output (then without a break).
    std::string Next(std::chrono::seconds deadline = std::chrono::seconds(10)) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            if (const auto end = buffered_.find('\n'); end != std::string::npos) {
                std::string line = buffered_.substr(0, end + 1);
                buffered_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return std::exchange(buffered_, {});
            }
            char chunk[65536];
            const ssize_t got = ::read(fd_, chunk, sizeof chunk);
            if (got <= 0) {
                return std::exchange(buffered_, {});
            }
            buffered_.append(chunk, static_cast<std::size_t>(got));
        }
    }

  private:
    int fd_;
    std::string buffered_;
};

TEST(JsonLines, MissingFieldsTakeTheWindowDefaults) {
    const Outcome run = Quote("--jsonl --decimal-separator ,",
                              "{\"tab\":\"frame\"}\n{\"tab\":\"pocket\"}\n{\"tab\":\"torn\"}\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.Lines();
    ASSERT_EQ(lines.size(), 3u);
    const struct {
        const char* unit;
        const char* weight;
        const char* summary;
    } expected[] = {
        {"223", "0,17", "Белая пластиковая рамка (300х200мм, оргалит) - 1 шт."},
        {"186", "0,09", "Плоский карман (300х200мм, двусторонний скотч) - 1 шт."},
        {"1380", "0,35",
         "Настенная перекидная система А4 формата, книжная (вертикальная), на 5 рамок, синяя - 1 "
         "шт."},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].size(), 5u);
        EXPECT_EQ(lines[i]["UnitPriceText"], expected[i].unit);
        EXPECT_EQ(lines[i]["BatchPriceText"], expected[i].unit);
        EXPECT_EQ(lines[i]["WeightText"], expected[i].weight);
        EXPECT_EQ(lines[i]["SummaryLine"], expected[i].summary);
        EXPECT_EQ(lines[i]["DescriptionText"].get<std::string>().rfind(expected[i].summary, 0), 0u);
    }
}

TEST(JsonLines, MountingAppliesFollowsTheKindUnlessGiven) {
    const Outcome run =
        Quote("--jsonl", R"({"tab":"pocket","PocketKind":"Deep","PocketMounting":"Holders"})"
                         "\n"
                         R"({"tab":"pocket","PocketKind":"Deep","MountingApplies":true})"
                         "\n"
                         R"({"tab":"pocket","PocketKind":"Flat","MountingApplies":false})"
                         "\n"
                         R"({"tab":"pocket","PocketMounting":"Holders"})"
                         "\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["SummaryLine"], "Глубокий карман (300х200мм) - 1 шт.");
    EXPECT_EQ(lines[1]["SummaryLine"], "Глубокий карман (300х200мм, двусторонний скотч) - 1 шт.");
    EXPECT_EQ(lines[2]["SummaryLine"], "Плоский карман (300х200мм) - 1 шт.");
    EXPECT_EQ(lines[3]["SummaryLine"],
              "Плоский карман (300х200мм, дистанционные держатели) - 1 шт.");
}

TEST(JsonLines, ValidationMessagesKeepTheirCarriageReturns) {
    const Outcome run = Quote(
        "--jsonl", R"({"tab":"frame","WidthText":"40","HeightText":"30","QuantityText":"0"})");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], json({{"ValidationMessage",
                               "Ширина рамки не менее 50мм!\rВысота рамки не менее 50мм!\rУкажите "
                               "количество рамок!\r"}}));
}

TEST(JsonLines, EachMalformedLineGetsOneErrorAndTheOthersGoOn) {
    const struct {
        std::string line;
        std::string mentions;  // the error names the key, value or position
    } bad[] = {
        {"not json", "byte"},
        {R"({"tab":"frame","WidthText":"1")", "byte"},
        {"[1]", "object"},
        {"5", "not a number"},
        {"null", "not null"},
        {R"({"tab":"frame","WidthText":{"a":[1,"2"]}})",
         "\"WidthText\" must be a string, not an object"},
        {R"({"tab":"frame","Steklo":[true]})", "\"Steklo\" must be true or false, not an array"},
        {"\"frame\"", "object"},
        {"{}", "\"tab\""},
        {R"({"tab":1})", "\"tab\""},
        {R"({"tab":"Frame"})", "\"Frame\""},
        {R"({"tab":"frame","Foo":"1"})", "\"Foo\""},
        {R"({"tab":"pocket","FrameBase":"None"})", "\"FrameBase\""},
        {R"({"tab":"frame","WidthText":300})", "\"WidthText\""},
        {R"({"tab":"frame","Steklo":"yes"})", "\"Steklo\""},
        {R"({"tab":"pocket","MountingApplies":1})", "\"MountingApplies\""},
        {R"({"tab":"frame","FrameMaterial":"Wood"})", "\"Wood\""},
        {R"({"tab":"torn","TornFormat":"А4"})", "\"TornFormat\""},  // Cyrillic А
        {R"({"tab":"torn","ColourWord":null})", "\"ColourWord\""},
        {"{\"tab\":\"frame\",\"WidthText\":\"\xFF\"}", "byte"},
        // Valid numbers beyond what a double or a 64-bit integer holds.
        {"[12e5892199]", "number out of range at byte 11: 12e5892199"},
        {R"({"tab":"frame","WidthText":1e99999})", "number out of range at byte 34: 1e99999"},
        {R"({"tab":"frame","WidthText":-1.8e308})", "number out of range at byte 35: -1.8e308"},
        {R"({"tab":"frame","x":123456789012345678901234567890})",
         "number out of range: 123456789012345678901234567890"},
        {R"({"tab":"frame","x":-9223372036854775809})",
         "number out of range: -9223372036854775809"},
        {R"({"tab":"frame","x":18446744073709551616})",
         "number out of range: 18446744073709551616"},
    };
    std::string input = "{\"tab\":\"frame\"}\n";
    for (const auto& b : bad) {
        input += b.line + "\n{\"tab\":\"torn\",\"QuantityText\":\"" + std::to_string(&b - bad + 1) +
                 "\"}\n";
    }
    const Outcome run = Quote("--jsonl", input);
    EXPECT_EQ(run.status, 1);
    const auto lines = run.Lines();
    ASSERT_EQ(lines.size(), 1 + 2 * std::size(bad));
    EXPECT_TRUE(lines[0].contains("UnitPriceText"));
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        const json& error = lines[1 + 2 * i];
        ASSERT_TRUE(error.contains("error")) << bad[i].line << " gave " << error.dump();
        EXPECT_EQ(error.size(), 1u);
        EXPECT_NE(error["error"].get<std::string>().find(bad[i].mentions), std::string::npos)
            << error["error"] << " should mention " << bad[i].mentions;
        const json& next = lines[2 + 2 * i];
        EXPECT_NE(
            next["SummaryLine"].get<std::string>().find(" - " + std::to_string(i + 1) + " шт."),
            std::string::npos)
            << "the line after " << bad[i].line << " was not answered in its place";
    }
}

TEST(JsonLines, EmptyLinesAreSkippedAndCrLfAndAMissingLastBreakAreFine) {
    const Outcome run = Quote("--jsonl", "\n{\"tab\":\"frame\"}\r\n\r\n\n{\"tab\":\"torn\"}");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["UnitPriceText"], "223");
    EXPECT_EQ(lines[1]["UnitPriceText"], "1380");
    EXPECT_EQ(Quote("--jsonl", "").out, "");
}

TEST(JsonLines, AByteOrderMarkAtTheStartIsSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        std::string input;
        std::size_t answers;
    } table[] = {
        {bom + "{\"tab\":\"frame\"}\n", 1},
        {bom + "{\"tab\":\"frame\"}", 1},
        {bom + "\r\n{\"tab\":\"frame\"}\n{\"tab\":\"frame\"}\n", 2},
        {bom, 0},
    };
    for (const auto& row : table) {
        const Outcome run = Quote("--jsonl", row.input);
        EXPECT_EQ(run.status, 0) << testing::PrintToString(row.input) << ": " << run.out;
        const auto lines = run.Lines();
        ASSERT_EQ(lines.size(), row.answers) << testing::PrintToString(row.input);
        for (const json& line : lines) {
            EXPECT_EQ(line["UnitPriceText"], "223") << line.dump();
        }
    }
}

TEST(JsonLines, AnswersEachRequestWhileTheInputStaysOpen) {
    // A web site's back end keeps one process and sends one request at a
    // time: each answer must come while the input stays open.
    const SigpipeIgnored sigpipe;
    Pipe in = MakePipe();
    Pipe out = MakePipe();
    const Fd err = OpenFile(TestDir() / "err", O_WRONLY | O_CREAT | O_TRUNC);
    Running quote({"--jsonl", "--decimal-separator", ","}, in.read.get(), out.write.get(),
                  err.get());
    in.read.Close();
    out.write.Close();
    LineReader answers(out.read.get());
    const struct {
        std::vector<std::string> pieces;  // written one after another
        std::string key;
        std::string value;
    } exchanges[] = {
        {{"{\"tab\":\"frame\"}\n"}, "UnitPriceText", "223"},
        {{"{\"tab\":\"torn\",", "\"QuantityText\":\"2\"}\r\n"}, "UnitPriceText", "1380"},
        {{"{\"tab\":\n"}, "error", ""},
        {{"\n", "{\"tab\":\"pocket\",\"QuantityText\":\"0\"}\n"},
         "ValidationMessage",
         "Укажите количество карманов!\r"},
    };
    for (const auto& exchange : exchanges) {
        for (const std::string& piece : exchange.pieces) {
            ASSERT_TRUE(WriteAll(in.write.get(), piece)) << std::strerror(errno);
        }
        const std::string line = answers.Next();
        ASSERT_TRUE(!line.empty() && line.back() == '\n')
            << "no answer within 10 s to " << exchange.pieces.front() << " (got "
            << testing::PrintToString(line) << ")";
        const json answer = json::parse(line);
        ASSERT_TRUE(answer.contains(exchange.key)) << answer.dump();
        if (!exchange.value.empty()) {
            EXPECT_EQ(answer[exchange.key], exchange.value);
        }
    }
    in.write.Close();
    EXPECT_EQ(answers.Next(), "") << "nothing more after the input ends";
    EXPECT_EQ(quote.Wait(), 1) << "one line was malformed";
}

TEST(JsonLines, ALineOverTheLimitGetsAnErrorAndTheNextIsAnswered) {
    constexpr std::size_t kLimit = 1 << 20;  // documented in --help and README
    const std::string head = R"({"tab":"frame")";
    // A valid request of `size` bytes, padded with JSON whitespace.
    const auto request = [&](std::size_t size) {
        return head + std::string(size - head.size() - 1, ' ') + "}";
    };
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        std::string line;
        std::string ending;
        bool refused;
    } table[] = {
        {request(kLimit), "\n", false},
        {request(kLimit), "\r\n", false},
        {request(kLimit), "", false},
        {bom + request(kLimit), "\n", false},  // the mark is not part of the line
        {request(kLimit + 1), "\n", true},
        {request(kLimit + 1), "\r\n", true},
        {request(kLimit + 1), "", true},
        {request(3 * kLimit + 5), "\n", true},
    };
    for (const auto& row : table) {
        const std::string next = row.ending.empty() ? ""
                                                    : R"({"tab":"torn"})"
                                                      "\n";
        const Outcome run = Quote("--jsonl", row.line + row.ending + next);
        const auto lines = run.Lines();
        const std::string what = std::to_string(row.line.size()) + " bytes, ending " +
                                 testing::PrintToString(row.ending);
        ASSERT_EQ(lines.size(), next.empty() ? 1u : 2u) << what;
        if (row.refused) {
            EXPECT_EQ(run.status, 1) << what;
            EXPECT_EQ(lines[0], json({{"error", "line longer than the limit of 1048576 bytes"}}))
                << what;
        } else {
            EXPECT_EQ(run.status, 0) << what;
            EXPECT_EQ(lines[0]["UnitPriceText"], "223") << what;
        }
        if (!next.empty()) {
            EXPECT_EQ(lines[1]["UnitPriceText"], "1380") << what;
        }
    }
}

// Peak resident memory of a running process, in KiB, or nothing where
// /proc does not tell.
std::optional<long> PeakMemoryKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return std::nullopt;
}

TEST(JsonLines, AHugeLineIsNeverHeldWhole) {
    constexpr std::size_t kLine = 256u << 20;
    const SigpipeIgnored sigpipe;
    Pipe in = MakePipe();
    Pipe out = MakePipe();
    const Fd err = OpenFile(TestDir() / "err", O_WRONLY | O_CREAT | O_TRUNC);
    Running quote({"--jsonl"}, in.read.get(), out.write.get(), err.get());
    in.read.Close();
    out.write.Close();
    LineReader answers(out.read.get());
    // What the program holds before the line, whatever its build links in
    // (a sanitizer's runtime, the PDF's libraries): the line must add far
    // less than its own size to it.
    ASSERT_TRUE(WriteAll(in.write.get(), "{\"tab\":\"pocket\"}\n"));
    ASSERT_TRUE(json::parse(answers.Next(), nullptr, false).is_object());
    const long before = PeakMemoryKiB(quote.pid()).value_or(0);

    // The line goes through the pipe piece by piece, as from a client.
    const std::string piece(1 << 20, ' ');
    ASSERT_TRUE(WriteAll(in.write.get(), R"({"tab":"frame","WidthText":")"));
    for (std::size_t sent = 0; sent < kLine; sent += piece.size()) {
        ASSERT_TRUE(WriteAll(in.write.get(), piece)) << "the program ended after " << sent;
    }
    ASSERT_TRUE(WriteAll(in.write.get(), "\"}\n{\"tab\":\"torn\"}\n"));
    // Far below the line's size, both while the program reads and after it
    // has answered: the line was dropped as it came.
    const auto checkPeakMemory = [&] {
        if (const auto peak = PeakMemoryKiB(quote.pid())) {
            EXPECT_LT(*peak - before, 32 * 1024)
                << "peak memory in KiB for a line of " << kLine << " bytes, from " << before;
        }
    };
    checkPeakMemory();
    EXPECT_EQ(json::parse(answers.Next(), nullptr, false),
              json({{"error", "line longer than the limit of 1048576 bytes"}}));
    const json next = json::parse(answers.Next(), nullptr, false);
    EXPECT_TRUE(next.is_object() && next["UnitPriceText"] == "1380") << next.dump();
    checkPeakMemory();
    in.write.Close();
    EXPECT_EQ(answers.Next(), "");
    EXPECT_EQ(quote.Wait(), 1);
}

TEST(JsonLines, ManyLinesAcrossReadBlocksStayInOrder) {
    std::string input;
    constexpr int kLines = 30000;  // well over one read block
    for (int i = 1; i <= kLines; ++i) {
        input += R"({"tab":"pocket","QuantityText":")" + std::to_string(i) + "\"}\n";
    }
    const Outcome run = Quote("--jsonl", input);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.Lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
    for (int i = 1; i <= kLines; i += 997) {
        EXPECT_EQ(lines[i - 1]["SummaryLine"],
                  "Плоский карман (300х200мм, двусторонний скотч) - " + std::to_string(i) + " шт.");
    }
}

TEST(JsonLines, DecimalSeparatorFromTheOptionOrTheLocale) {
    const std::string frame = "{\"tab\":\"frame\"}\n";
    EXPECT_EQ(Quote("--jsonl --decimal-separator .", frame).Lines().at(0)["WeightText"], "0.17");
    EXPECT_EQ(Quote("--jsonl --decimal-separator ,", frame).Lines().at(0)["WeightText"], "0,17");
    EXPECT_EQ(Quote("--jsonl", frame, "LC_ALL=C").Lines().at(0)["WeightText"], "0.17");
    EXPECT_EQ(Quote("--jsonl", frame, "LC_ALL=no_such_locale").Lines().at(0)["WeightText"], "0.17");
    // Not one character, or one that would make the weight read as another
    // number or as none: a usage error that says what it takes.
    for (const char* bad : {"ab", "0", "e", "-", "+", "' '", "\"$(printf '\\177')\"",
                            "\"$(printf '\\342\\200\\256')\"", "\"$(printf '\\357\\273\\277')\"",
                            "\"$(printf '\\314\\201')\"", "\"$(printf '\\342\\210\\222')\""}) {
        const Outcome wrong = Quote(std::string("--jsonl --decimal-separator=") + bad, frame);
        EXPECT_EQ(wrong.status, 2) << bad;
        EXPECT_EQ(wrong.out, "") << bad;
        EXPECT_NE(wrong.err.find("--decimal-separator must be one punctuation mark or symbol"),
                  std::string::npos)
            << bad << ": " << wrong.err;
    }
}

TEST(JsonLines, RussianLocaleWritesADecimalComma) {
    // A Russian locale compiled into the build tree, so that the test does
    // not depend on the locales generated on this machine.
    const fs::path dir = fs::path(FRAMECALC_TEST_TMP) / "locale";
    fs::create_directories(dir);
    const std::string make =
        "localedef -i ru_RU -f UTF-8 '" + (dir / "ru_RU.UTF-8").string() + "' > /dev/null 2>&1";
    if (!fs::exists(dir / "ru_RU.UTF-8") && std::system(make.c_str()) != 0) {
        GTEST_SKIP() << "localedef cannot build ru_RU.UTF-8 (package locales missing)";
    }
    const std::string env = "LOCPATH='" + dir.string() + "' LC_ALL=ru_RU.UTF-8";
    const Outcome run = Quote("--jsonl", "{\"tab\":\"frame\"}\n", env);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Lines().at(0)["WeightText"], "0,17");
    // LC_NUMERIC alone decides it too.
    const std::string numericOnly = "LOCPATH='" + dir.string() + "' LC_NUMERIC=ru_RU.UTF-8";
    EXPECT_EQ(Quote("--jsonl", "{\"tab\":\"frame\"}\n", numericOnly).Lines().at(0)["WeightText"],
              "0,17");
}

TEST(WriteFailures, EveryModeReportsLostOutputWithItsOwnStatus) {
    std::string batch;
    for (int i = 0; i < 20000; ++i) {  // answers over several output blocks
        batch += "{\"tab\":\"frame\"}\n";
    }
    const struct {
        std::vector<std::string> args;
        std::string input;
    } modes[] = {
        {{"--jsonl"}, "{\"tab\":\"frame\"}\n"},
        {{"--jsonl"}, batch},
        {{"frame", "--width", "600"}, ""},
        {{"pocket", "--quantity", "0"}, ""},  // failed checks print their messages
        {{"--settings"}, ""},
        {{"--offer"}, R"({"Lines":[{"tab":"frame"}]})"},
        {{"--offer", "--format", "html"}, R"({"Lines":[{"tab":"frame"}]})"},
        {{"--offer", "--format", "pdf"}, R"({"Lines":[{"tab":"frame"}]})"},
        {{"--help"}, ""},
        {{"--version"}, ""},
    };
    enum class Sink { FullDisk, Closed, ReaderGone };
    const struct {
        Sink sink;
        int error;
    } sinks[] = {{Sink::FullDisk, ENOSPC}, {Sink::Closed, EBADF}, {Sink::ReaderGone, EPIPE}};
    const fs::path dir = TestDir();
    for (const auto& mode : modes) {
        { std::ofstream(dir / "in", std::ios::binary) << mode.input; }
        for (const auto& [sink, error] : sinks) {
            const Fd in = OpenFile(dir / "in", O_RDONLY);
            const Fd err = OpenFile(dir / "err", O_WRONLY | O_CREAT | O_TRUNC);
            Fd out;
            if (sink == Sink::FullDisk) {
                out = OpenFile("/dev/full", O_WRONLY);
            } else if (sink == Sink::ReaderGone) {
                out = MakePipe().write;  // its reading end is closed at once
            }
            Running quote(mode.args, in.get(), out.get(), err.get());
            const int status = quote.Wait();
            const std::string what = testing::PrintToString(mode.args) + " writing into " +
                                     std::strerror(error) + " (" +
                                     std::to_string(mode.input.size()) + " input bytes)";
            EXPECT_EQ(status, 3) << what;
            // Reported once, even when more answers were waiting.
            EXPECT_EQ(ReadAll(dir / "err"), std::string("framecalc-quote: cannot write standard "
                                                        "output: ") +
                                                std::strerror(error) + "\n")
                << what;
        }
    }
}

// Whether any of this build's own contacts is still a placeholder, worked
// out here apart from the program: then --settings must say so.
bool BuiltWithPlaceholders() {
    const framecalc::ShopSettings& built = framecalc::kShopSettings;
    const framecalc::ShopSettings& placeholder = framecalc::kPlaceholderShop;
    return built.SiteBaseUrl == placeholder.SiteBaseUrl ||
           built.SiteDisplayName == placeholder.SiteDisplayName ||
           built.OrderMailbox == placeholder.OrderMailbox ||
           built.ConsultPhone == placeholder.ConsultPhone;
}

TEST(Settings, PrintsTheBuiltInSettingsWhenNoFileIsThere) {
    const Outcome run = Quote("--settings");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.Lines();
    ASSERT_EQ(lines.size(), 1u);
    json rest = lines[0];
    const json prices = rest.at("Prices");
    rest.erase("Prices");
    EXPECT_EQ(rest, json({{"SiteBaseUrl", framecalc::kShopSettings.SiteBaseUrl},
                          {"SiteDisplayName", framecalc::kShopSettings.SiteDisplayName},
                          {"OrderMailbox", framecalc::kShopSettings.OrderMailbox},
                          {"ConsultPhone", framecalc::kShopSettings.ConsultPhone},
                          {"ShopName", framecalc::kShopSettings.ShopName},
                          {"DemonstrationBuild", BuiltWithPlaceholders()},
                          {"File", nullptr},
                          {"ContactsFrom", "default"},
                          // The offer's default terms: 30 days, no tax, no details.
                          {"Offer",
                           {{"ValidDays", 30},
                            {"Vat", "none"},
                            {"LegalName", ""},
                            {"Inn", ""},
                            {"Kpp", ""},
                            {"Address", ""},
                            {"Note", ""}}}}));
    ASSERT_EQ(prices.size(), framecalc::PriceList::Roles().size());
    for (const std::string_view role : framecalc::PriceList::Roles()) {
        const json& rate = prices.at(std::string(role));
        EXPECT_EQ(rate, json({{"Text", *framecalc::PriceList::BuiltIn().Text(role)},
                              {"From", "default"}}))
            << role;
    }
}

// A settings file in this test's folder.
std::string ShopFileNamed(const std::string& name, const std::string& text) {
    const fs::path path = TestDir() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

const std::string kShopContacts =
    "[contacts]\n"
    "site_base_url = \"https://www.other-shop.example\"\n"
    "site_display_name = \"www.other-shop.example\"\n"
    "order_mailbox = \"zakaz@other-shop.example\"\n"
    "consult_phone = \"+7 (495) 765-43-21\"\n";

TEST(ShopFile, EveryModeQuotesWithTheFileItIsGiven) {
    const std::string file =
        ShopFileNamed("shop.toml", kShopContacts + "shop_name = \"Рамки «Другие»\"\n" +
                                       "[prices]\nmarkup = 1.3333\n[prices.frame]\n"
                                       "metalMouldingPerMetre = 123.45\n");
    const auto parsed = framecalc::ReadShopFile(file);
    ASSERT_TRUE(std::holds_alternative<framecalc::ShopFile>(parsed));
    const framecalc::ShopFile& shop = std::get<framecalc::ShopFile>(parsed);
    framecalc::FrameRequest request;
    request.FrameMaterial = framecalc::FrameMaterial::Silver;
    const framecalc::QuoteResult expected =
        std::get<framecalc::QuoteResult>(framecalc::CalcFrame(request, {",", shop.Shop()}));
    const framecalc::QuoteResult builtIn = std::get<framecalc::QuoteResult>(
        framecalc::CalcFrame(request, {",", framecalc::kShopSettings}));
    // The changed rates show in the price and the contacts in the answer text.
    ASSERT_NE(expected.UnitPriceText, builtIn.UnitPriceText);

    const Outcome lines = Quote("--shop '" + file + "' --jsonl --decimal-separator ,",
                                R"({"tab":"frame","FrameMaterial":"Silver"})"
                                "\n");
    ASSERT_EQ(lines.status, 0) << lines.err;
    ASSERT_EQ(lines.Lines().size(), 1u);
    EXPECT_EQ(lines.Lines()[0].at("UnitPriceText"), expected.UnitPriceText);
    EXPECT_EQ(lines.Lines()[0].at("DescriptionText"), expected.DescriptionText);
    // The file's shop by name, before its site.
    const std::string siteLine = "Рамки «Другие» - www.other-shop.example";
    EXPECT_NE(expected.DescriptionText.find("\r\n" + siteLine + "\r\n\r\n"), std::string::npos)
        << expected.DescriptionText;

    const Outcome person = Quote("--shop '" + file + "' frame --material silver");
    ASSERT_EQ(person.status, 0) << person.err;
    EXPECT_NE(person.out.find("цена (руб): " + expected.UnitPriceText + "\n"), std::string::npos)
        << person.out;
    EXPECT_NE(person.out.find("\n" + siteLine + "\n"), std::string::npos) << person.out;

    const Outcome settings = Quote("--shop '" + file + "' --settings");
    ASSERT_EQ(settings.status, 0) << settings.err;
    const json printed = settings.Lines().at(0);
    EXPECT_EQ(printed.at("File"), file);
    EXPECT_EQ(printed.at("ContactsFrom"), "file");
    EXPECT_EQ(printed.at("OrderMailbox"), "zakaz@other-shop.example");
    EXPECT_EQ(printed.at("ShopName"), "Рамки «Другие»");
    EXPECT_EQ(printed.at("DemonstrationBuild"), false);
    EXPECT_EQ(printed.at("Prices").at("markup"), json({{"Text", "1.3333"}, {"From", "file"}}));
    EXPECT_EQ(printed.at("Prices").at("frame.metalMouldingPerMetre"),
              json({{"Text", "123.45"}, {"From", "file"}}));
    EXPECT_EQ(printed.at("Prices").at("frame.plasticMouldingPerMetre").at("From"), "default");
}

TEST(ShopFile, ABadFileStopsEveryModeWithFileLineAndKey) {
    const struct {
        std::string name;
        std::string text;  // nothing: the file is not there
        std::string fault;
    } files[] = {
        {"missing.toml", {}, ": cannot be read: No such file or directory"},
        {"negative.toml", kShopContacts + "[prices]\nmarkup = -1.15\n",
         ":7: prices.markup: " +
             framecalc::RateFault{framecalc::RateFault::Kind::NotADecimal, "markup"}.Message()},
        {"digits.toml", kShopContacts + "[prices.frame]\nmetalFittingsKg = 0.00001\n",
         ":7: prices.frame.metalFittingsKg: " +
             framecalc::RateFault{framecalc::RateFault::Kind::TooManyDigits,
                                  "frame.metalFittingsKg"}
                 .Message()},
        {"unknown.toml", kShopContacts + "[prices.frame]\nglass = 1\n",
         ":7: prices.frame.glass: " +
             framecalc::RateFault{framecalc::RateFault::Kind::UnknownRole, "frame.glass"}
                 .Message()},
        {"nocontact.toml", "[contacts]\nsite_base_url = \"https://a.example\"\n",
         ": contacts.site_display_name: is missing"},
    };
    for (const auto& file : files) {
        const std::string path = file.text.empty() ? (TestDir() / file.name).string()
                                                   : ShopFileNamed(file.name, file.text);
        for (const std::string mode : {"--settings", "--jsonl", "frame", "--offer"}) {
            const Outcome run = Quote("--shop '" + path + "' " + mode, "{\"tab\":\"frame\"}\n");
            EXPECT_EQ(run.status, 4) << file.name << " " << mode;
            EXPECT_EQ(run.out, "") << file.name << " " << mode;
            EXPECT_EQ(run.err, "framecalc-quote: shop settings: " + path + file.fault + "\n")
                << mode;
        }
    }
}

// The offer of `request` as the program's own code makes it with `shop` on
// 2028-02-29, its number left out (its random part is the process's).
json OfferWithoutNumber(const std::string& request, const framecalc::ShopFile& shop) {
    auto read = framecalc::offer::ReadOfferRequest(request);
    EXPECT_TRUE(std::holds_alternative<framecalc::offer::OfferRequest>(read));
    auto made = framecalc::offer::MakeOffer(std::get<framecalc::offer::OfferRequest>(read), shop,
                                            ",", {{2028, 2, 29}, 0});
    EXPECT_TRUE(std::holds_alternative<framecalc::offer::Offer>(made));
    std::string out;
    framecalc::offer::AppendOfferJson(out, std::get<framecalc::offer::Offer>(made), shop);
    json offer = json::parse(out);
    offer.erase("Number");
    return offer;
}

const std::string kOfferRequest =
    R"({"Lines":[{"tab":"frame","WidthText":"600","HeightText":"400","QuantityText":"10"},)"
    R"({"tab":"torn","FramesText":"3","QuantityText":"7","TornFormat":"A2"}],)"
    R"("Customer":{"Name":"Анна","Email":"anna@school.example"}})";

TEST(Offer, TheDocumentOfAnOrderOnStandardInput) {
    const std::string file = ShopFileNamed(
        "shop.toml", kShopContacts + "[offer]\nvalid_days = 10\nvat = 22\ninn = \"7701234567\"\n");
    const Outcome run = Quote("--shop '" + file + "' --offer --decimal-separator ,", kOfferRequest,
                              "FRAMECALC_TODAY=2028-02-29");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = run.Lines();
    ASSERT_EQ(lines.size(), 1u) << "one line";
    json offer = lines[0];
    EXPECT_TRUE(std::regex_match(offer.at("Number").get<std::string>(),
                                 std::regex("20280229-[0-9A-HJKMNP-TV-Z]{6}")))
        << offer.at("Number");
    EXPECT_EQ(offer.at("Date"), "2028-02-29");
    EXPECT_EQ(offer.at("ValidUntil"), "2028-03-10");
    EXPECT_EQ(offer.at("Shop").at("Inn"), "7701234567");
    EXPECT_EQ(offer.at("VatText").get<std::string>().rfind("В том числе НДС 22\u00A0%: ", 0), 0u)
        << offer.at("VatText");
    offer.erase("Number");
    EXPECT_EQ(offer, OfferWithoutNumber(kOfferRequest, std::get<framecalc::ShopFile>(
                                                           framecalc::ReadShopFile(file))));

    // Two runs, two numbers; the same fixed day, not the machine's.
    const Outcome again = Quote("--offer", kOfferRequest, "FRAMECALC_TODAY=2028-02-29");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.Lines().at(0).at("Number"), lines[0].at("Number"));
    EXPECT_EQ(again.Lines().at(0).at("ValidUntil"), "2028-03-30");

    const Outcome html =
        Quote("--offer --format html", kOfferRequest, "FRAMECALC_TODAY=2028-02-29");
    ASSERT_EQ(html.status, 0) << html.err;
    EXPECT_EQ(html.out.rfind("<!DOCTYPE html>", 0), 0u) << html.out.substr(0, 100);
    EXPECT_NE(html.out.find("29.02.2028"), std::string::npos);
    const Outcome pdf = Quote("--offer --format pdf", kOfferRequest, "FRAMECALC_TODAY=2028-02-29");
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_EQ(pdf.out.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf.out.find("%%EOF"), std::string::npos);
}

TEST(Offer, ARefusedOrderSaysWhyAndExitsOne) {
    const std::string tooLong =
        "{\"Lines\":[{\"tab\":\"frame\"}],\"x\":\"" + std::string((16 << 20) + 1, 'x') + "\"}";
    const struct {
        std::string args, input, env;
        int status;
        std::string err;
    } rows[] = {
        {"--offer", R"({"Lines":[{"tab":"frame"},{"tab":"pocket","QuantityText":"0"}]})", "", 1,
         "framecalc-quote: позиция 2: Укажите количество карманов!\n"},
        {"--offer", R"({"Lines":[]})", "", 1, "framecalc-quote: в заказе нет ни одной позиции\n"},
        {"--offer", "", "", 1, "framecalc-quote: заказ — не JSON: "},
        {"--offer --format html", R"({"Lines":[{"tab":"frame","WidthText":"1"}]})", "", 1,
         "framecalc-quote: позиция 1: Ширина рамки не менее 50мм!\n"},
        {"--offer", tooLong, "", 1,
         "framecalc-quote: the offer request is longer than 16777216 bytes (16 MiB)\n"},
        {"--offer", kOfferRequest, "FRAMECALC_TODAY=2027-02-29", 2,
         "framecalc-quote: FRAMECALC_TODAY must be a day of the calendar as YYYY-MM-DD\n"},
        {"--offer", kOfferRequest, "FRAMECALC_TODAY=", 2, "framecalc-quote: FRAMECALC_TODAY must"},
        {"--offer --format docx", kOfferRequest, "", 2, "--format: docx not in {json,html,pdf}"},
        {"--jsonl --format html", "", "", 2, "--format requires --offer"},
        {"--offer --jsonl", kOfferRequest, "", 2, "framecalc-quote: give exactly one of frame, "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args + " " + row.env);
        const Outcome run = Quote(row.args, row.input, row.env);
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.substr(0, row.err.size()), row.err) << run.err;
    }
    // A tab's own --format is still its own.
    const Outcome torn = Quote("torn --format A2 --frames 3");
    EXPECT_EQ(torn.status, 0) << torn.err;
}

TEST(OneQuote, PrintsTheFiveResultsForAPerson) {
    const Outcome run = Quote(
        "frame --width 600 --height 400 --quantity 10 --material silver --base Plastic4 --steklo "
        "--decimal-separator ,");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("вес (кг):   1,39\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("цена (руб): 1467\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("цена (опт): 1343\n"), std::string::npos) << run.out;
    EXPECT_NE(
        run.out.find("Серебряная алюминиевая рамка (600х400мм, пластик 4мм, оргстекло) - 10 шт."),
        std::string::npos);
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << "CR LF should become line breaks";
}

TEST(OneQuote, OptionsPerTabAndTheirDefaults) {
    const struct {
        const char* args;
        const char* mentions;
    } table[] = {
        {"pocket", "Плоский карман (300х200мм, двусторонний скотч) - 1 шт."},
        {"pocket --kind Deep", "Глубокий карман (300х200мм) - 1 шт."},
        {"pocket --kind deep --mounting-applies true",
         "Глубокий карман (300х200мм, двусторонний скотч)"},
        {"torn --frames 3 --quantity 7 --format A2 --colour разноцветная", "цена (опт): 3177"},
        {"torn --orientation landscape", "альбомная (горизонтальная)"},
        {"frame --no-steklo --base none --width 50 --height 50", "цена (руб): 80\n"},
    };
    for (const auto& row : table) {
        const Outcome run = Quote(row.args);
        EXPECT_EQ(run.status, 0) << row.args << ": " << run.err;
        EXPECT_NE(run.out.find(row.mentions), std::string::npos) << row.args << ":\n" << run.out;
    }
}

// Every field of every request table, with each of its values (a text, each
// name, true and false), given once as a person's option and once as a JSON
// Lines key: the two modes must quote the same.
TEST(OneQuote, EveryFieldQuotesAsInJsonLines) {
    struct Given {
        std::string args;
        json line;
    };
    std::vector<Given> cases;
    framecalc::ForEachSchema([&](const auto& schema) {
        const std::string tab(schema.tab);
        framecalc::ForEachField(schema, [&](const auto& field) {
            using Field = std::decay_t<decltype(field)>;
            const std::string key(field.key);
            const std::string_view name = field.person.option;
            const std::string option = "--" + std::string(name);
            const auto add = [&](const std::string& args, const json& value) {
                cases.push_back({tab + " " + args, json{{"tab", tab}, {key, value}}});
            };
            if constexpr (framecalc::kIsTextField<Field>) {
                add(option + " 7", "7");
                add(option + " 370", "370");
            } else if constexpr (framecalc::kIsNamedField<Field>) {
                for (const auto& named : *field.names) {
                    add(option + " " + std::string(named.name), std::string(named.name));
                }
            } else if (field.defaultRule != nullptr) {
                add(option + " true", true);
                add(option + " false", false);
            } else {
                add(option, true);
                add("--no-" + std::string(name), false);
            }
        });
    });
    ASSERT_GT(cases.size(), 20u);

    std::string input;
    for (const Given& given : cases) {
        input += given.line.dump() + "\n";
    }
    const Outcome batch = Quote("--jsonl --decimal-separator ,", input);
    ASSERT_EQ(batch.status, 0) << batch.err;
    const auto answers = batch.Lines();
    ASSERT_EQ(answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Outcome run = Quote(cases[i].args + " --decimal-separator ,");
        const json& answer = answers[i];
        if (answer.contains("ValidationMessage")) {
            std::string message = answer["ValidationMessage"];
            std::replace(message.begin(), message.end(), '\r', '\n');
            EXPECT_EQ(run.status, 1) << cases[i].args << ": " << run.err;
            EXPECT_EQ(run.out, message) << cases[i].args;
            continue;
        }
        EXPECT_EQ(run.status, 0) << cases[i].args << ": " << run.err;
        const std::string head = "вес (кг):   " + answer["WeightText"].get<std::string>() +
                                 "\nцена (руб): " + answer["UnitPriceText"].get<std::string>() +
                                 "\nцена (опт): " + answer["BatchPriceText"].get<std::string>() +
                                 "\nзаказ:      " + answer["SummaryLine"].get<std::string>() + "\n";
        EXPECT_EQ(run.out.substr(0, head.size()), head) << cases[i].args;
    }
}

TEST(OneQuote, FailedChecksAndUsageErrors) {
    const Outcome checks = Quote("pocket --width 9 --height 5 --quantity 0");
    EXPECT_EQ(checks.status, 1);
    EXPECT_EQ(checks.out,
              "Ширина кармана не менее 10мм!\nВысота кармана не менее 10мм!\nУкажите количество "
              "карманов!\n");
    EXPECT_EQ(Quote("frame --material wood").status, 2);
    EXPECT_EQ(Quote("frame --colour red").status, 2);
    EXPECT_EQ(Quote("").status, 2);
    EXPECT_EQ(Quote("--jsonl --settings").status, 2);
    const Outcome version = Quote("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("framecalc-quote ") + FRAMECALC_VERSION + "\n");
    const Outcome help = Quote("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--jsonl"), std::string::npos);
}

}  // namespace
