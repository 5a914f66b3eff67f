// The SMTP password's file: read only when no one but its owner (the
// service's user, or root) may read or change it; refused naming the file,
// never showing what it holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "service/smtp_sender.h"

namespace framecalc::orders {
namespace {

namespace fs = std::filesystem;

// A text unlikely to occur in a message by chance, so finding it in a refusal means the file's
// content was shown.
constexpr std::string_view kPassword = "Tr0ub4dor&3-horse";

// What is put at the path before it is read. OtherOwner is an ordinary file that is then given to
// another user.
enum class Make { File, Folder, Fifo, Link, OtherOwner };

struct Case {
    const char* name;
    Make make;
    mode_t mode;
    std::string content;
    std::optional<std::string> password;  // nullopt: refused
    const char* why = "";                 // a word of the refusal
};

TEST(PasswordFile, OnlyTheOwnersOwnFileIsRead) {
    const std::string secret(kPassword);
    // The accepted rows show that one line end, LF or CRLF, is dropped from the password, while a
    // second line is refused rather than cut off. Any right for group or others is enough to
    // refuse: 0620 and 0602 let them only write, yet that would let them replace the password.
    const Case cases[] = {
        {"owner-only", Make::File, 0600, secret + "\n", secret},
        {"read-only-owner", Make::File, 0400, secret, secret},
        {"crlf", Make::File, 0600, secret + "\r\n", secret},
        {"group-readable", Make::File, 0640, secret, std::nullopt, "others"},
        {"world-readable", Make::File, 0644, secret, std::nullopt, "others"},
        {"group-writable", Make::File, 0620, secret, std::nullopt, "others"},
        {"world-writable", Make::File, 0602, secret, std::nullopt, "others"},
        {"others-only-read", Make::File, 0604, secret, std::nullopt, "others"},
        {"empty", Make::File, 0600, "", std::nullopt, "empty"},
        {"two-lines", Make::File, 0600, secret + "\nuser\n", std::nullopt, "line"},
        {"too-long", Make::File, 0600, std::string(5000, 'p') + secret, std::nullopt, "long"},
        {"folder", Make::Folder, 0700, "", std::nullopt, "regular"},
        {"fifo", Make::Fifo, 0600, "", std::nullopt, "regular"},
        {"link-to-good", Make::Link, 0600, secret, std::nullopt, "opened"},
        {"other-owner", Make::OtherOwner, 0600, secret, std::nullopt, "another user"},
    };
    const fs::path dir = fs::path(FRAMECALC_TEST_TMP) / "password_file";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& c : cases) {
        // Adds the row's name to each failure, as all rows share the same assertions.
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        switch (c.make) {
            case Make::File:
            case Make::OtherOwner:
                std::ofstream(path, std::ios::binary) << c.content;
                break;
            case Make::Folder:
                fs::create_directory(path);
                break;
            case Make::Fifo:
                // Nothing ever writes to this pipe, so a plain blocking open for reading would
                // hang the test here.
                ASSERT_EQ(mkfifo(path.c_str(), c.mode), 0);
                break;
            case Make::Link: {
                const auto target = dir / (std::string(c.name) + ".target");
                std::ofstream(target, std::ios::binary) << c.content;
                // The target would be accepted by itself, with mode 0600 and the right owner, so
                // the link is the only reason left to refuse.
                fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
                fs::create_symlink(target, path);
                break;
            }
        }
        // The mode is set after creation because the umask may have taken bits from it. A link is
        // left out, since chmod would follow it and change the target.
        if (c.make != Make::Link) {
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        }
        if (c.make == Make::OtherOwner) {
            if (geteuid() != 0) {
                continue;  // only root can give a file away
            }
            // 65534 is neither root nor the user running the test, so the owner alone is wrong;
            // the mode stays 0600.
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        const auto read = ReadPasswordFile(path.string());
        if (c.password) {
            ASSERT_TRUE(std::holds_alternative<std::string>(read))
                << std::get<PasswordFileFault>(read).message;
            EXPECT_EQ(std::get<std::string>(read), *c.password);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<PasswordFileFault>(read));
        const auto& message = std::get<PasswordFileFault>(read).message;
        EXPECT_NE(message.find(path.string()), std::string::npos) << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        // The password must not appear even in a refusal that comes after the file was read, as
        // for two lines.
        EXPECT_EQ(message.find(kPassword), std::string::npos) << message;
    }
    // A file that is not there is an ordinary fault with a message, as the other refusals are.
    const auto missing = ReadPasswordFile((dir / "missing").string());
    ASSERT_TRUE(std::holds_alternative<PasswordFileFault>(missing));
    EXPECT_NE(std::get<PasswordFileFault>(missing).message.find("missing"), std::string::npos);
}

}  // namespace
}  // namespace framecalc::orders
