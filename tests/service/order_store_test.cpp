// The orders' database as the service and the staff's view use it: what
// goes in comes back, nothing half-written, the customer erased for good,
// readers never held up by the writer, faults of the disk as values.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "service/order_store.h"

namespace framecalc::orders {
namespace {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;

// The tests count their times from this fixed moment, so the expected lists do not depend on the
// clock. A text that failed to parse would throw here, before any test runs.
const Time kNoon = ParseIsoUtc("2027-01-04T12:00:00Z").value();

// The customer's part and a weight written with two decimals, which a
// JSON library that reads and writes numbers again would turn into 12.3.
constexpr std::string_view kRequest =
    R"({"Lines":[{"tab":"frame","Width":"300","Quantity":"3"}],)"
    R"("Customer":{"Name":"Zebediah Quillfeather","Phone":"+7 900 111-22-33"}})";
// The customer stands between two members here and last in kRequest, so cutting it out has to take
// the right comma in both places.
constexpr std::string_view kOffer =
    R"({"Number":"N","Lines":[{"LineTotal":3702,"LineWeight":12.30}],)"
    R"("Customer":{"Name":"Zebediah Quillfeather","Email":"zq@example.org"},"Total":3702,)"
    R"("VatText":"Без НДС"})";

// Only the customer's fields take the given name; both JSON texts go on naming Zebediah, whoever
// the order is for. The first attempt equals the time received, so an order is due from the moment
// it came.
NewOrder MakeOrder(std::string number, Time received, std::string name = "Zebediah Quillfeather") {
    NewOrder order;
    order.number = std::move(number);
    order.requestJson = kRequest;
    order.offerJson = kOffer;
    order.total = 3702;
    order.clientAddress = "203.0.113.7";
    order.received = received;
    // Cyrillic, guillemets and a line break, so that a round trip also shows the text's bytes are
    // kept.
    order.customer = {std::move(name), "ООО «Ромашка»", "+7 900 111-22-33", "zq@example.org",
                      "Позвоните\nпосле обеда"};
    order.firstAttempt = received;
    return order;
}

// Unwraps the alternative the test expects. A fault is recorded as a failure and gives an empty T,
// so the caller goes on; an alternative that is neither T nor a fault throws from std::get. T has
// to be named by the caller, while V is deduced, so that a temporary result is moved from and not
// copied.
template <class T, class V>
T Take(V&& outcome) {
    if (auto* fault = std::get_if<StoreFault>(&outcome)) {
        ADD_FAILURE() << "fault: " << fault->message;
        return T{};
    }
    return std::get<T>(std::forward<V>(outcome));
}

// Ends the whole test program on a fault, since there is no store to give back and ASSERT_ macros
// cannot be used in a function that returns a value.
OrderStore OpenOrDie(const std::string& path) {
    auto opened = OrderStore::Open(path);
    if (auto* fault = std::get_if<StoreFault>(&opened)) {
        ADD_FAILURE() << "cannot open " << path << ": " << fault->message;
        std::abort();
    }
    return std::move(std::get<OrderStore>(opened));
}

// A failed ASSERT_ leaves only this function: the failure is recorded, but the calling test runs
// on.
void StoreOrDie(OrderStore& store, const NewOrder& order) {
    auto stored = store.Store(order);
    ASSERT_TRUE(std::holds_alternative<Stored>(stored))
        << (std::holds_alternative<StoreFault>(stored) ? std::get<StoreFault>(stored).message
                                                       : "the number is taken");
}

// Keeps the sequence it was given, so comparing the result checks the order of a list as well as
// what is in it.
std::vector<std::string> Numbers(const std::vector<StoredOrder>& orders) {
    std::vector<std::string> numbers;
    for (const auto& order : orders) {
        numbers.push_back(order.number);
    }
    return numbers;
}

// A file that cannot be opened gives an empty string, not an error.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test a folder named after it and the path of a database that does not exist yet; the
// test's first Open makes it.
class OrderStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(FRAMECALC_TEST_TMP) / test->name();
        // What an earlier run left would otherwise be opened again, and its order numbers would
        // already be taken.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "orders.sqlite").string();
    }
    fs::path dir_;
    std::string path_;
};

TEST(WithoutCustomer, LeavesEveryOtherMemberAsItWas) {
    struct Case {
        std::string_view json;
        std::optional<std::string_view> expected;
    };
    // Only a member of the outermost object is cut, with one comma: the one after it when it comes
    // first, the one before it when it comes last. Spaces between tokens are dropped, but numbers
    // keep their digits, so 2.50 stays 2.50. A repeated key goes each time it occurs. An array, a
    // second value after the object and a text that breaks off give nullopt.
    const Case cases[] = {
        {R"({"Customer":{"Name":"A"},"Lines":[1,2.50]})", R"({"Lines":[1,2.50]})"},
        {R"({"Lines":[1],"Customer":{"Name":"A"}})", R"({"Lines":[1]})"},
        {R"({"A":"x","Customer":{},"B":12.30})", R"({"A":"x","B":12.30})"},
        {R"({"Customer":{"Name":"A"}})", "{}"},
        {R"({"Lines":[{"Customer":"inside a line stays"}]})",
         R"({"Lines":[{"Customer":"inside a line stays"}]})"},
        {" { \"A\" : true , \"Customer\" : null , \"B\" : \"q\\\"\" } ", R"({"A":true,"B":"q\""})"},
        // An escaped key is the same key.
        {R"({"Cust\u006fmer":{"Name":"A"},"Z":0})", R"({"Z":0})"},
        {R"({"Customer":1,"Customer":2,"Y":[]})", R"({"Y":[]})"},
        {R"([{"Customer":1}])", std::nullopt},
        {R"({"A":1} {"Customer":2})", std::nullopt},
        {R"({"A":)", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = WithoutCustomer(c.json);
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << c.json;
            EXPECT_EQ(*got, *c.expected) << c.json;
        } else {
            EXPECT_FALSE(got.has_value()) << c.json << " gave " << got.value_or("");
        }
    }
}

TEST_F(OrderStoreTest, WhatIsStoredComesBackAfterReopening) {
    {
        // This store is closed at the end of the block, so what is read below comes from the file
        // and not from the memory of the store that wrote it.
        auto store = OpenOrDie(path_);
        StoreOrDie(store, MakeOrder("20270104-7K3MQX", kNoon));
    }
    auto opened = OrderStore::OpenReadOnly(path_);
    ASSERT_TRUE(std::holds_alternative<OrderStore>(opened));
    auto got =
        Take<std::optional<StoredOrder>>(std::get<OrderStore>(opened).Get("20270104-7K3MQX"));
    ASSERT_TRUE(got.has_value());
    const auto expected = MakeOrder("20270104-7K3MQX", kNoon);
    EXPECT_EQ(got->number, expected.number);
    // The comma before the customer is gone too, leaving an object that still parses.
    EXPECT_EQ(got->requestJson, R"({"Lines":[{"tab":"frame","Width":"300","Quantity":"3"}]})");
    EXPECT_EQ(got->offerJson,
              R"({"Number":"N","Lines":[{"LineTotal":3702,"LineWeight":12.30}],"Total":3702,)"
              R"("VatText":"Без НДС"})");
    EXPECT_EQ(got->total, 3702);
    EXPECT_EQ(got->clientAddress, "203.0.113.7");
    EXPECT_EQ(got->received, kNoon);
    EXPECT_EQ(got->customer, expected.customer);
    EXPECT_FALSE(got->customerErased);
    // A new order starts as waiting with no attempts made, and its next attempt is the
    // firstAttempt it was stored with.
    EXPECT_EQ(got->mail, MailState::Waiting);
    EXPECT_EQ(got->attempts, 0);
    EXPECT_EQ(got->nextAttempt, kNoon);
    // An unknown number is an empty answer from Get, not a fault; MarkSent, by contrast, reports
    // one.
    EXPECT_EQ(Take<std::optional<StoredOrder>>(std::get<OrderStore>(opened).Get("20270104-XXXXXX")),
              std::nullopt);
    // The time as the database writes it, for anyone reading it with sqlite3.
    EXPECT_EQ(IsoUtc(kNoon), "2027-01-04T12:00:00Z");
}

TEST_F(OrderStoreTest, ANumberTakenIsReportedAndTheFirstOrderStays) {
    auto store = OpenOrDie(path_);
    StoreOrDie(store, MakeOrder("20270104-AAAAAA", kNoon, "First"));
    // The same number with another time and another customer: neither makes it a different order.
    // The outcome is an alternative of its own, apart from StoreFault, so that a caller can try
    // again with a new number.
    auto again = store.Store(MakeOrder("20270104-AAAAAA", kNoon + hours(1), "Second"));
    EXPECT_TRUE(std::holds_alternative<NumberTaken>(again));
    // The refused order must not leave the store stuck in a failed transaction, so the next one
    // has to go in.
    StoreOrDie(store, MakeOrder("20270104-BBBBBB", kNoon + hours(1), "Second"));
    const auto all = Take<std::vector<StoredOrder>>(store.List(kNoon - days(1)));
    ASSERT_EQ(Numbers(all), (std::vector<std::string>{"20270104-AAAAAA", "20270104-BBBBBB"}));
    EXPECT_EQ(all[0].customer.Name, "First");
}

TEST_F(OrderStoreTest, DueGivesTheWaitingOrdersOldestFirstUntilSent) {
    auto store = OpenOrDie(path_);
    StoreOrDie(store, MakeOrder("N1", kNoon));
    StoreOrDie(store, MakeOrder("N2", kNoon + minutes(1)));
    StoreOrDie(store, MakeOrder("N3", kNoon + minutes(2)));
    const auto due = [&store](Time now) {
        return Numbers(Take<std::vector<StoredOrder>>(store.Due(now)));
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(due(kNoon - minutes(1)), List{});
    // The limit is inclusive: N2, due at 12:01, is listed when asked at 12:01, while N3, due at
    // 12:02, is not.
    EXPECT_EQ(due(kNoon + minutes(1)), (List{"N1", "N2"}));
    EXPECT_EQ(due(kNoon + hours(1)), (List{"N1", "N2", "N3"}));

    // N1's server refused: it waits until its next attempt, keeping its place.
    EXPECT_EQ(store.MarkFailed("N1", "Login denied (535)", kNoon + minutes(30)), std::nullopt);
    EXPECT_EQ(store.MarkSent("N2"), std::nullopt);
    // At 12:10 N1 is put off until 12:30 and N2 is sent, which leaves N3.
    EXPECT_EQ(due(kNoon + minutes(10)), (List{"N3"}));
    // At 12:30 N1 is back ahead of N3, although its next attempt (12:30) is later than N3's
    // (12:02): the list goes by the time received, not by the time of the attempt.
    EXPECT_EQ(due(kNoon + minutes(30)), (List{"N1", "N3"}));
    EXPECT_EQ(store.MarkFailed("N1", "Connection refused", kNoon + hours(2)), std::nullopt);
    const auto n1 = Take<std::optional<StoredOrder>>(store.Get("N1")).value();
    // Each failure adds one to the attempts, while the error and the next attempt are replaced by
    // the latest ones.
    EXPECT_EQ(n1.attempts, 2);
    EXPECT_EQ(n1.lastError, "Connection refused");
    EXPECT_EQ(n1.nextAttempt, kNoon + hours(2));
    EXPECT_EQ(Take<std::optional<StoredOrder>>(store.Get("N2")).value().mail, MailState::Sent);

    // A sent order is never due again, nor marked failed afterwards.
    EXPECT_TRUE(store.MarkFailed("N2", "late", kNoon).has_value());
    // The late failure named noon as N2's next attempt, so N2 would show up here if the call had
    // put it back to waiting.
    EXPECT_EQ(due(kNoon + days(1)), (List{"N1", "N3"}));
    // A mark that matches no order must not pass for success, or a mistyped number would go
    // unnoticed.
    const auto unknown = store.MarkSent("N9");
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->kind, StoreFault::Kind::NoSuchOrder);
}

TEST_F(OrderStoreTest, ErasedCustomersAreGoneFromEveryByteOfTheFiles) {
    {
        auto store = OpenOrDie(path_);
        // A comment longer than a page: SQLite keeps it in pages of its own,
        // which an update frees rather than overwrites.
        auto old = MakeOrder("OLD", kNoon - days(400), "Zebediah Quillfeather");
        // 1000 times 19 characters make 19,000 bytes, more than four of SQLite's default pages of
        // 4096 bytes.
        for (int i = 0; i < 1000; ++i) {
            old.customer.Comment += " Zebediah's comment";
        }
        StoreOrDie(store, old);
        StoreOrDie(store, MakeOrder("NEW", kNoon - days(10), "Bartholomew Inkwright"));
        // OLD came 400 days before noon and NEW 10 days before, so a limit of 365 days takes OLD
        // alone. The second call gives 0 because an order already erased is not counted again.
        EXPECT_EQ(Take<std::int64_t>(store.EraseCustomers(kNoon - days(365))), 1);
        EXPECT_EQ(Take<std::int64_t>(store.EraseCustomers(kNoon - days(365))), 0);

        const auto erased = Take<std::optional<StoredOrder>>(store.Get("OLD")).value();
        EXPECT_TRUE(erased.customerErased);
        EXPECT_EQ(erased.customer, offer::Customer{});
        // The client's address counts as the customer's data and goes as well, while the total and
        // the priced lines stay.
        EXPECT_EQ(erased.clientAddress, "");
        EXPECT_EQ(erased.total, 3702);
        EXPECT_NE(erased.offerJson.find("\"LineWeight\":12.30"), std::string::npos);
        const auto kept = Take<std::optional<StoredOrder>>(store.Get("NEW")).value();
        EXPECT_FALSE(kept.customerErased);
        EXPECT_EQ(kept.customer.Name, "Bartholomew Inkwright");

        // Read while the store is still open: closing the last connection normally folds SQLite's
        // write-ahead log into the database and deletes it, which would hide a name left in the
        // log. Every file in the folder is searched for the same reason.
        std::string bytes;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            bytes += FileBytes(entry.path());
        }
        // NEW was stored with JSON texts that name Zebediah too, so this also fails if Store
        // writes the customer's part of those texts to the disk.
        EXPECT_EQ(bytes.find("Zebediah"), std::string::npos) << "the erased name is still on disk";
        // The name that was kept has to be found, which shows that the search does see the
        // customers' text.
        EXPECT_NE(bytes.find("Bartholomew"), std::string::npos);
    }
}

TEST_F(OrderStoreTest, TheStaffsViewReadsWhileAWriterHoldsItsTransaction) {
    auto store = OpenOrDie(path_);
    StoreOrDie(store, MakeOrder("COMMITTED", kNoon));

    // Another writer (a second service, a backup) in the middle of a write,
    // as far as a commit's own lock: without WAL no reader gets past it.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &writer), SQLITE_OK);
    // The transaction changes a row that is there and adds a new one, and stays open until the
    // COMMIT further down. The view must therefore show neither the changed name nor the order
    // HALF.
    ASSERT_EQ(
        sqlite3_exec(writer,
                     "BEGIN EXCLUSIVE; UPDATE orders SET customer_name = 'uncommitted'; "
                     "INSERT INTO orders (number, received, request_json, offer_json, total, "
                     "client_address, customer_name, customer_organisation, customer_phone, "
                     "customer_email, customer_comment, mail_state, next_attempt) VALUES "
                     "('HALF', '2027-01-04T12:00:00Z', '{}', '{}', 0, '', '', '', '', '', '', "
                     "'waiting', '2027-01-04T12:00:00Z')",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);

    auto opened = OrderStore::OpenReadOnly(path_);
    // Reading the fault is fine here although a success holds none: the text after << is evaluated
    // only when the assertion fails.
    ASSERT_TRUE(std::holds_alternative<OrderStore>(opened)) << std::get<StoreFault>(opened).message;
    auto& view = std::get<OrderStore>(opened);
    // A reader that waited for the writer would fail Busy after its timeout.
    const auto seen = Take<std::vector<StoredOrder>>(view.List(kNoon - days(1)));
    EXPECT_EQ(Numbers(seen), std::vector<std::string>{"COMMITTED"});
    ASSERT_EQ(seen.size(), 1u);
    // The name from before the open UPDATE: the reader gets the last committed row.
    EXPECT_EQ(seen[0].customer.Name, "Zebediah Quillfeather");
    // The view never writes.
    auto written = view.Store(MakeOrder("FROM-VIEW", kNoon));
    ASSERT_TRUE(std::holds_alternative<StoreFault>(written));
    // ReadOnly and not Busy, even with the writer's lock held: the view is refused for what it is,
    // not for the moment it asked.
    EXPECT_EQ(std::get<StoreFault>(written).kind, StoreFault::Kind::ReadOnly);

    ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    // The same view sees the commit without being opened again, so it must not hold on to an old
    // snapshot between two calls.
    EXPECT_EQ(Numbers(Take<std::vector<StoredOrder>>(view.List(kNoon - days(1)))),
              (std::vector<std::string>{"COMMITTED", "HALF"}));
}

TEST_F(OrderStoreTest, OrdersStoredAtOnceFromManyThreadsAreAllKept) {
    // The service's threads share one store; a second store on the same
    // file stands for another process writing it meanwhile.
    auto first = OpenOrDie(path_);
    auto second = OpenOrDie(path_);
    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    std::vector<std::thread> threads;
    // Counted and not asserted inside the threads, where a failed ASSERT_ would leave only the
    // lambda. It is atomic because all eight threads may add to it.
    std::atomic<int> faults{0};
    for (int t = 0; t < kThreads; ++t) {
        // The thread's index is captured by value, since the loop changes it while the threads
        // run. The stores and the counter are shared by reference, which holds because every
        // thread is joined before they go out of scope.
        threads.emplace_back([&, t] {
            // Four threads write through each store, so both kinds of contention occur at once:
            // threads within one store, and two connections to one file.
            auto& store = t % 2 == 0 ? first : second;
            for (int i = 0; i < kEach; ++i) {
                const auto number = "T" + std::to_string(t) + "-" + std::to_string(i);
                // Anything but Stored counts, so a Busy fault or a number wrongly reported as
                // taken fails the test as well.
                if (!std::holds_alternative<Stored>(store.Store(MakeOrder(number, kNoon)))) {
                    ++faults;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(faults.load(), 0);
    // The clock's epoch lies before every order, so nothing is left out. The list is read through
    // the first store and has to include what the second one wrote.
    const auto all = Take<std::vector<StoredOrder>>(first.List(Time{}));
    std::set<std::string> numbers;
    for (const auto& order : all) {
        numbers.insert(order.number);
    }
    EXPECT_EQ(all.size(), std::size_t{kThreads * kEach});
    // 8 threads times 25 orders make 200 rows; 200 different numbers among them rule out one order
    // kept twice in place of another that was lost.
    EXPECT_EQ(numbers.size(), std::size_t{kThreads * kEach});
}

// SetUp has made the folder but no file, so the missing database is the only reason to fail. A
// view that created one would show a mistyped path as an empty list of orders.
TEST_F(OrderStoreTest, TheViewNeverMakesADatabase) {
    auto opened = OrderStore::OpenReadOnly(path_);
    ASSERT_TRUE(std::holds_alternative<StoreFault>(opened));
    EXPECT_EQ(std::get<StoreFault>(opened).kind, StoreFault::Kind::CantOpen);
    EXPECT_NE(std::get<StoreFault>(opened).message.find(path_), std::string::npos);
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(OrderStoreTest, AnotherProgramsFileIsRefusedAndLeftAsItWas) {
    struct Case {
        std::string_view name;
        std::string_view content;  // SQL for a database, else the file's bytes
        bool sql;
        StoreFault::Kind kind;
    };
    // Three ways of not being this store's file: a database without its tables, one whose schema
    // version is 99, and a file that is no database at all. The last is told apart as Corrupt.
    const Case cases[] = {
        {"other.sqlite", "CREATE TABLE customers (name TEXT)", true, StoreFault::Kind::NotOurs},
        {"newer.sqlite",
         "CREATE TABLE schema_version (version INTEGER); INSERT INTO schema_version VALUES (99)",
         true, StoreFault::Kind::NotOurs},
        {"text.sqlite", "this is a text file, long enough to be read as a database header....",
         false, StoreFault::Kind::Corrupt},
    };
    for (const auto& c : cases) {
        const auto path = (dir_ / c.name).string();
        if (c.sql) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, std::string(c.content).c_str(), nullptr, nullptr, nullptr),
                      SQLITE_OK);
            // Closed before the bytes are read, so that this connection has finished with the file
            // when the comparison starts.
            sqlite3_close(db);
        } else {
            std::ofstream(path, std::ios::binary) << c.content;
        }
        const auto before = FileBytes(path);
        // Opening for writing comes first, as it could do the harm: merely switching a database to
        // WAL changes its header, so the file has to be recognised before anything is set on it.
        for (const bool readOnly : {false, true}) {
            auto opened = readOnly ? OrderStore::OpenReadOnly(path) : OrderStore::Open(path);
            ASSERT_TRUE(std::holds_alternative<StoreFault>(opened)) << c.name;
            EXPECT_EQ(std::get<StoreFault>(opened).kind, c.kind)
                << c.name << ": " << std::get<StoreFault>(opened).message;
        }
        // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
        EXPECT_TRUE(FileBytes(path) == before) << c.name << " was changed";
    }
}

// Runs `checks` as the user nobody when this test runs as root (for whom
// no file is unwritable), and gives back what it wrote.
std::string AsAnotherUser(const std::function<std::string()>& checks) {
    // An ordinary user is already bound by the file permissions, so the checks run in this
    // process.
    if (geteuid() != 0) {
        return checks();
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return "no pipe";
    }
    // Root's rights are given up in a child, because a process that has dropped them with setuid
    // cannot take them back, and the test still needs them to clean up.
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // The groups go first and the user last: once the user is changed, the process may no
        // longer change its groups. A failure exits with 2, so the checks never run as root by
        // mistake.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        const std::string out = checks();
        (void)!write(pipeEnds[1], out.data(), out.size());
        // Leaves without running the exit handlers and destructors of static objects that the
        // child has copied from the test program.
        _exit(0);
    }
    // The parent's own writing end has to be closed, or the read loop below would never see the
    // end of the pipe.
    close(pipeEnds[1]);
    std::string out;
    char buffer[4096];
    // The pipe is emptied before the child is waited for: a child writing more than the pipe holds
    // would block, and waiting first would then never end.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A crash or a failed change of user is added to the text, so the caller's comparison fails
    // even if the checks wrote nothing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        out += "[the check's process failed]";
    }
    return out;
}

// Lets a failed comparison print a word in place of an enum's bytes. The switch has no default, so
// compilers that check enum switches can warn when a kind is added; "?" is left for a value
// outside the enum.
std::string KindName(StoreFault::Kind kind) {
    switch (kind) {
        case StoreFault::Kind::Full:
            return "Full";
        case StoreFault::Kind::ReadOnly:
            return "ReadOnly";
        case StoreFault::Kind::CantOpen:
            return "CantOpen";
        case StoreFault::Kind::Io:
            return "Io";
        case StoreFault::Kind::Busy:
            return "Busy";
        case StoreFault::Kind::Corrupt:
            return "Corrupt";
        case StoreFault::Kind::NoSuchOrder:
            return "NoSuchOrder";
        case StoreFault::Kind::NotOurs:
            return "NotOurs";
        case StoreFault::Kind::Other:
            return "Other";
    }
    return "?";
}

// "opened", or the fault's kind.
std::string OpenOutcome(const std::variant<OrderStore, StoreFault>& opened) {
    return std::holds_alternative<OrderStore>(opened) ? "opened"
                                                      : KindName(std::get<StoreFault>(opened).kind);
}

TEST_F(OrderStoreTest, AnUnwritableFileOrFolderIsAFaultAtOpening) {
    {
        auto store = OpenOrDie(path_);
        StoreOrDie(store, MakeOrder("KEPT", kNoon));
    }
    const auto locked = dir_ / "locked";
    fs::create_directories(locked);
    const auto lockedFile = (locked / "orders.sqlite").string();
    {
        // The database in the locked folder has to be made and closed while the folder still takes
        // files, since SQLite keeps its log beside the database.
        auto store = OpenOrDie(lockedFile);
        StoreOrDie(store, MakeOrder("KEPT", kNoon));
    }
    // The file's own folder writable, the file not; then a folder that
    // takes no new file at all.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    const auto before = FileBytes(path_);
    // Under root the lambda runs in a forked child, where a failed EXPECT_ would be lost to this
    // process. It therefore gives its findings back as one line of text, compared below.
    const std::string outcome = AsAnotherUser([&] {
        std::string out;
        out += "file:" + OpenOutcome(OrderStore::Open(path_)) + " ";
        out += "new in folder:" + OpenOutcome(OrderStore::Open((locked / "new.sqlite").string()));
        // The staff's view, which may make no file there, with the service
        // stopped.
        auto view = OrderStore::OpenReadOnly(lockedFile);
        out += " view:" + OpenOutcome(view);
        if (auto* store = std::get_if<OrderStore>(&view)) {
            auto listed = store->List(Time{});
            if (auto* orders = std::get_if<std::vector<StoredOrder>>(&listed)) {
                out += " read:" + std::to_string(orders->size());
            }
        }
        return out;
    });
    // Both faults appear at opening, before any order is taken. The view still opens in a folder
    // where it can create nothing, and reads the one order there.
    EXPECT_EQ(outcome, "file:ReadOnly new in folder:CantOpen view:opened read:1");
    EXPECT_TRUE(FileBytes(path_) == before) << "the file was changed";
    EXPECT_FALSE(fs::exists(locked / "new.sqlite"));
    // Without the right to write to the folder, a later run's remove_all in SetUp could not delete
    // what is in it.
    fs::permissions(locked, fs::perms::owner_all);
}

// A disk that fills, for real: the folder FRAMECALC_SMALL_DISK names is a
// small tmpfs of its own (small_disk_test.sh mounts it, in a mount
// namespace of the test's own).
class OrderStoreDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* dir = std::getenv("FRAMECALC_SMALL_DISK");
        // The skip in SetUp also keeps the test's body from running. Nothing is cleared here,
        // unlike in OrderStoreTest, so a test needs a folder without an earlier database: the
        // lists it compares are complete.
        if (dir == nullptr) {
            GTEST_SKIP() << "run by small_disk_test.sh on a small tmpfs";
        }
        dir_ = dir;
        path_ = (dir_ / "orders.sqlite").string();
    }
    // Takes the disk's last byte; false when it could not.
    bool Fill() {
        const int fd = open((dir_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            return false;
        }
        std::vector<char> block(4096, 'x');
        // Each failed write halves the size, from 4096 down to 1 and then 0, which ends the loop:
        // the disk is full once not even one byte fits. A short write counts as a success and the
        // same size is tried again.
        for (std::size_t size = block.size(); size > 0;) {
            if (write(fd, block.data(), size) < 0) {
                size /= 2;  // the last bytes, in smaller writes
            }
        }
        close(fd);
        return true;
    }
    fs::path dir_;
    std::string path_;
};

// Asks SQLite through a connection of its own, apart from the store under test. A sound database
// answers "ok", a damaged one lists its problems, and one that cannot be opened gives an empty
// string, so comparing with "ok" covers all three.
std::string IntegrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    std::string answer;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += values[0] != nullptr ? values[0] : "";
                // Zero asks SQLite for the next row; anything else would stop the query.
                return 0;
            },
            &answer, nullptr);
    }
    // Called after a failed open too, since SQLite usually hands out a handle even then; closing a
    // null one does nothing.
    sqlite3_close(db);
    return answer;
}

TEST_F(OrderStoreDisk, AFullDiskRefusesTheOrderAndKeepsTheOthers) {
    auto store = OpenOrDie(path_);
    for (const char* number : {"A", "B", "C"}) {
        StoreOrDie(store, MakeOrder(number, kNoon));
    }
    ASSERT_TRUE(Fill());
    // Far more than the pages the log has room for.
    auto big = MakeOrder("BIG", kNoon);
    // 64 << 10 is 65,536 bytes of comment.
    big.customer.Comment.assign(64 << 10, 'c');
    auto refused = store.Store(big);
    ASSERT_TRUE(std::holds_alternative<StoreFault>(refused));
    EXPECT_EQ(KindName(std::get<StoreFault>(refused).kind), "Full")
        << std::get<StoreFault>(refused).message;

    // The refused write must leave the file sound, not only the list of orders right.
    EXPECT_EQ(IntegrityCheck(path_), "ok");
    auto view = OrderStore::OpenReadOnly(path_);
    ASSERT_TRUE(std::holds_alternative<OrderStore>(view));
    const auto kept = Take<std::vector<StoredOrder>>(std::get<OrderStore>(view).List(Time{}));
    EXPECT_EQ(Numbers(kept), (std::vector<std::string>{"A", "B", "C"}));
    for (const auto& order : kept) {
        // The number plays no part in the customer, so an empty one will do for the comparison.
        EXPECT_EQ(order.customer, MakeOrder("", kNoon).customer);
    }
    // Room again: the same store takes orders, without being opened anew.
    fs::remove(dir_ / "filler");
    // The refused order goes in under its old number, which also shows that the failed attempt
    // left no row behind: otherwise the number would be taken.
    StoreOrDie(store, big);
    EXPECT_EQ(IntegrityCheck(path_), "ok");
}

TEST_F(OrderStoreDisk, AReadOnlyFileSystemIsAFaultAtOpeningAndStillReads) {
    {
        auto store = OpenOrDie(path_);
        StoreOrDie(store, MakeOrder("BEFORE", kNoon));
    }
    // The same folder again, read-only, as a unit's ReadOnlyPaths= or a
    // file system remounted after an error would give it.
    const auto shown = dir_ / "read-only";
    fs::create_directory(shown);
    ASSERT_EQ(mount(dir_.c_str(), shown.c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    // A bind mount does not take the read-only flag when it is made, so a second call sets it.
    // MS_BIND in that call limits the change to this mount point and leaves dir_ itself writable.
    ASSERT_EQ(mount(nullptr, shown.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    const auto path = (shown / "orders.sqlite").string();
    auto opened = OrderStore::Open(path);
    ASSERT_TRUE(std::holds_alternative<StoreFault>(opened));
    // Found at opening: a service started on such a disk learns of it before it accepts an order.
    EXPECT_EQ(KindName(std::get<StoreFault>(opened).kind), "ReadOnly")
        << std::get<StoreFault>(opened).message;
    EXPECT_NE(std::get<StoreFault>(opened).message.find(path), std::string::npos);
    // The same path opens for reading, though SQLite can make no log or lock file beside the
    // database here.
    auto view = OrderStore::OpenReadOnly(path);
    ASSERT_TRUE(std::holds_alternative<OrderStore>(view)) << std::get<StoreFault>(view).message;
    EXPECT_EQ(Numbers(Take<std::vector<StoredOrder>>(std::get<OrderStore>(view).List(Time{}))),
              std::vector<std::string>{"BEFORE"});
}
}  // namespace
}  // namespace framecalc::orders
