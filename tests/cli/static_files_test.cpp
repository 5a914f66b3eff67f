// The widget's files as the handler serves them from their folder (--web
// DIR), without sockets: types, the coding chosen by Accept-Encoding, the
// tags and 304s, the generated settings.json, and every way out of the
// folder a hostile client tries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "protocol/jsonl.h"
#include "protocol/shop.h"
#include "service/handler.h"
#include "service/static_files.h"

namespace {

namespace fs = std::filesystem;
using framecalc::serve::Handler;
using framecalc::serve::Method;
using framecalc::serve::Response;
using framecalc::serve::StaticFiles;
using framecalc::serve::Status;

// The stream is a temporary, so it is closed and its bytes are in the file before the next
// statement runs. Writing to a name that exists truncates it in place and keeps its inode, unlike
// the rename in AChangedFileIsSentAnewWithANewTag.
void Write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What the client gets of an answer: its body, then the file's bytes.
std::string Sent(const Response& response) {
    // The file pointer may be null, as for an answer that has only a body. An empty result
    // therefore means that neither part carries anything, which is what the 304 checks rely on.
    return response.body + (response.file ? *response.file : std::string());
}

// Every test gets a new temporary folder and a handler opened on it, so tests may delete, age or
// replace files freely. Requests go through Get, which hands the handler whatever shop the fixture
// holds at that moment.
struct StaticFilesTest : ::testing::Test {
    fs::path dir;
    // The shop is const and is swapped for a new object, never edited. Assigning this member is
    // how a test plays a reload.
    std::shared_ptr<const framecalc::ShopFile> shop =
        std::make_shared<const framecalc::ShopFile>(framecalc::BuiltInShop());
    framecalc::jsonl::LineAnswerer answerer;
    // Optional because the handler can be built only once SetUp has filled the folder and opened
    // it.
    std::optional<Handler> handler;

    void SetUp() override {
        // mkdtemp overwrites the X's in place, so it needs a writable buffer, and the same string
        // then holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "framecalc-web-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Each file's bytes name it and its coding, so that a test sees
        // which was sent.
        for (const char* name :
             {"index.html", "widget.js", "widget.css", "engine.mjs", "framecalc-engine.mjs",
              "framecalc-engine.wasm", "framecalc-quotes.mjs", "framecalc-quotes.wasm",
              "THIRD-PARTY-NOTICES.txt"}) {
            // The plain file is written before its codings, so neither .br nor .gz is older than
            // it. In the other order they could count as stale and be passed over.
            Write(dir / name, std::string("plain ") + name);
            Write(dir / (std::string(name) + ".br"), std::string("br ") + name);
            Write(dir / (std::string(name) + ".gz"), std::string("gzip ") + name);
        }
        // A decoy: were the folder's file sent instead of the generated one, the comparison in
        // SettingsJsonFromTheShopInEffect would fail.
        Write(dir / "settings.json", "a file the generated settings.json stands in for");
        auto opened = StaticFiles::Open(dir.string());
        // Open yields either the folder or an error string, so the alternative is checked before
        // std::get, which throws on the wrong one.
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const StaticFiles>>(opened));
        handler.emplace(",", nullptr, std::get<std::shared_ptr<const StaticFiles>>(opened));
    }
    // remove_all deletes symbolic links themselves and does not follow them, so the links to
    // /etc/passwd made by one test leave that file alone.
    void TearDown() override { fs::remove_all(dir); }

    // The defaults make a plain, unconditional GET. A test that sends only a tag passes {} for the
    // coding first.
    Response Get(std::string_view target, std::string_view acceptEncoding = {},
                 std::string_view ifNoneMatch = {}, Method method = Method::get) {
        return handler->Handle(method, target, {}, shop, answerer, {}, acceptEncoding, ifNoneMatch);
    }
};

TEST_F(StaticFilesTest, EachFileWithItsTypeAndLifetime) {
    struct Case {
        std::string_view target, body, type, cacheControl;
    };
    // The pages are no-cache, so a browser asks again each time, while what they load may be
    // reused for 300 seconds. The row with ?v=2 shows that the query is cut off before the file
    // name is looked up.
    const Case cases[] = {
        {"/", "plain index.html", "text/html; charset=utf-8", "no-cache"},
        {"/index.html", "plain index.html", "text/html; charset=utf-8", "no-cache"},
        {"/widget.js", "plain widget.js", "text/javascript; charset=utf-8", "max-age=300"},
        {"/widget.css", "plain widget.css", "text/css; charset=utf-8", "max-age=300"},
        {"/engine.mjs?v=2", "plain engine.mjs", "text/javascript; charset=utf-8", "max-age=300"},
        {"/framecalc-engine.wasm", "plain framecalc-engine.wasm", "application/wasm",
         "max-age=300"},
        {"/framecalc-quotes.mjs", "plain framecalc-quotes.mjs", "text/javascript; charset=utf-8",
         "max-age=300"},
        {"/framecalc-quotes.wasm", "plain framecalc-quotes.wasm", "application/wasm",
         "max-age=300"},
        {"/THIRD-PARTY-NOTICES.txt", "plain THIRD-PARTY-NOTICES.txt", "text/plain; charset=utf-8",
         "max-age=300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Response got = Get(c.target);
        EXPECT_EQ(got.status, Status::ok);
        EXPECT_EQ(Sent(got), c.body);
        EXPECT_EQ(got.contentType, c.type);
        EXPECT_EQ(got.cacheControl, c.cacheControl);
        EXPECT_EQ(got.contentEncoding, "");
        // Vary is due even on the uncoded answer: without it a shared cache could hand these bytes
        // to clients that asked for another coding.
        EXPECT_EQ(got.vary, "Accept-Encoding");
        EXPECT_FALSE(got.etag.empty());
        // HEAD: the connection drops the body but sends its length.
        EXPECT_EQ(Sent(Get(c.target, {}, {}, Method::head)), c.body);
    }
    // The file exists, so a wrong method gets its own status and not a 404.
    EXPECT_EQ(Get("/widget.js", {}, {}, Method::post).status, Status::method_not_allowed);
}

TEST_F(StaticFilesTest, TheCodingTheClientWeighsMost) {
    struct Case {
        std::string_view acceptEncoding, encoding;
    };
    // An item without q weighs 1, and a tie between br and gzip goes to br. In "*;q=0.1, br;q=0"
    // the star gives gzip 0.1 while br is ruled out by name, so gzip is sent. In "gzip;q=0.5,
    // identity;q=0.9" the plain file weighs more and wins.
    const Case cases[] = {
        {"", ""},
        {"gzip", "gzip"},
        {"br", "br"},
        {"gzip, deflate, br", "br"},  // as browsers send it: brotli is the smaller
        {"BR", "br"},
        {"x-gzip", "gzip"},
        {"br;q=0.5, gzip", "gzip"},
        {"br;q=0.5, gzip;q=0.8", "gzip"},
        {"gzip;q=0.5, identity;q=0.9", ""},
        {"br;q=0", ""},
        {"br;q=0, gzip;q=0", ""},
        {"*", "br"},
        {"*;q=0.1, br;q=0", "gzip"},
        {"identity", ""},
        {"deflate", ""},
        {"br;q=1.5", ""},  // no weight: the item is passed over
        {"br;q=abc, gzip", "gzip"},
        {" gzip ; q=1 , br ; q=0.999", "gzip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acceptEncoding);
        const Response got = Get("/widget.js", c.acceptEncoding);
        EXPECT_EQ(got.status, Status::ok);
        EXPECT_EQ(got.contentEncoding, c.encoding);
        // The bytes name their own coding, so this catches a Content-Encoding that does not match
        // what was really sent.
        EXPECT_EQ(Sent(got), (c.encoding.empty() ? std::string("plain") : std::string(c.encoding)) +
                                 " widget.js");
    }
}

TEST_F(StaticFilesTest, AMissingOrStaleCodingFallsBack) {
    fs::remove(dir / "widget.js.br");
    EXPECT_EQ(Sent(Get("/widget.js", "br, gzip")), "gzip widget.js");
    // A .gz older than its file was made from an older file.
    const auto now = fs::last_write_time(dir / "widget.js");
    // The time is set back a whole hour from the plain file's own time, so the result does not
    // hang on how finely the file system keeps times.
    fs::last_write_time(dir / "widget.js.gz", now - std::chrono::hours(1));
    EXPECT_EQ(Sent(Get("/widget.js", "br, gzip")), "plain widget.js");
    // Neither: the file itself.
    EXPECT_EQ(Sent(Get("/widget.css", "br;q=0, gzip")), "gzip widget.css");
}

TEST_F(StaticFilesTest, TagsPerRepresentationAndNotModified) {
    const Response plain = Get("/framecalc-engine.wasm");
    const Response br = Get("/framecalc-engine.wasm", "br");
    const Response gzip = Get("/framecalc-engine.wasm", "gzip");
    EXPECT_NE(plain.etag, br.etag);
    EXPECT_NE(br.etag, gzip.etag);
    EXPECT_NE(plain.etag, gzip.etag);
    ASSERT_EQ(plain.etag.front(), '"');  // strong
    EXPECT_EQ(Get("/index.html").etag, Get("/").etag);
    struct Case {
        std::string acceptEncoding, ifNoneMatch;
        Status status;
    };
    // The tag always comes from the br form, so only a request that would be answered with br can
    // match it. One match in a list is enough. The last row drops the closing quote, so a
    // comparison by prefix would wrongly pass.
    const Case cases[] = {
        {"br", br.etag, Status::not_modified},
        {"br", "W/" + br.etag, Status::not_modified},  // If-None-Match compares weakly
        {"br", "\"other\", " + br.etag, Status::not_modified},
        {"br", "*", Status::not_modified},
        {"", br.etag, Status::ok},  // another representation
        {"gzip", br.etag, Status::ok},
        {"br", "\"other\"", Status::ok},
        {"br", br.etag.substr(0, br.etag.size() - 1), Status::ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acceptEncoding + " / " + c.ifNoneMatch);
        const Response got = Get("/framecalc-engine.wasm", c.acceptEncoding, c.ifNoneMatch);
        EXPECT_EQ(got.status, c.status);
        // A 304 has no bytes but repeats the tag and caching headers of the full answer, so a
        // cache can renew the copy it holds.
        if (c.status == Status::not_modified) {
            EXPECT_EQ(Sent(got), "");
            EXPECT_EQ(got.etag, br.etag);
            EXPECT_EQ(got.cacheControl, "max-age=300");
            EXPECT_EQ(got.vary, "Accept-Encoding");
        }
    }
}

TEST_F(StaticFilesTest, AChangedFileIsSentAnewWithANewTag) {
    const Response before = Get("/widget.js");
    ASSERT_EQ(Sent(before), "plain widget.js");
    // Same length, same second: only the inode's times and contents tell.
    Write(dir / "widget.js", "PLAIN widget.js");
    // The old tag goes along, so a handler that missed the change would answer 304 here.
    const Response after = Get("/widget.js", {}, before.etag);
    EXPECT_EQ(after.status, Status::ok);
    EXPECT_EQ(Sent(after), "PLAIN widget.js");
    EXPECT_NE(after.etag, before.etag);
    // Replaced by another file, as a package upgrade does.
    Write(dir / "widget.js.new", "new widget.js");
    // The rename puts a different inode under the same name, so a handler still holding the
    // earlier file would send the old bytes.
    fs::rename(dir / "widget.js.new", dir / "widget.js");
    EXPECT_EQ(Sent(Get("/widget.js")), "new widget.js");
}

TEST_F(StaticFilesTest, EveryWayOutOfTheFolderIs404) {
    // The folder's name ends in a served type, so being a directory is the only thing against it.
    // The links, the FIFO and the dot file below are named on the same principle.
    fs::create_directory(dir / "sub.js");
    Write(dir / "sub.js" / "index.html", "in a subfolder");
    fs::create_symlink("/etc/passwd", dir / "passwd.txt");
    fs::create_symlink("/etc/passwd", dir / "link.js");
    fs::create_symlink("/etc/passwd", dir / "linked.js.br");
    Write(dir / "linked.js", "plain linked.js");
    fs::create_symlink(dir / "widget.js", dir / "inside.js");  // even one within
    ASSERT_EQ(::mkfifo((dir / "fifo.js").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo.html.gz").c_str(), 0644), 0);
    Write(dir / "fifo.html", "plain fifo.html");
    Write(dir / ".hidden.js", "a dot file");
    Write(dir / "notes.md", "an unknown type");
    // With its extension this is 303 bytes, over the 255 that common file systems allow for a
    // name, so opening it fails with an error other than "no such file". It must still end as a
    // 404.
    const std::string longName(300, 'a');
    // Escapes are not decoded into names: /widget%2ejs is a 404 though widget.js exists. The
    // explicit length 16 is 10 for /widget.js, 1 for the NUL and 5 for .html; without it the
    // string would stop at the NUL and ask for a file that is served.
    const std::string hostile[] = {
        "/../etc/passwd",
        "/..",
        "/.",
        "/%2e%2e/etc/passwd",
        "/%2E%2E%2Fetc%2Fpasswd",
        "/%252e%252e/etc/passwd",
        "/widget%2ejs",
        "/sub.js/index.html",
        "/sub.js%2findex.html",
        "/sub.js",
        "/sub.js/",
        "//etc/passwd",
        "/etc/passwd",
        "/widget.js/",
        "/widget.js/.",
        "/./widget.js",
        "/widget.js%00.html",
        std::string("/widget.js\0.html", 16),
        "/..\\etc\\passwd",
        "/sub.js\\index.html",
        "/passwd.txt",
        "/link.js",
        "/inside.js",
        "/fifo.js",
        "/.hidden.js",
        "/notes.md",
        "/widget.js.br",
        "/widget.js.gz",
        "/" + longName + ".js",
        "widget.js",
        "*",
        "http://example.com/widget.js",
    };
    for (const std::string& target : hostile) {
        SCOPED_TRACE(target);
        // A FIFO opened to be read waits for a writer: a hang here is the fault.
        auto answer = std::async(std::launch::async, [&] { return Get(target, "br, gzip"); });
        // The wait can give ready only because the call was launched with the async policy; a
        // deferred one would report deferred and never start.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(answer.get().status, Status::not_found);
    }
    // A coding beside the file that leads out, or is no regular file, is passed over.
    EXPECT_EQ(Sent(Get("/linked.js", "br")), "plain linked.js");
    auto fifo = std::async(std::launch::async, [&] { return Get("/fifo.html", "gzip"); });
    ASSERT_EQ(fifo.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(Sent(fifo.get()), "plain fifo.html");
}

TEST_F(StaticFilesTest, SettingsJsonFromTheShopInEffect) {
    std::string expected;
    // The expected text comes from the same writer the test links against, so this pins which shop
    // is served, not the format.
    framecalc::jsonl::AppendSettings(expected, *shop, framecalc::jsonl::SettingsFile::LeftOut);
    const Response got = Get("/settings.json");
    EXPECT_EQ(got.status, Status::ok);
    EXPECT_EQ(Sent(got), expected);  // never the file in the folder
    EXPECT_EQ(got.cacheControl, "no-cache");
    EXPECT_EQ(Get("/settings.json", {}, got.etag).status, Status::not_modified);
    EXPECT_EQ(Sent(Get("/settings.json", {}, got.etag)), "");
    // A reload: the next request takes the new shop, and its tag.
    framecalc::ShopFile other = framecalc::BuiltInShop();
    other.ShopName = "Другая мастерская";
    shop = std::make_shared<const framecalc::ShopFile>(other);
    // The old shop's tag is sent on purpose: it must no longer match, or clients would keep the
    // old settings after a reload.
    const Response reloaded = Get("/settings.json", {}, got.etag);
    EXPECT_EQ(reloaded.status, Status::ok);
    EXPECT_NE(reloaded.etag, got.etag);
    EXPECT_NE(Sent(reloaded).find("Другая мастерская"), std::string::npos);
}

// settings.json's forms are made once per shop object: each request gets
// its own shop's, whichever threads ask with whichever shops at once, and a
// shop made where a dropped one was never gets the dropped one's.
TEST_F(StaticFilesTest, SettingsJsonFormsPerShopUnderThreads) {
    // The vector keeps all three shops alive throughout, so their addresses stay distinct while
    // the threads run.
    std::vector<std::shared_ptr<const framecalc::ShopFile>> shops;
    for (const char* name : {"Первая", "Вторая", "Третья"}) {
        framecalc::ShopFile file = framecalc::BuiltInShop();
        file.ShopName = name;
        shops.push_back(std::make_shared<const framecalc::ShopFile>(file));
    }
    constexpr std::string_view kAccepts[] = {"", "br", "gzip"};
    // What each shop's settings.json is in each coding, from a handler of its own.
    std::map<std::pair<std::size_t, std::string_view>, std::pair<std::string, std::string>> want;
    for (std::size_t i = 0; i < shops.size(); ++i) {
        shop = shops[i];
        for (const std::string_view accept : kAccepts) {
            const Response got = Get("/settings.json", accept);
            // The folder holds no coded forms of settings.json, so the br and gzip forms must be
            // made by the handler.
            EXPECT_EQ(got.contentEncoding, accept);
            want[{i, accept}] = {got.etag, Sent(got)};
        }
    }
    auto opened = StaticFiles::Open(dir.string());
    // This handler has answered nothing yet, so the threads also race to make the forms for the
    // first time. Its answers must equal those of the fixture's handler byte for byte, tags
    // included.
    const Handler fresh(",", nullptr, std::get<std::shared_ptr<const StaticFiles>>(opened));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own answerer; the handler, the shops and the expected answers
            // are shared.
            framecalc::jsonl::LineAnswerer own;
            for (std::size_t n = 0; n < 300; ++n) {
                // A thread stays with one shop for 7 requests and then moves on: thread 1 uses
                // shop 1 for n = 0 to 6, shop 2 for 7 to 13, then shop 0. The coding changes on
                // every request, so each run of 7 covers all three.
                const std::size_t i = (n / 7 + t) % shops.size();
                const std::string_view accept = kAccepts[(n + t) % std::size(kAccepts)];
                const Response got =
                    fresh.Handle(Method::get, "/settings.json", {}, shops[i], own, {}, accept);
                // at only looks up, so the threads may share the map without a lock; operator[]
                // could insert.
                if (std::pair(got.etag, Sent(got)) != want.at({i, accept})) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // The threads use this function's locals by reference, so all must have ended before the
        // count is read and the locals go.
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    // Each assignment lets go of the previous shop, so a later one may be allocated at its
    // address. Forms found by address alone would then show an earlier name. The numbers count up,
    // so no name is contained in an earlier one and a stale answer cannot pass.
    for (int n = 0; n < 50; ++n) {
        framecalc::ShopFile file = framecalc::BuiltInShop();
        file.ShopName = "Мастерская " + std::to_string(n);
        shop = std::make_shared<const framecalc::ShopFile>(file);
        EXPECT_NE(Sent(Get("/settings.json")).find(file.ShopName), std::string::npos);
        EXPECT_EQ(Get("/settings.json", "br").etag.find(Get("/settings.json").etag),
                  std::string::npos);
    }
}

// The handler is given no folder here. Even settings.json, which needs only the shop, is then a
// 404.
TEST(StaticFilesOff, WithoutAFolderNothingOfItIsServed) {
    const Handler handler(",");
    const auto shop = std::make_shared<const framecalc::ShopFile>(framecalc::BuiltInShop());
    framecalc::jsonl::LineAnswerer answerer;
    for (const char* target : {"/", "/index.html", "/widget.js", "/settings.json"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(handler.Handle(Method::get, target, {}, shop, answerer).status,
                  Status::not_found);
    }
}

TEST(StaticFilesOpen, AFolderThatIsNotThereIsRefused) {
    auto opened = StaticFiles::Open("/nonexistent/framecalc-web");
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    // The error must name the folder, so that whoever passed a wrong path can see which one was
    // refused.
    EXPECT_NE(std::get<std::string>(opened).find("/nonexistent/framecalc-web"), std::string::npos);
}

}  // namespace
