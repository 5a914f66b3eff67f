/*
 * Hands one message to a mail server through libcurl, and reads a login password from a file after
 * checking its kind, mode, owner and size. SendMail refuses an unsuitable URL before any network
 * traffic, then sets curl's options and blocks in curl_easy_perform, during which curl calls back
 * for the message's bytes and, if asked, for the cancel flag. The text of a failed transfer goes
 * through Scrubbed before it is returned. Each call makes its own curl handle, so no handle is
 * shared between calls.
 */
#include "service/smtp_sender.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace framecalc::orders {
namespace {

// A password file is a line, not a document.
constexpr std::size_t kMaxPasswordBytes = 4096;

// Deleters for unique_ptr: curl has a release function of its own for each kind of object, and
// SendMail returns early in several places.
struct CleanupEasy {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct FreeList {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CleanupUrl {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct FreeText {
    void operator()(char* text) const { curl_free(text); }
};

// What is left of the message for curl to read.
struct Reading {
    std::string_view rest;
};

// Returning 0 tells curl that the message is over. With 100,000 bytes left and room for 65,536,
// the calls give 65,536, then 34,464, then 0.
std::size_t ReadMessage(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* reading = static_cast<Reading*>(user);
    const std::size_t n = std::min(size * count, reading->rest.size());
    std::memcpy(buffer, reading->rest.data(), n);
    reading->rest.remove_prefix(n);
    return n;
}

// Nonzero ends the transfer: the caller's cancel is set.
int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel->load() ? 1 : 0;
}

// A part of a URL, or "" when it has none.
std::string UrlPart(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK) {
        return {};
    }
    std::unique_ptr<char, FreeText> text(raw);
    return text.get();
}

bool IsLoopback(std::string_view host) {
    return host == "localhost" || host == "[::1]" || host == "::1" || host.starts_with("127.");
}

// Whatever a server or curl says back never carries the password, even
// where a server echoes what it was sent.
std::string Scrubbed(std::string text, std::string_view password) {
    // find matches an empty string without moving on, so the loop below would insert asterisks for
    // ever.
    if (password.empty()) {
        return text;
    }
    for (auto at = text.find(password); at != std::string::npos; at = text.find(password, at)) {
        text.replace(at, password.size(), "***");
    }
    return text;
}

}  // namespace

std::variant<MailSent, SendFailure> SendMail(const SmtpSettings& settings, std::string_view from,
                                             std::string_view to, std::string_view message) {
    std::unique_ptr<CURLU, CleanupUrl> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, settings.url.c_str(), 0) != CURLUE_OK) {
        return SendFailure{"the mail server's address is not a URL", 0};
    }
    const std::string scheme = UrlPart(url.get(), CURLUPART_SCHEME);
    if (scheme != "smtp" && scheme != "smtps") {
        return SendFailure{"the mail server's address is neither smtp:// nor smtps://", 0};
    }
    // curl would log in with a user found in the URL, but `login` below looks at settings.user
    // alone, and the choice of TLS hangs on it.
    if (!UrlPart(url.get(), CURLUPART_USER).empty() ||
        !UrlPart(url.get(), CURLUPART_PASSWORD).empty()) {
        return SendFailure{"the mail server's address carries a login; it belongs in the settings",
                           0};
    }
    const bool login = !settings.user.empty();
    // With a user set, a remote host over smtp gives false and so CURLUSESSL_ALL, which fails the
    // exchange if the server has no STARTTLS; a loopback host gives true and CURLUSESSL_TRY, which
    // goes on without it.
    const bool secureLine = scheme == "smtps" || IsLoopback(UrlPart(url.get(), CURLUPART_HOST));

    std::unique_ptr<CURL, CleanupEasy> curl(curl_easy_init());
    if (!curl) {
        return SendFailure{"curl could not start", 0};
    }
    CURL* easy = curl.get();
    // curl keeps only the pointer to this list, so it has to outlive the transfer; the temporary
    // string need not, since curl_slist_append copies it.
    std::unique_ptr<curl_slist, FreeList> recipients(
        curl_slist_append(nullptr, std::string(to).c_str()));
    Reading reading{message};
    // Zeroed, so that an empty first byte below means curl had no details to add.
    char error[CURL_ERROR_SIZE] = {};
    const std::string sender(from);

    curl_easy_setopt(easy, CURLOPT_URL, settings.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps curl from using SIGALRM for its timeouts, since signals concern the whole process and
    // not just this thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.connectTimeout.count()));
    // Connecting counts towards this limit too: by default an unreachable server fails after 10
    // seconds, a silent one after 60. Zero would mean no limit to curl.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.transferTimeout.count()));
    // Each of the server's answers too: the QUIT that closes a failed
    // exchange waits outside the whole exchange's limit, up to two minutes
    // by default.
    const auto responseSeconds =
        std::chrono::ceil<std::chrono::seconds>(settings.transferTimeout).count();
    // Whole seconds, rounded up and at least 1: 1,500 ms gives 2, and 0 ms gives 1.
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>(std::max<std::int64_t>(responseSeconds, 1)));
    // Without a login, TLS where the server offers it; with one, the
    // password goes over TLS or to this machine only.
    curl_easy_setopt(easy, CURLOPT_USE_SSL,
                     login && !secureLine ? static_cast<long>(CURLUSESSL_ALL)
                                          : static_cast<long>(CURLUSESSL_TRY));
    if (!settings.caFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, settings.caFile.c_str());
    }
    if (login) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, settings.password.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, sender.c_str());
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, recipients.get());
    // For SMTP, upload mode is what makes curl send a message, with its bytes drawn from
    // ReadMessage. curl doubles a dot at the start of a line itself, so the text goes in
    // unescaped.
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadMessage);
    curl_easy_setopt(easy, CURLOPT_READDATA, &reading);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));

    // curl calls the progress function only while NOPROGRESS is 0; without a flag to watch, its
    // default of 1 stays.
    if (settings.cancel != nullptr) {
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CheckCancel);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, settings.cancel);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl_easy_perform(easy);
    // Stays 0 where no reply came, as when the connection is refused.
    long response = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response);
    if (code == CURLE_OK) {
        return MailSent{};
    }
    std::string text = curl_easy_strerror(code);
    // The first text names the kind of failure, the buffer its details; equal texts are not given
    // twice.
    if (error[0] != '\0' && text != error) {
        text += ": ";
        text += error;
    }
    return SendFailure{Scrubbed(std::move(text), settings.password), response};
}

std::variant<std::string, PasswordFileFault> ReadPasswordFile(const std::string& path) {
    const auto refused = [&path](std::string_view why) {
        return PasswordFileFault{"the password file " + path + " " + std::string(why)};
    };
    // Not following a link, and not waiting on a pipe: what is checked is
    // the file itself, on the descriptor that is then read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return refused(std::string("cannot be opened: ") + std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return refused(std::string("cannot be examined: ") + std::strerror(errno));
    }
    // A folder can be opened for reading, and O_NONBLOCK opens a pipe without a writer, so both
    // get as far as this check.
    if (!S_ISREG(info.st_mode)) {
        return refused("is not a regular file");
    }
    // Octal 077 covers the permission bits of group and others: 0600 and 0400 pass, 0640 fails on
    // the group's read bit.
    if ((info.st_mode & 077) != 0) {
        return refused("may be read or written by others than its owner (chmod 600 it)");
    }
    if (info.st_uid != geteuid() && info.st_uid != 0) {
        return refused("belongs to another user");
    }
    // Only an early answer: the file may still grow, so the loop below counts again.
    if (static_cast<std::size_t>(info.st_size) > kMaxPasswordBytes) {
        return refused("is too long for a password");
    }
    // One byte more than allowed, so that a file too long is noticed and not cut short: 4096 bytes
    // pass, line break included, and a 4097th refuses the file.
    std::string password(kMaxPasswordBytes + 1, '\0');
    std::size_t length = 0;
    for (;;) {
        // length is at most 4096 here, so at least one byte is asked for and a result of 0 can
        // only mean the end of the file.
        const ssize_t n = read(fd, password.data() + length, password.size() - length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return refused(std::string("cannot be read: ") + std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        length += static_cast<std::size_t>(n);
        if (length > kMaxPasswordBytes) {
            return refused("is too long for a password");
        }
    }
    password.resize(length);
    // Takes off one LF or CRLF and no more. A second line break, or a CR with no LF after it,
    // stays and is refused below; spaces stay as part of the password.
    if (password.ends_with('\n')) {
        password.pop_back();
        if (password.ends_with('\r')) {
            password.pop_back();
        }
    }
    if (password.empty()) {
        return refused("is empty");
    }
    if (password.find_first_of("\r\n") != std::string::npos) {
        return refused("holds more than one line");
    }
    return password;
}

}  // namespace framecalc::orders
