// The orders' outbox: a thread of the service that mails each order the
// database holds to the shop, oldest first, and marks it sent. While the
// mail server is down or refuses, the orders wait in the database and the
// outbox tries again after a growing delay; after a restart whatever waits
// is sent. Once a day (and at the start) it erases the customers of the
// orders older than the keeping time.
//
// Each order is mailed once when all goes well. A crash (or a stop that
// cannot wait) after the server took the message but before it was marked
// sent mails it again at the next start: at worst twice, with the same
// number and Message-ID, so that a mail program can tell.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "protocol/shop.h"
#include "service/log_writer.h"
#include "service/order_store.h"
#include "service/smtp_sender.h"

namespace framecalc::orders {

struct OutboxSettings {
    std::string database;  // the file the orders are kept in
    std::string mailFrom;  // the mail's From and the envelope's sender
    SmtpSettings smtp;
    // Then the customer's fields are erased; the shop in effect's
    // [orders] keep_days, where it has one, takes its place (a reload).
    int keepDays = 365;
    // After a failed attempt the next waits firstRetry, then twice as long
    // at each failure after it, at most maxRetry; a fifth either way at
    // random, so that instances that failed together do not retry together.
    std::chrono::milliseconds firstRetry{10'000};
    std::chrono::milliseconds maxRetry{15 * 60'000};
    // How often the database is looked at without a Wake (orders stored by
    // another process, an order whose own delay has passed).
    std::chrono::milliseconds poll{60'000};
};

// The shop in effect, for its order mailbox, the only recipient.
using ShopInEffect = std::function<std::shared_ptr<const ShopFile>()>;

// The delay before attempt `failures` + 1 after `failures` failures in a
// row (1 or more), before the jitter.
std::chrono::milliseconds RetryDelay(const OutboxSettings& settings, int failures);

// The order's e-mail as the outbox sends it to `mailbox`: made from the
// stored offer read back, its customer put back, with its PDF and HTML;
// or why it cannot be made.
std::variant<std::string, std::string> OrderMailText(const StoredOrder& order,
                                                     const std::string& mailFrom,
                                                     const std::string& mailbox);

class Outbox {
  public:
    // Opens its own connection to the database and starts the thread.
    static std::variant<std::unique_ptr<Outbox>, StoreFault> Start(OutboxSettings settings,
                                                                   ShopInEffect shop,
                                                                   serve::LogWriter& log);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // A new order is there: send it now, unless the outbox is waiting out
    // a failure (orders go in the order they came).
    void Wake();

    // Ends the thread: a send under way is cancelled (it is sent again at
    // the next start), and one that does not end within `grace` is left
    // behind. True when the thread ended; false when it was left running,
    // and with it this object and the log: the caller must then end the
    // process without destructors.
    bool Stop(std::chrono::milliseconds grace);

  private:
    struct State;
    explicit Outbox(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace framecalc::orders
