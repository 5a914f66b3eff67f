#include "service/order_store.h"

#include <simdjson.h>
#include <sqlite3.h>

#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

namespace framecalc::orders {
namespace {

// The tables' version: a later one migrates from it, step by step.
constexpr int kSchemaVersion = 1;
// How long a write waits for another writer (the staff's view never
// writes, so this is another service on the same file, or a backup).
constexpr int kBusyMilliseconds = 5000;

// The columns with a default are the ones Store's INSERT leaves out. The UNIQUE number is what
// lets Store report NumberTaken, and rising ids give Due and List their order. The first index
// serves Due; the second serves the ranges on received in List and EraseCustomers. A change here
// also concerns kSchemaVersion, kColumns and ReadRow.
constexpr const char* kSchema = R"sql(
CREATE TABLE schema_version (version INTEGER NOT NULL);
CREATE TABLE orders (
    id INTEGER PRIMARY KEY,
    number TEXT NOT NULL UNIQUE,
    received TEXT NOT NULL,
    request_json TEXT NOT NULL,
    offer_json TEXT NOT NULL,
    total INTEGER NOT NULL,
    client_address TEXT NOT NULL,
    customer_name TEXT NOT NULL,
    customer_organisation TEXT NOT NULL,
    customer_phone TEXT NOT NULL,
    customer_email TEXT NOT NULL,
    customer_comment TEXT NOT NULL,
    customer_erased INTEGER NOT NULL DEFAULT 0,
    mail_state TEXT NOT NULL CHECK (mail_state IN ('waiting', 'sent')),
    mail_attempts INTEGER NOT NULL DEFAULT 0,
    next_attempt TEXT NOT NULL,
    last_error TEXT NOT NULL DEFAULT ''
);
CREATE INDEX orders_waiting ON orders (mail_state, next_attempt);
CREATE INDEX orders_received ON orders (received);
)sql";

// Every column a StoredOrder is read from, in ReadRow's order.
constexpr const char* kColumns =
    "number, request_json, offer_json, total, client_address, received, customer_name, "
    "customer_organisation, customer_phone, customer_email, customer_comment, "
    "customer_erased, mail_state, mail_attempts, next_attempt, last_error";

// The _v2 close puts off the real closing while statements are still unfinalized, so a Statement
// that outlives its Database for a moment does not make the close fail.
struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// The low byte of an extended code is its primary code, so the mask lets one case cover a whole
// family: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY. Constraint failures have
// no case and become Other; Store looks at their full code itself.
StoreFault::Kind KindOf(int code) {
    switch (code & 0xff) {
        case SQLITE_FULL:
            return StoreFault::Kind::Full;
        case SQLITE_READONLY:
            return StoreFault::Kind::ReadOnly;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return StoreFault::Kind::CantOpen;
        case SQLITE_IOERR:
            return StoreFault::Kind::Io;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return StoreFault::Kind::Busy;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return StoreFault::Kind::Corrupt;
        default:
            return StoreFault::Kind::Other;
    }
}

// The connection's message describes its latest call only, so this has to run before another call
// on the same connection, a ROLLBACK included, replaces the text. Without a connection, as when
// SQLite could not allocate one, the general text for the code is used.
StoreFault FaultOf(sqlite3* db, int code) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    // SQLite writes "disk I/O error" for a full shared-memory file; the
    // system's errno says which.
    if (db != nullptr && (code & 0xff) == SQLITE_IOERR) {
        if (const int err = sqlite3_system_errno(db); err != 0) {
            message += " (";
            message += std::strerror(err);
            message += ")";
        }
    }
    return {KindOf(code), std::move(message)};
}

// One prepared statement, its values bound by position from 1.
class Statement {
  public:
    // The length is passed along, so the view needs no terminating zero. It compiles only the
    // first statement of the text; scripts of several statements go through Execute.
    static std::variant<Statement, StoreFault> Prepare(sqlite3* db, std::string_view sql) {
        sqlite3_stmt* raw = nullptr;
        const int code =
            sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
        if (code != SQLITE_OK) {
            return FaultOf(db, code);
        }
        return Statement(db, raw);
    }

    // SQLITE_TRANSIENT makes SQLite copy the text during the call. Callers bind temporaries such
    // as IsoUtc's result, which are gone by the time Step runs. Each call takes the next position,
    // so the order of the calls must match the order of the question marks.
    Statement& Bind(std::string_view text) {
        Check(sqlite3_bind_text64(statement_.get(), ++bound_, text.data(), text.size(),
                                  SQLITE_TRANSIENT, SQLITE_UTF8));
        return *this;
    }
    Statement& Bind(std::int64_t number) {
        Check(sqlite3_bind_int64(statement_.get(), ++bound_, number));
        return *this;
    }

    // SQLITE_ROW or SQLITE_DONE; any other code is a fault.
    int Step() {
        // A value that failed to bind would stay NULL in the statement, so the statement is not
        // run at all and the bind's code is returned in place of a step's result.
        if (bindCode_ != SQLITE_OK) {
            return bindCode_;
        }
        return sqlite3_step(statement_.get());
    }

    // Copies the column, since SQLite's pointer holds only until the next step or finalize. The
    // text is asked for before the byte count so that the count is that of the UTF-8 form. NULL
    // becomes an empty string, and zero bytes inside the text survive because the length is given.
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(statement_.get(), column);
        const int bytes = sqlite3_column_bytes(statement_.get(), column);
        return text != nullptr ? std::string(reinterpret_cast<const char*>(text), bytes)
                               : std::string();
    }
    sqlite3* Db() const { return db_; }
    std::int64_t Integer(int column) const {
        return sqlite3_column_int64(statement_.get(), column);
    }

  private:
    Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    // Keeps the first failure only, so that chained Bind calls need no check between them and Step
    // can report where the trouble began.
    void Check(int code) {
        if (code != SQLITE_OK && bindCode_ == SQLITE_OK) {
            bindCode_ = code;
        }
    }

    // Borrowed: the connection belongs to the Database, and a Statement is meant to be used only
    // while that is open.
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement_;
    // The position last bound, raised before each bind because SQLite counts parameters from 1.
    int bound_ = 0;
    int bindCode_ = SQLITE_OK;
};

// Runs statements that give no rows.
std::optional<StoreFault> Execute(sqlite3* db, const char* sql) {
    char* error = nullptr;
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The text from sqlite3_exec is freed unused, as FaultOf reads the same message from the
    // connection. Freeing null, the case on success, does nothing.
    sqlite3_free(error);
    if (code != SQLITE_OK) {
        return FaultOf(db, code);
    }
    return std::nullopt;
}

// Undoes what a failed transaction has begun; a commit that failed (a full
// disk while writing the log) may leave it open.
void RollBack(sqlite3* db) {
    // Autocommit is off exactly while a transaction is open. SQLite ends the transaction by itself
    // on some errors, such as a full disk, and a ROLLBACK would then itself be an error.
    if (sqlite3_get_autocommit(db) == 0) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// Execute has already copied the message into the fault when RollBack runs, so the caller learns
// why the commit failed. Afterwards the connection is out of the transaction, and the next BEGIN
// can succeed.
std::optional<StoreFault> Commit(sqlite3* db) {
    if (auto fault = Execute(db, "COMMIT")) {
        RollBack(db);
        return fault;
    }
    return std::nullopt;
}

// The numbers are positions in kColumns, counted from 0; a column added in the middle there shifts
// all that follow here. A time that does not parse becomes the epoch, 1970-01-01, rather than
// failing the whole row.
StoredOrder ReadRow(const Statement& row) {
    StoredOrder order;
    order.number = row.Text(0);
    order.requestJson = row.Text(1);
    order.offerJson = row.Text(2);
    order.total = row.Integer(3);
    order.clientAddress = row.Text(4);
    order.received = ParseIsoUtc(row.Text(5)).value_or(Time{});
    order.customer.Name = row.Text(6);
    order.customer.Organisation = row.Text(7);
    order.customer.Phone = row.Text(8);
    order.customer.Email = row.Text(9);
    order.customer.Comment = row.Text(10);
    order.customerErased = row.Integer(11) != 0;
    order.mail = row.Text(12) == "sent" ? MailState::Sent : MailState::Waiting;
    order.attempts = static_cast<int>(row.Integer(13));
    order.nextAttempt = ParseIsoUtc(row.Text(14)).value_or(Time{});
    order.lastError = row.Text(15);
    return order;
}

// Steps until SQLITE_DONE. A fault part of the way drops the rows already read, so a caller gets
// the complete result or none of it; no matching rows is an empty vector, not a fault.
std::variant<std::vector<StoredOrder>, StoreFault> ReadRows(Statement& statement) {
    std::vector<StoredOrder> orders;
    for (;;) {
        const int code = statement.Step();
        if (code == SQLITE_DONE) {
            return orders;
        }
        if (code != SQLITE_ROW) {
            return FaultOf(statement.Db(), code);
        }
        orders.push_back(ReadRow(statement));
    }
}

// The tables of a database this program made, or why it is not one.
std::optional<StoreFault> CheckVersion(sqlite3* db) {
    auto prepared = Statement::Prepare(db, "SELECT version FROM schema_version");
    if (auto* fault = std::get_if<StoreFault>(&prepared)) {
        // A missing schema_version table is reported as plain SQLITE_ERROR, which KindOf makes
        // Other; here that means the file belongs to something else. Busy, Io, Corrupt and the
        // other named kinds keep their meaning.
        if (fault->kind == StoreFault::Kind::Other) {
            fault->kind = StoreFault::Kind::NotOurs;
        }
        return std::move(*fault);
    }
    auto& statement = std::get<Statement>(prepared);
    const int code = statement.Step();
    if (code != SQLITE_ROW) {
        return code == SQLITE_DONE
                   ? StoreFault{StoreFault::Kind::NotOurs, "the orders' version is not written"}
                   : FaultOf(db, code);
    }
    if (const auto version = statement.Integer(0); version != kSchemaVersion) {
        return StoreFault{StoreFault::Kind::NotOurs,
                          "orders of version " + std::to_string(version) +
                              ", this program keeps version " + std::to_string(kSchemaVersion)};
    }
    return std::nullopt;
}

// Makes the tables in an empty database, in one transaction; leaves a
// database with tables as it is.
std::optional<StoreFault> MakeSchema(sqlite3* db) {
    // IMMEDIATE takes the write lock before the tables are counted. If two processes open the same
    // empty file together, the second waits, then counts the first one's tables and makes none; a
    // plain BEGIN would let both see zero.
    if (auto fault = Execute(db, "BEGIN IMMEDIATE")) {
        return fault;
    }
    auto prepared = Statement::Prepare(db, "SELECT count(*) FROM sqlite_schema");
    if (auto* fault = std::get_if<StoreFault>(&prepared)) {
        RollBack(db);
        return std::move(*fault);
    }
    auto& tables = std::get<Statement>(prepared);
    if (const int code = tables.Step(); code != SQLITE_ROW) {
        RollBack(db);
        return FaultOf(db, code);
    }
    // sqlite_schema has a row for each table and index, so zero means a new file. Another
    // program's database gives a higher count, is left alone here and is refused by CheckVersion
    // afterwards.
    if (tables.Integer(0) == 0) {
        const std::string version =
            "INSERT INTO schema_version VALUES (" + std::to_string(kSchemaVersion) + ")";
        if (auto fault = Execute(db, kSchema); fault) {
            RollBack(db);
            return fault;
        }
        // The version goes in within the same transaction as the tables, so no other connection
        // can see tables that have no version yet.
        if (auto fault = Execute(db, version.c_str()); fault) {
            RollBack(db);
            return fault;
        }
    }
    return Commit(db);
}

std::variant<Database, StoreFault> OpenFile(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    // EXRESCODE makes calls on this connection return extended codes. Store depends on it: without
    // it a duplicate number would come back as plain SQLITE_CONSTRAINT and never equal
    // SQLITE_CONSTRAINT_UNIQUE.
    const int code = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_EXRESCODE, nullptr);
    // SQLite usually hands out a handle even when opening fails, and it must still be closed, so
    // it gets its owner before the code is looked at. That handle also supplies the message below.
    Database db(raw);
    if (code != SQLITE_OK) {
        auto fault = FaultOf(db.get(), code);
        fault.message += ": " + path;
        return fault;
    }
    sqlite3_busy_timeout(db.get(), kBusyMilliseconds);
    return db;
}

// A value of a pragma that answers with one row, such as journal_mode.
std::variant<std::string, StoreFault> PragmaAnswer(sqlite3* db, const char* sql) {
    auto prepared = Statement::Prepare(db, sql);
    if (auto* fault = std::get_if<StoreFault>(&prepared)) {
        return std::move(*fault);
    }
    auto& statement = std::get<Statement>(prepared);
    if (const int code = statement.Step(); code != SQLITE_ROW) {
        return FaultOf(db, code);
    }
    return statement.Text(0);
}

// A key written back as JSON: its quotes, backslashes and control
// characters escaped, the rest as it is (UTF-8).
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        // Where char is signed, the bytes of a non-ASCII UTF-8 character are negative and would
        // pass the test for being below 0x20; as unsigned they are 0x80 or more and are copied
        // unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
}

// For faults that arise after the file is open. OpenFile adds the path to its own faults, so Open
// and OpenReadOnly return those as they are and the path is not written twice.
StoreFault WithPath(StoreFault fault, const std::string& path) {
    fault.message += ": " + path;
    return fault;
}

}  // namespace

// Every field has a fixed width with leading zeros, so for four-digit years text order is time
// order, which the SQL comparisons on received and next_attempt rely on. For example, 86400
// seconds gives 1970-01-02T00:00:00Z. gmtime_r fills the caller's own buffer, so threads do not
// share a result.
std::string IsoUtc(Time time) {
    const std::time_t seconds = time.time_since_epoch().count();
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// The view is copied because strptime needs a terminating zero. Anything left after the Z makes
// the result nullopt. timegm takes the parts as UTC; mktime would shift them by the machine's time
// zone.
std::optional<Time> ParseIsoUtc(std::string_view text) {
    std::tm parts{};
    const std::string copy(text);
    const char* end = strptime(copy.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    if (end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    return Time{std::chrono::seconds{timegm(&parts)}};
}

// Rebuilds the object member by member, dropping the space between members but copying each
// value's own text. For example, {"a": 1 , "Customer": {}, "b": [2]} becomes {"a":1,"b":[2]}. Only
// the top level is looked at, so a "Customer" deeper down stays; an object holding nothing else
// becomes {}.
std::optional<std::string> WithoutCustomer(std::string_view json) {
    namespace od = simdjson::ondemand;
    const simdjson::padded_string padded(json);
    // The whole text checked first: the pass that copies the members reads
    // only what it needs.
    simdjson::dom::parser checker;
    simdjson::dom::object checked;
    // Parsing into dom::object also fails when the text is valid JSON but its top level is an
    // array or a scalar.
    if (checker.parse(padded).get(checked)) {
        return std::nullopt;
    }
    od::parser parser;
    od::document document;
    od::object object;
    if (parser.iterate(padded).get(document) || document.get_object().get(object)) {
        return std::nullopt;
    }
    std::string out = "{";
    for (auto member : object) {
        od::field field;
        std::string_view key;
        if (std::move(member).get(field) || field.unescaped_key().get(key)) {
            return std::nullopt;
        }
        od::value value = field.value();
        od::json_type type;
        if (value.type().get(type)) {
            return std::nullopt;
        }
        std::string_view raw;
        simdjson::error_code error = simdjson::SUCCESS;
        if (type == od::json_type::object) {
            od::object inner;
            error = value.get_object().get(inner);
            if (!error) {
                error = inner.raw_json().get(raw);
            }
        } else if (type == od::json_type::array) {
            od::array inner;
            error = value.get_array().get(inner);
            if (!error) {
                error = inner.raw_json().get(raw);
            }
        } else {
            // The token of a string, number, true, false or null can reach up to the next piece of
            // structure and so carry trailing white space, which is trimmed. Objects and arrays
            // have exact bounds from raw_json.
            raw = value.raw_json_token();
            while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\n' ||
                                    raw.back() == '\r')) {
                raw.remove_suffix(1);
            }
        }
        if (error) {
            return std::nullopt;
        }
        if (key == "Customer") {
            continue;
        }
        // Only the opening brace is there until a member has been written, so a size of 1 means no
        // comma. Testing the output and not a loop count keeps a dropped first member from leaving
        // a leading comma.
        if (out.size() > 1) {
            out += ',';
        }
        AppendJsonString(out, key);
        out += ':';
        out += raw;
    }
    out += '}';
    return out;
}

// Lives on the heap because a mutex cannot move while an OrderStore can. A store that was moved
// from has no Impl, and its operations must not be called.
struct OrderStore::Impl {
    Database db;
    // One connection: its operations one at a time, from any thread.
    std::mutex lock;
};

OrderStore::OrderStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OrderStore::OrderStore(OrderStore&&) noexcept = default;
OrderStore& OrderStore::operator=(OrderStore&&) noexcept = default;
// Defined here, like the moves, because destroying the unique_ptr needs the complete Impl, which
// the header only declares.
OrderStore::~OrderStore() = default;

std::variant<OrderStore, StoreFault> OrderStore::Open(const std::string& path) {
    auto opened = OpenFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (auto* fault = std::get_if<StoreFault>(&opened)) {
        return std::move(*fault);
    }
    auto db = std::move(std::get<Database>(opened));
    // SQLite opens a file it may not write for reading only, without a
    // word: the service would then fail on its first order, not at start.
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        return StoreFault{StoreFault::Kind::ReadOnly, "the database takes no writes: " + path};
    }
    // A commit is on disk when it returns (FULL syncs the log at each); an
    // erased field is overwritten, not only unlinked.
    if (auto fault = Execute(db.get(),
                             "PRAGMA synchronous = FULL; PRAGMA secure_delete = ON; "
                             "PRAGMA trusted_schema = OFF")) {
        return WithPath(std::move(*fault), path);
    }
    if (auto fault = MakeSchema(db.get())) {
        return WithPath(std::move(*fault), path);
    }
    if (auto fault = CheckVersion(db.get())) {
        return WithPath(std::move(*fault), path);
    }
    // Only a database known to be ours is turned to WAL, which changes
    // its header.
    auto mode = PragmaAnswer(db.get(), "PRAGMA journal_mode = WAL");
    if (auto* fault = std::get_if<StoreFault>(&mode)) {
        return WithPath(std::move(*fault), path);
    }
    if (std::get<std::string>(mode) != "wal") {
        return StoreFault{StoreFault::Kind::Other,
                          "the database cannot keep a write-ahead log: " + path};
    }
    // The log and its index stay when the service closes the file, so
    // that the staff's view, which may not make files in the service's
    // folder, can read it while the service is stopped too.
    int persist = 1;
    sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    auto impl = std::make_unique<Impl>();
    impl->db = std::move(db);
    return OrderStore(std::move(impl));
}

// Without the CREATE flag a missing file is a CantOpen fault and no empty database appears. The
// journal mode is not set here, since that would write to the file; query_only also refuses
// changes by SQL on this connection.
std::variant<OrderStore, StoreFault> OrderStore::OpenReadOnly(const std::string& path) {
    auto opened = OpenFile(path, SQLITE_OPEN_READONLY);
    if (auto* fault = std::get_if<StoreFault>(&opened)) {
        return std::move(*fault);
    }
    auto db = std::move(std::get<Database>(opened));
    if (auto fault = Execute(db.get(), "PRAGMA query_only = ON; PRAGMA trusted_schema = OFF")) {
        return WithPath(std::move(*fault), path);
    }
    if (auto fault = CheckVersion(db.get())) {
        return WithPath(std::move(*fault), path);
    }
    auto impl = std::make_unique<Impl>();
    impl->db = std::move(db);
    return OrderStore(std::move(impl));
}

std::variant<Stored, NumberTaken, StoreFault> OrderStore::Store(const NewOrder& order) {
    // Both texts are stripped before the lock is taken, so parsing large JSON holds up no other
    // thread, and a text that is not an object is refused before the database is touched.
    const auto request = WithoutCustomer(order.requestJson);
    const auto offer = WithoutCustomer(order.offerJson);
    if (!request || !offer) {
        return StoreFault{StoreFault::Kind::Other, "the order's JSON is not an object"};
    }
    const std::scoped_lock hold(impl_->lock);
    sqlite3* db = impl_->db.get();
    auto prepared = Statement::Prepare(
        db,
        "INSERT INTO orders (number, received, request_json, offer_json, total, client_address, "
        "customer_name, customer_organisation, customer_phone, customer_email, customer_comment, "
        "mail_state, next_attempt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'waiting', ?)");
    if (auto* fault = std::get_if<StoreFault>(&prepared)) {
        return std::move(*fault);
    }
    auto& insert = std::get<Statement>(prepared);
    // Twelve values for twelve question marks, in the order of the column list; mail_state is
    // written out in the SQL as 'waiting'. A mistake in the order would mostly go unnoticed, as
    // nearly all the columns are text.
    insert.Bind(order.number)
        .Bind(IsoUtc(order.received))
        .Bind(*request)
        .Bind(*offer)
        .Bind(order.total)
        .Bind(order.clientAddress)
        .Bind(order.customer.Name)
        .Bind(order.customer.Organisation)
        .Bind(order.customer.Phone)
        .Bind(order.customer.Email)
        .Bind(order.customer.Comment)
        .Bind(IsoUtc(order.firstAttempt));
    if (auto fault = Execute(db, "BEGIN IMMEDIATE")) {
        return std::move(*fault);
    }
    if (const int code = insert.Step(); code != SQLITE_DONE) {
        // The fault is taken before the rollback, which would replace the connection's message.
        // The rollback is needed for a duplicate number too: the failed INSERT undoes only itself
        // and leaves the transaction open, and the next BEGIN would fail.
        auto fault = FaultOf(db, code);
        RollBack(db);
        if (code == SQLITE_CONSTRAINT_UNIQUE) {
            return NumberTaken{};
        }
        return fault;
    }
    if (auto fault = Commit(db)) {
        return std::move(*fault);
    }
    return Stored{};
}

// An order whose next attempt equals now is included. Nothing is marked or reserved by reading, so
// the same order comes back on each call until MarkSent takes it out or MarkFailed moves its time
// past now.
std::variant<std::vector<StoredOrder>, StoreFault> OrderStore::Due(Time now) {
    const std::scoped_lock hold(impl_->lock);
    auto prepared = Statement::Prepare(
        impl_->db.get(), std::string("SELECT ") + kColumns +
                             " FROM orders WHERE mail_state = 'waiting' AND next_attempt <= ? "
                             "ORDER BY id");
    if (auto* fault = std::get_if<StoreFault>(&prepared)) {
        return std::move(*fault);
    }
    auto& select = std::get<Statement>(prepared);
    select.Bind(IsoUtc(now));
    return ReadRows(select);
}

namespace {

// Runs an UPDATE meant for one order, already bound by the caller. The caller must hold the
// store's lock, because both the transaction and the change count belong to the shared connection.
std::optional<StoreFault> ChangeOne(sqlite3* db, Statement& update) {
    if (auto fault = Execute(db, "BEGIN IMMEDIATE")) {
        return fault;
    }
    if (const int code = update.Step(); code != SQLITE_DONE) {
        auto fault = FaultOf(db, code);
        RollBack(db);
        return fault;
    }
    // An UPDATE that matches no row still ends in SQLITE_DONE, so only the count shows that the
    // number was not found.
    if (sqlite3_changes(db) == 0) {
        RollBack(db);
        return StoreFault{StoreFault::Kind::NoSuchOrder, "no such order"};
    }
    return Commit(db);
}

}  // namespace

// The WHERE names only the number, so marking an order that is already sent succeeds again; SQLite
// counts matched rows, even if their values stay the same.
std::optional<StoreFault> OrderStore::MarkSent(std::string_view number) {
    const std::scoped_lock hold(impl_->lock);
    auto prepared = Statement::Prepare(impl_->db.get(),
                                       "UPDATE orders SET mail_state = 'sent' WHERE number = ?");
    if (auto* fault = std::get_if<StoreFault>(&prepared)) {
        return std::move(*fault);
    }
    auto& update = std::get<Statement>(prepared);
    update.Bind(number);
    return ChangeOne(impl_->db.get(), update);
}

// The count is raised inside SQL, so it needs no earlier read. Only a waiting order matches: a
// late failure cannot alter one that is already sent, and the caller gets NoSuchOrder for it as
// well.
std::optional<StoreFault> OrderStore::MarkFailed(std::string_view number, std::string_view error,
                                                 Time nextAttempt) {
    const std::scoped_lock hold(impl_->lock);
    auto prepared = Statement::Prepare(
        impl_->db.get(),
        "UPDATE orders SET mail_attempts = mail_attempts + 1, last_error = ?, next_attempt = ? "
        "WHERE number = ? AND mail_state = 'waiting'");
    if (auto* fault = std::get_if<StoreFault>(&prepared)) {
        return std::move(*fault);
    }
    auto& update = std::get<Statement>(prepared);
    update.Bind(error).Bind(IsoUtc(nextAttempt)).Bind(number);
    return ChangeOne(impl_->db.get(), update);
}

// Orders are listed whatever the state of their mail, and erased ones are included with blank
// customer fields.
std::variant<std::vector<StoredOrder>, StoreFault> OrderStore::List(Time since) {
    const std::scoped_lock hold(impl_->lock);
    auto prepared =
        Statement::Prepare(impl_->db.get(), std::string("SELECT ") + kColumns +
                                                " FROM orders WHERE received >= ? ORDER BY id");
    if (auto* fault = std::get_if<StoreFault>(&prepared)) {
        return std::move(*fault);
    }
    auto& select = std::get<Statement>(prepared);
    select.Bind(IsoUtc(since));
    return ReadRows(select);
}

std::variant<std::optional<StoredOrder>, StoreFault> OrderStore::Get(std::string_view number) {
    const std::scoped_lock hold(impl_->lock);
    auto prepared = Statement::Prepare(
        impl_->db.get(), std::string("SELECT ") + kColumns + " FROM orders WHERE number = ?");
    if (auto* fault = std::get_if<StoreFault>(&prepared)) {
        return std::move(*fault);
    }
    auto& select = std::get<Statement>(prepared);
    select.Bind(number);
    auto rows = ReadRows(select);
    if (auto* fault = std::get_if<StoreFault>(&rows)) {
        return std::move(*fault);
    }
    // The number is UNIQUE, so there is one row or none, and taking the front loses nothing. An
    // unknown number is an empty optional, kept apart from a StoreFault.
    auto& orders = std::get<std::vector<StoredOrder>>(rows);
    if (orders.empty()) {
        return std::optional<StoredOrder>();
    }
    return std::optional<StoredOrder>(std::move(orders.front()));
}

// The customer_erased condition leaves out orders blanked earlier, so a repeated run with the same
// time returns 0 and the result counts newly erased orders only. An order received exactly at
// olderThan is kept.
std::variant<std::int64_t, StoreFault> OrderStore::EraseCustomers(Time olderThan) {
    const std::scoped_lock hold(impl_->lock);
    sqlite3* db = impl_->db.get();
    auto prepared = Statement::Prepare(
        db,
        "UPDATE orders SET client_address = '', customer_name = '', customer_organisation = '', "
        "customer_phone = '', customer_email = '', customer_comment = '', customer_erased = 1 "
        "WHERE received < ? AND customer_erased = 0");
    if (auto* fault = std::get_if<StoreFault>(&prepared)) {
        return std::move(*fault);
    }
    auto& update = std::get<Statement>(prepared);
    update.Bind(IsoUtc(olderThan));
    if (auto fault = Execute(db, "BEGIN IMMEDIATE")) {
        return std::move(*fault);
    }
    if (const int code = update.Step(); code != SQLITE_DONE) {
        auto fault = FaultOf(db, code);
        RollBack(db);
        return fault;
    }
    // Read before anything else changes rows on this connection; the lock keeps other threads from
    // doing so in between.
    const std::int64_t erased = sqlite3_changes64(db);
    if (auto fault = Commit(db)) {
        return std::move(*fault);
    }
    // The log still holds the pages as they were before: copy the new ones
    // into the file and empty it. A reader holding an old snapshot keeps
    // the log from being emptied now; the next erase (or the next
    // checkpoint after it ends) does it.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return erased;
}

}  // namespace framecalc::orders
