// The price widget's files, served by the service from one folder
// (framecalc-quote --serve --web DIR): only names of one path component
// that the type table knows, each a regular file in the folder itself,
// never reached through a symbolic link; NAME.br or NAME.gz beside it is
// sent instead when the client takes it. No sockets: the handler asks,
// the connection frames the answer.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace framecalc::serve {

// index.html and the generated settings.json change without their names
// changing: a browser asks every time whether its copy is still current
// (a 304 costs a round trip and no bytes).
inline constexpr std::string_view kRevalidate = "no-cache";
// The widget's other files carry no version in their names either, yet
// change together at an upgrade (the engine's wrapper with its module): a
// day or "immutable" would let a browser mix an old engine with a new page
// for that long. Five minutes spares the reloads of one visit their
// round trips and bounds that window.
inline constexpr std::string_view kShortLived = "max-age=300";
// A file larger than this is not served: the widget's largest, the module,
// is under 1 MiB, and an answer is held whole until its client takes it.
inline constexpr std::size_t kMaxServedFileBytes = std::size_t{16} << 20;
// Longer names are no file of the widget's.
inline constexpr std::size_t kMaxServedNameBytes = 100;

// A coding the widget's files and the generated settings.json are sent
// in: its name in Accept-Encoding and Content-Encoding, and the suffix of
// a precompressed file in it. In the order taken when the client weighs
// them alike: brotli is the smaller.
struct Coding {
    std::string_view name, suffix;
};
inline constexpr std::array<Coding, 2> kCodings = {{{"br", ".br"}, {"gzip", ".gz"}}};

// The codings of kCodings an Accept-Encoding takes at least as much as the
// bytes themselves, most wanted first, as indices into kCodings: the first
// of them that exists is sent, else the bytes as they are.
struct TakenCodings {
    std::array<std::size_t, kCodings.size()> indices{};
    std::size_t count = 0;
    const std::size_t* begin() const { return indices.data(); }
    const std::size_t* end() const { return indices.data() + count; }
};
TakenCodings CodingsTaken(std::string_view acceptEncoding);

// A name served, with what its extension says of it.
struct ServedName {
    std::string_view name;
    std::string_view contentType;
    std::string_view cacheControl;
};

struct FileAnswer {
    enum class Outcome { Found, NotModified, Missing, Fault } outcome = Outcome::Missing;
    // Found: the representation's bytes, as the cache holds them.
    std::shared_ptr<const std::string> bytes;
    std::string_view contentType;
    std::string_view cacheControl;
    std::string_view encoding;  // "br", "gzip", or empty for the file itself
    std::string etag;           // Found and NotModified
    std::string fault;          // Fault: why it could not be read, for the log
};

// The file a request's path (without its query) names: "/" is index.html.
// Nothing for anything else, so that "..", percent escapes (the names need
// none), a second component, a backslash, a dot file and an unknown
// extension never reach the file system.
std::optional<ServedName> ServedNameOf(std::string_view path);

// A strong entity tag for bytes made in memory (the generated settings.json).
std::string TagOf(std::string_view body);
// Whether an If-None-Match header names `etag` (or is "*"); compared weakly,
// as that header is.
bool TagListed(std::string_view ifNoneMatch, std::string_view etag);

class StaticFiles {
  public:
    // The folder, opened once at the start, so that it is the same folder
    // for the whole run; or why it cannot be served.
    static std::variant<std::shared_ptr<const StaticFiles>, std::string> Open(
        const std::string& dir);
    ~StaticFiles();
    StaticFiles(const StaticFiles&) = delete;
    StaticFiles& operator=(const StaticFiles&) = delete;

    // The answer for `served` under the request's Accept-Encoding and
    // If-None-Match. Thread-safe.
    FileAnswer Get(const ServedName& served, std::string_view acceptEncoding,
                   std::string_view ifNoneMatch) const;

  private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modified = 0;  // nanoseconds
        long long changed = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Cached {
        Identity identity;
        std::shared_ptr<const std::string> bytes;
    };
    explicit StaticFiles(int dir) : dir_(dir) {}
    // A regular file of the folder itself, opened without following any
    // symbolic link, never blocking on a FIFO or device: its descriptor and
    // identity, or -1 with errno.
    int OpenRegular(const std::string& name, Identity& identity) const;
    std::variant<std::shared_ptr<const std::string>, std::string> Bytes(
        const std::string& key, int fd, const Identity& identity) const;

    int dir_;
    // The kernel lacks openat2: openat with O_NOFOLLOW, which for a name of
    // one component refuses the same.
    mutable std::atomic<bool> noOpenat2_{false};
    // Files read before, by name, while they stay the same file: each
    // request still opens and looks at its file, but reads it only when it
    // changed. Bounded by kMaxCachedBytes.
    mutable std::mutex mutex_;
    mutable std::map<std::string, Cached, std::less<>> cache_;
    mutable std::size_t cachedBytes_ = 0;
};

}  // namespace framecalc::serve
