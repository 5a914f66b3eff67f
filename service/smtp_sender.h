// One message handed to the shop's mail server over SMTP (libcurl), and
// the password for it read from a file only its owner may read. The
// password never appears in an outcome or a message: a failure says what
// curl and the server said, and which file was refused.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <variant>

namespace framecalc::orders {

struct SmtpSettings {
    // smtp://host[:port] (STARTTLS where the server offers it) or
    // smtps://host[:port] (TLS from the start); no user or password in it.
    std::string url;
    std::string user;      // "" for a server that takes mail without logging in
    std::string password;  // from ReadPasswordFile
    // Certificate authorities to trust instead of the system's, for a mail
    // server with a certificate of the shop's own; "" for the system's.
    std::string caFile;
    std::chrono::milliseconds connectTimeout{10'000};
    // The whole exchange, a server that answers nothing included; the
    // QUIT that ends a failed one may wait as long again.
    std::chrono::milliseconds transferTimeout{60'000};
    // Set (by another thread) while the exchange runs: curl ends it as a
    // failure where it next looks (about once a second while it moves
    // data; not while it waits for the answer to the message's end, so a
    // caller that must not wait bounds its own wait too).
    const std::atomic<bool>* cancel = nullptr;
};

struct MailSent {};

struct SendFailure {
    std::string message;    // curl's words, and the server's where it answered
    long responseCode = 0;  // the server's last SMTP reply code; 0 when it gave none
};

// Sends `message` (RFC 5322 text, CRLF line ends) from `from` to `to`
// alone. Over smtp:// a login goes only through STARTTLS unless the
// server is this machine's own (loopback), so that a password never
// crosses a network in the clear.
std::variant<MailSent, SendFailure> SendMail(const SmtpSettings& settings, std::string_view from,
                                             std::string_view to, std::string_view message);

struct PasswordFileFault {
    std::string message;  // names the file and why; never its content
};

// The password in `path`, without its last line break. Refused unless the
// file is a regular file owned by this process's user or root that neither
// its group nor others may read or write (as systemd's LoadCredential=
// makes it), and not empty.
std::variant<std::string, PasswordFileFault> ReadPasswordFile(const std::string& path);

}  // namespace framecalc::orders
