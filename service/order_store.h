// The orders the service has taken, kept in one SQLite file so that none
// is lost: each is committed and synced to disk before its taker answers,
// and waits there until its mail is sent (the outbox reads Due and marks
// each). The staff's view opens the same file read-only while the service
// writes (WAL lets readers see the last commit without waiting).
//
// The customer's fields (and the client's address) live only in their own
// columns: the request's and the offer's JSON are kept without their
// "Customer" member, so that erasing the customer after the keeping time
// blanks those columns and nothing else holds them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "offer/offer.h"

namespace framecalc::orders {

using Time = std::chrono::sys_seconds;

// Why the database could not be opened, read or written. Nothing of the
// operation stays behind: its transaction was rolled back.
struct StoreFault {
    enum class Kind {
        Full,         // the disk or the file's limit is full
        ReadOnly,     // the file or its file system takes no writes
        CantOpen,     // the file or its folder cannot be opened or made
        Io,           // the system refused a read or a write
        Busy,         // another process held the file past busy_timeout
        Corrupt,      // not a database, or a damaged one
        NoSuchOrder,  // MarkSent/MarkFailed of a number that is not there
        NotOurs,      // a database of another program or a newer version
        Other,
    };
    Kind kind = Kind::Other;
    std::string message;  // SQLite's words, and the file where it helps
};

// Store's outcome when the number is already taken: the caller draws a
// new number and stores again.
struct NumberTaken {};

struct Stored {};

// What the outbox has done with an order's mail.
enum class MailState { Waiting, Sent };

// An order as its taker hands it over.
struct NewOrder {
    std::string number;
    // The request's and the priced offer's JSON as the customer sent it and
    // as offer/offer_document.h writes it; a "Customer" member at their top
    // level is left out when they are stored.
    std::string requestJson;
    std::string offerJson;
    std::int64_t total = 0;  // roubles, for the staff's list
    std::string clientAddress;
    Time received;
    offer::Customer customer;
    Time firstAttempt;  // when its mail may first be sent
};

// An order as the database holds it.
struct StoredOrder {
    std::string number;
    std::string requestJson;  // without "Customer"
    std::string offerJson;    // without "Customer"
    std::int64_t total = 0;
    std::string clientAddress;  // "" once erased
    Time received;
    offer::Customer customer;  // blank once erased
    bool customerErased = false;
    MailState mail = MailState::Waiting;
    int attempts = 0;  // failed attempts so far
    Time nextAttempt;
    std::string lastError;  // of the last failed attempt, "" if none
};

// "2027-01-04T21:52:45Z", as the database writes a time (its text sorts
// as the time does).
std::string IsoUtc(Time time);
std::optional<Time> ParseIsoUtc(std::string_view text);

// `json` (an object) without its top-level "Customer" member; every other
// member's bytes stay as they are. Nullopt when it is not a JSON object.
std::optional<std::string> WithoutCustomer(std::string_view json);

class OrderStore {
  public:
    // Opens the database at `path` for the service, making it and its
    // tables if they are not there: WAL, synchronous=FULL (a commit is on
    // disk when it returns), and a wait for other writers.
    static std::variant<OrderStore, StoreFault> Open(const std::string& path);
    // For the staff's view: reads only, never makes or changes the file,
    // while the service goes on writing it.
    static std::variant<OrderStore, StoreFault> OpenReadOnly(const std::string& path);

    OrderStore(OrderStore&&) noexcept;
    OrderStore& operator=(OrderStore&&) noexcept;
    ~OrderStore();

    // Writes the order in one transaction, committed and synced before it
    // returns, as a mail waiting to be sent at its firstAttempt.
    std::variant<Stored, NumberTaken, StoreFault> Store(const NewOrder& order);

    // The orders whose mail waits and is due at `now`, oldest first.
    std::variant<std::vector<StoredOrder>, StoreFault> Due(Time now);
    std::optional<StoreFault> MarkSent(std::string_view number);
    // One more failed attempt: its error and when to try again.
    std::optional<StoreFault> MarkFailed(std::string_view number, std::string_view error,
                                         Time nextAttempt);

    // The orders received at or after `since`, oldest first.
    std::variant<std::vector<StoredOrder>, StoreFault> List(Time since);
    // The order of that number; nullopt inside when there is none.
    std::variant<std::optional<StoredOrder>, StoreFault> Get(std::string_view number);

    // Blanks the customer's fields and the client's address of every order
    // received before `olderThan`; the lines and totals stay. The old bytes
    // are overwritten in the file and its log too (secure_delete, then a
    // checkpoint). Returns how many orders were erased.
    std::variant<std::int64_t, StoreFault> EraseCustomers(Time olderThan);

  private:
    struct Impl;
    explicit OrderStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace framecalc::orders
