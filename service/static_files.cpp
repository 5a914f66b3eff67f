/*
 * Answers requests for the files of one folder with their bytes, a tag for revalidation, or a
 * fault. ServedNameOf turns a request path into a plain file name of a listed type;
 * StaticFiles::Get takes that name, opens the file, prefers a precompressed form the client
 * accepts, compares the tag and only then fetches the content through Bytes. Names are looked up
 * from the folder's descriptor taken in Open, not from its path. Requests share a cache and its
 * byte count, both touched only under mutex_, and the atomic noOpenat2_.
 */
#include "service/static_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "service/header_lists.h"

namespace framecalc::serve {

namespace {

// Every type served, by extension; the rest is not served.
struct ServedType {
    std::string_view extension, contentType, cacheControl;
};
// Keep the count equal to the rows: a spare row would have an empty extension, and every name ends
// with that. The order is free, as no extension here is the end of another.
constexpr std::array<ServedType, 7> kServedTypes = {{
    {".html", "text/html; charset=utf-8", kRevalidate},
    {".js", "text/javascript; charset=utf-8", kShortLived},
    {".mjs", "text/javascript; charset=utf-8", kShortLived},
    {".css", "text/css; charset=utf-8", kShortLived},
    {".wasm", "application/wasm", kShortLived},
    {".json", "application/json; charset=utf-8", kRevalidate},
    {".txt", "text/plain; charset=utf-8", kShortLived},
}};

// What the cache may hold at most: the widget's files, each in its forms.
constexpr std::size_t kMaxCachedBytes = std::size_t{32} << 20;

// Per coding, and for the file itself, the weight an Accept-Encoding gives
// it in thousandths: a coding not named takes that of "*", else none; the
// file itself is taken unless refused by name or by "*", and below the
// codings unless weighed by name.
struct EncodingWeights {
    std::array<int, kCodings.size()> codings{};
    int identity = 1;
};

// In the locals, -1 stands for not mentioned, which differs from 0, a refusal. "gzip;q=0.5,
// *;q=0.1" gives gzip 500 and the other codings and the file itself 100 each. A coding named twice
// keeps its last weight.
EncodingWeights WeighEncodings(std::string_view header) {
    EncodingWeights weights;
    std::array<int, kCodings.size()> named;
    named.fill(-1);
    int identity = -1;
    int any = -1;
    ForEachWeighed(header, [&](std::string_view coding, int weight) {
        if (coding == "*") {
            any = weight;
        } else if (SameWord(coding, "identity")) {
            identity = weight;
        } else {
            for (std::size_t i = 0; i < kCodings.size(); ++i) {
                if (SameWord(coding, kCodings[i].name) ||
                    (kCodings[i].name == "gzip" && SameWord(coding, "x-gzip"))) {
                    named[i] = weight;
                }
            }
        }
    });
    for (std::size_t i = 0; i < kCodings.size(); ++i) {
        weights.codings[i] = named[i] >= 0 ? named[i] : any >= 0 ? any : 0;
    }
    // Not named: taken, but after any coding named with a weight.
    weights.identity = identity >= 0 ? identity : any >= 0 ? any : 1;
    return weights;
}

}  // namespace

// Gives indices into kCodings, best first. "gzip" alone weighs 1000 against 1 for the file itself,
// so gzip is taken; "gzip;q=0.5, identity" weighs 500 against 1000, so it is not. With an empty
// result Get sends the plain file.
TakenCodings CodingsTaken(std::string_view acceptEncoding) {
    const EncodingWeights weights = WeighEncodings(acceptEncoding);
    TakenCodings taken;
    for (std::size_t i = 0; i < kCodings.size(); ++i) {
        if (weights.codings[i] > 0 && weights.codings[i] >= weights.identity) {
            taken.indices[taken.count++] = i;
        }
    }
    // Stable, so that codings of equal weight keep the order of kCodings, which is thereby the
    // server's own preference.
    std::stable_sort(
        taken.indices.begin(), taken.indices.begin() + taken.count,
        [&](std::size_t a, std::size_t b) { return weights.codings[a] > weights.codings[b]; });
    return taken;
}

namespace {

// Builds the number from its lowest four bits up, without leading zeros; the do-while makes 0 come
// out as "0" and not as an empty text.
std::string Hex(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

// A signed 64-bit count of nanoseconds since 1970 lasts until the year 2262.
long long Nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

// Get treats these as no such file and reports the rest as a fault. EACCES is left out, so a file
// the server may not read shows up as a fault and not as missing.
bool IsMissing(int error) {
    // Not there, a symbolic link, a path through one, or not a regular file.
    return error == ENOENT || error == ELOOP || error == ENOTDIR || error == EXDEV ||
           error == EISDIR || error == ENXIO || error == EINVAL;
}

}  // namespace

// Nothing is percent-decoded, and a slash, "%" or "?" is outside the permitted characters, so a
// name can only mean an entry directly in the folder. "/" gives index.html and "/app.js" gives
// app.js, while "/a/b.js" and "/app.js.gz" give nothing.
std::optional<ServedName> ServedNameOf(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    std::string_view name = path.substr(1);
    if (name.empty()) {
        name = "index.html";
    }
    // The leading dot rules out "..", "." and hidden files. front() needs a name that is not
    // empty, which the step above ensures.
    if (name.size() > kMaxServedNameBytes || name.front() == '.') {
        return std::nullopt;
    }
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!plain) {
            return std::nullopt;
        }
    }
    for (const ServedType& type : kServedTypes) {
        if (name.size() > type.extension.size() && name.ends_with(type.extension)) {
            return ServedName{name, type.contentType, type.cacheControl};
        }
    }
    return std::nullopt;
}

std::string TagOf(std::string_view body) {
    // FNV-1a over the bytes, and their length: a change of the settings
    // changes the tag but for a chance of one in 2^64.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : body) {
        // Where char is signed, a byte of 0x80 or more would otherwise be sign-extended and
        // disturb the upper bits of the hash. The product wraps at 64 bits, as FNV-1a intends. An
        // empty body skips the loop and gives "0-cbf29ce484222325".
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return "\"" + Hex(body.size()) + "-" + Hex(hash) + "\"";
}

// The W/ mark is dropped on both sides, since If-None-Match asks for the weak comparison. For the
// list W/"a", "b" and the tag "b", the first part differs and the second matches.
bool TagListed(std::string_view ifNoneMatch, std::string_view etag) {
    const auto opaque = [](std::string_view tag) {
        tag = Trimmed(tag);
        if (tag.starts_with("W/")) {
            tag.remove_prefix(2);
        }
        return tag;
    };
    if (Trimmed(ifNoneMatch) == "*") {
        return true;
    }
    const std::string_view wanted = opaque(etag);
    while (!ifNoneMatch.empty()) {
        const std::size_t comma = ifNoneMatch.find(',');
        if (opaque(ifNoneMatch.substr(0, comma)) == wanted) {
            return true;
        }
        ifNoneMatch =
            comma == std::string_view::npos ? std::string_view{} : ifNoneMatch.substr(comma + 1);
    }
    return false;
}

std::variant<std::shared_ptr<const StaticFiles>, std::string> StaticFiles::Open(
    const std::string& dir) {
    // O_PATH gives a descriptor good for looking up names but not for listing the folder, so no
    // read permission on the folder is needed.
    const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return "cannot open the folder " + dir + ": " + std::strerror(errno);
    }
    return std::shared_ptr<const StaticFiles>(new StaticFiles(fd));
}

StaticFiles::~StaticFiles() {
    ::close(dir_);
}

// Returns a descriptor that the caller must close, or -1 with the reason in errno for IsMissing to
// judge. The identity is written only on success.
int StaticFiles::OpenRegular(const std::string& name, Identity& identity) const {
    // A look before opening: a FIFO or device in the folder is not opened
    // at all (opening a device may do something), but for a race, which
    // O_NONBLOCK and the look after the opening then catch.
    struct stat before {};
    if (::fstatat(dir_, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        return -1;
    }
    if (!S_ISREG(before.st_mode)) {
        // No system call failed, so errno is set by hand, to a value IsMissing accepts: a folder
        // or a link gets the same answer as an absent file.
        errno = EINVAL;
        return -1;
    }
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = -1;
    if (!noOpenat2_.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = kFlags;
        // The kernel answers a way out of the folder with EXDEV and a link with ELOOP, both of
        // which IsMissing counts as missing.
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        fd = static_cast<int>(::syscall(SYS_openat2, dir_, name.c_str(), &how, sizeof how));
        if (fd < 0 && errno == ENOSYS) {
            noOpenat2_.store(true, std::memory_order_relaxed);
        }
    }
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
        fd = ::openat(dir_, name.c_str(), kFlags);
    }
    if (fd < 0) {
        return -1;
    }
    struct stat after {};
    if (::fstat(fd, &after) != 0 || !S_ISREG(after.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = EINVAL;
        return -1;
    }
    // The change time is in it because a program can set the modification time back but not this
    // one, so a rewritten file still differs.
    identity = {after.st_dev, after.st_ino, after.st_size, Nanoseconds(after.st_mtim),
                Nanoseconds(after.st_ctim)};
    return fd;
}

// Gives the content, or the error's text as the plain string. The descriptor stays the caller's to
// close. The key carries the coding's suffix, so a file and its compressed forms have separate
// entries.
std::variant<std::shared_ptr<const std::string>, std::string> StaticFiles::Bytes(
    const std::string& key, int fd, const Identity& identity) const {
    {
        // Held for the lookup only, not while reading the disk: two requests that miss together
        // both read the file, and the later one replaces the entry.
        const std::lock_guard lock(mutex_);
        if (const auto found = cache_.find(key);
            found != cache_.end() && found->second.identity == identity) {
            return found->second.bytes;
        }
    }
    auto bytes = std::make_shared<std::string>();
    // Get has already turned away sizes above kMaxServedFileBytes, which bounds this allocation.
    bytes->resize(static_cast<std::size_t>(identity.size));
    std::size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t read =
            ::pread(fd, bytes->data() + got, bytes->size() - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return std::string(std::strerror(errno));
        }
        // The file has shrunk since it was looked at; got stays short of the size, so the result
        // is not cached.
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    // Written meanwhile: sent as read, but not kept, and the tag of what
    // was looked at never stands for other bytes next time.
    struct stat now {};
    const bool same = got == bytes->size() && ::fstat(fd, &now) == 0 &&
                      Nanoseconds(now.st_mtim) == identity.modified &&
                      Nanoseconds(now.st_ctim) == identity.changed && now.st_size == identity.size;
    bytes->resize(got);
    if (same) {
        const std::lock_guard lock(mutex_);
        auto& entry = cache_[key];
        // A new key has an empty entry here and counts as 0. With 30 MiB held, 3 MiB in place of
        // an old 2 MiB makes 31 and is kept; a new file of 3 MiB would make 33, above the limit of
        // 32.
        const std::size_t old = entry.bytes ? entry.bytes->size() : 0;
        if (cachedBytes_ - old + bytes->size() <= kMaxCachedBytes) {
            cachedBytes_ = cachedBytes_ - old + bytes->size();
            entry = {identity, bytes};
        } else if (!entry.bytes) {
            // Removes the empty entry that the lookup by key has just made. An older entry stays
            // and still counts, though its identity no longer matches. Nothing is evicted to make
            // room, so a file that does not fit is read again for each request that needs its
            // bytes.
            cache_.erase(key);
        }
    }
    return std::shared_ptr<const std::string>(std::move(bytes));
}

// The plain file must open even when a compressed form is sent, as the form's age is judged
// against it. The tag is compared before any content is read, so a client with a current copy
// costs no reading. Once a file is open, each way out has to close fd.
FileAnswer StaticFiles::Get(const ServedName& served, std::string_view acceptEncoding,
                            std::string_view ifNoneMatch) const {
    FileAnswer answer;
    answer.contentType = served.contentType;
    answer.cacheControl = served.cacheControl;
    const std::string name(served.name);
    Identity identity;
    int fd = OpenRegular(name, identity);
    if (fd < 0) {
        if (!IsMissing(errno)) {
            answer.outcome = FileAnswer::Outcome::Fault;
            answer.fault = name + ": " + std::strerror(errno);
        }
        return answer;
    }
    // A precompressed file older than its file is stale and passed over.
    std::string key = name;
    for (const std::size_t i : CodingsTaken(acceptEncoding)) {
        Identity coded;
        const int codedFd = OpenRegular(name + std::string(kCodings[i].suffix), coded);
        // A form that cannot be opened, for whatever reason, is no fault: the next coding is
        // tried, and in the end the plain file is sent.
        if (codedFd < 0) {
            continue;
        }
        // In whole seconds: brotli, as other tools, gives its file the
        // source's time to the second only.
        if (coded.modified / 1'000'000'000 < identity.modified / 1'000'000'000) {
            ::close(codedFd);
            // A form from second 9.9 for a file from 10.2 ends here, as 9 is less than 10; one
            // from 10.0 for a file from 10.7 is used.
            continue;
        }
        ::close(fd);
        // From here on the descriptor, identity and key all belong to the form, so the tag, size
        // limit and cache entry match the bytes sent.
        fd = codedFd;
        identity = coded;
        answer.encoding = kCodings[i].name;
        key += kCodings[i].suffix;
        break;
    }
    // Inode 4096, 255 bytes, modified one second after the epoch and sent as gzip gives
    // "1000-ff-3b9aca00-gzip".
    answer.etag =
        "\"" + Hex(identity.inode) + "-" + Hex(static_cast<std::uint64_t>(identity.size)) + "-" +
        Hex(static_cast<std::uint64_t>(identity.modified)) +
        (answer.encoding.empty() ? std::string() : "-" + std::string(answer.encoding)) + "\"";
    if (!ifNoneMatch.empty() && TagListed(ifNoneMatch, answer.etag)) {
        ::close(fd);
        answer.outcome = FileAnswer::Outcome::NotModified;
        return answer;
    }
    if (static_cast<std::uint64_t>(identity.size) > kMaxServedFileBytes) {
        ::close(fd);
        answer.outcome = FileAnswer::Outcome::Fault;
        answer.fault = key + ": larger than " + std::to_string(kMaxServedFileBytes >> 20) + " MiB";
        return answer;
    }
    auto bytes = Bytes(key, fd, identity);
    ::close(fd);
    if (auto* fault = std::get_if<std::string>(&bytes)) {
        answer.outcome = FileAnswer::Outcome::Fault;
        answer.fault = key + ": " + *fault;
        return answer;
    }
    // The answer shares the string with the cache instead of copying it, and keeps it alive if the
    // entry is replaced meanwhile.
    answer.bytes = std::get<std::shared_ptr<const std::string>>(std::move(bytes));
    answer.outcome = FileAnswer::Outcome::Found;
    return answer;
}

}  // namespace framecalc::serve
