/*
 * Mails stored orders from one background thread and records each result in the database. Start
 * opens the store, then launches the thread, which loops in Run: Run decides when to erase or
 * send, Pass takes the due orders one by one, and OrderMailText builds each message. Callers touch
 * the thread only through the flags in State: Wake and Stop set one under the mutex and signal the
 * condition variable. The delay that Pass returns is how a failing server holds back the whole
 * queue, while a refusal of one order delays that order alone.
 */
#include "service/outbox.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "offer/offer_document.h"
#include "offer/offer_pdf.h"
#include "service/order_mail.h"

namespace framecalc::orders {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// With the default 10 s and 15 min, failures 1, 2 and 3 give 10, 20 and 40 s; the seventh gives
// 640 s, and the eighth doubles to 1280 s and is cut to 900 s. The loop stops doubling once the
// maximum is reached, so a long row of failures cannot overflow the delay.
std::chrono::milliseconds RetryDelay(const OutboxSettings& settings, int failures) {
    auto delay = settings.firstRetry;
    for (int i = 1; i < failures && delay < settings.maxRetry; ++i) {
        delay *= 2;
    }
    return std::min(delay, settings.maxRetry);
}

// Both alternatives are strings, so only the index tells them apart: 0 is the message, 1 the
// reason there is none. Callers must test index(), and each return must name its index.
std::variant<std::string, std::string> OrderMailText(const StoredOrder& order,
                                                     const std::string& mailFrom,
                                                     const std::string& mailbox) {
    auto read = offer::ReadOfferJson(order.offerJson);
    if (const auto* refused = std::get_if<offer::OfferRefusal>(&read)) {
        return std::variant<std::string, std::string>(std::in_place_index<1>, refused->Message);
    }
    auto& [offer, shop] = std::get<offer::OfferWithShop>(read);
    // Put back before the PDF and the HTML are made, since both are built from this offer.
    offer.Customer = order.customer;
    auto pdf = offer::OfferPdf(offer, shop);
    if (const auto* fault = std::get_if<offer::PdfFault>(&pdf)) {
        return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                      "the PDF: " + fault->Message);
    }
    const std::string html = offer::OfferHtml(offer, shop);
    OrderMail mail;
    mail.mailFrom = mailFrom;
    mail.mailbox = mailbox;
    mail.number = order.number;
    // When it was taken, not when it is sent: the same order mailed again
    // is the same message.
    mail.date = order.received;
    for (const offer::OfferLine& line : offer.Lines) {
        // The unit price is worked back from the line's total, and the amounts are passed on times
        // 100: a total of 3000 for 2 pieces gives 150000 for one and 300000 for the line.
        mail.lines.push_back({line.Answer.SummaryLine, line.Quantity,
                              offer::RoubleAmount(line.LineTotal / line.Quantity * 100),
                              offer::RoubleAmount(line.LineTotal * 100)});
    }
    mail.total = offer::RoubleAmount(offer.Total * 100);
    mail.weight = offer::KilogramAmount(offer.TotalWeightHundredths) + " кг";
    mail.vat = offer.VatText;
    mail.customer = offer.Customer;
    mail.pdf = std::get<std::string>(pdf);
    mail.html = html;
    auto message = OrderMessage(mail);
    if (const auto* refused = std::get_if<MailRefusal>(&message)) {
        return std::variant<std::string, std::string>(std::in_place_index<1>, refused->message);
    }
    return std::variant<std::string, std::string>(std::in_place_index<0>,
                                                  std::get<std::string>(std::move(message)));
}

// Everything the thread touches, shared with the Outbox: a thread left
// behind at the stop keeps it alive.
struct Outbox::State {
    State(OutboxSettings s, ShopInEffect shopInEffect, serve::LogWriter& logWriter, OrderStore db)
        : settings(std::move(s)),
          shop(std::move(shopInEffect)),
          log(logWriter),
          store(std::move(db)) {
        // Lets a stop reach into a send under way. The pointer leads into this very object, so a
        // State must stay at one address, as it does behind its shared_ptr.
        settings.smtp.cancel = &stopping;
    }

    OutboxSettings settings;
    ShopInEffect shop;
    serve::LogWriter& log;
    OrderStore store;
    // Atomic because Pass reads it between orders without holding the mutex.
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool woken = false;  // under mutex
    bool done = false;   // under mutex: Run has returned
    std::thread thread;
    std::mt19937_64 random{std::random_device{}()};

    void Run();
    // Sends what is due; the delay to wait out when the mail server failed.
    std::optional<std::chrono::milliseconds> Pass(bool all, int& failures);
    void Erase();
    std::chrono::milliseconds Jittered(std::chrono::milliseconds delay);
    void Log(const std::string& text) { log.Line("framecalc-quote: orders: " + text); }
};

std::chrono::milliseconds Outbox::State::Jittered(std::chrono::milliseconds delay) {
    // Applied after the cap, so a delay of 900 s comes out between 720 and 1080 s.
    std::uniform_real_distribution<double> factor(0.8, 1.2);
    return std::chrono::milliseconds{static_cast<std::chrono::milliseconds::rep>(
        static_cast<double>(delay.count()) * factor(random))};
}

void Outbox::State::Erase() {
    // keep_days follows a reload; the rest of [orders] is taken at the start.
    const std::shared_ptr<const ShopFile> inEffect = shop();
    const int keepDays = inEffect->Orders ? inEffect->Orders->KeepDays : settings.keepDays;
    const auto olderThan = std::chrono::floor<std::chrono::seconds>(
        std::chrono::system_clock::now() - std::chrono::days{keepDays});
    // A failure is only logged: Run sets the next erasure a day ahead either way.
    const auto erased = store.EraseCustomers(olderThan);
    if (const auto* fault = std::get_if<StoreFault>(&erased)) {
        Log("the customers of orders before " + IsoUtc(olderThan) +
            " could not be erased: " + fault->message);
    } else if (std::get<std::int64_t>(erased) > 0) {
        Log("erased the customers of " + std::to_string(std::get<std::int64_t>(erased)) +
            " orders received before " + IsoUtc(olderThan));
    }
}

// Returns nothing when the normal polling may go on, even if single orders were refused.
// `failures` counts the failures in a row across passes, so Run has to hand in the same variable
// each time.
std::optional<std::chrono::milliseconds> Outbox::State::Pass(bool all, int& failures) {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // After a start, every order that waits, whatever its delay.
    auto due = store.Due(all ? Time::max() : now);
    if (const auto* fault = std::get_if<StoreFault>(&due)) {
        Log("the waiting orders could not be read: " + fault->message);
        // An unreadable database backs off on the same counter as a failing mail server.
        ++failures;
        return Jittered(RetryDelay(settings, failures));
    }
    // Taken once, so that a reload during the pass does not change the mailbox between its orders.
    const std::shared_ptr<const ShopFile> inEffect = shop();
    for (const StoredOrder& order : std::get<std::vector<StoredOrder>>(due)) {
        if (stopping) {
            return std::nullopt;
        }
        const auto text = OrderMailText(order, settings.mailFrom, inEffect->OrderMailbox);
        std::string error;
        bool serverFailed = false;
        if (text.index() == 1) {
            error = "the mail could not be made: " + std::get<1>(text);
        } else {
            const auto sent = SendMail(settings.smtp, settings.mailFrom, inEffect->OrderMailbox,
                                       std::get<0>(text));
            if (const auto* failure = std::get_if<SendFailure>(&sent)) {
                error = failure->message;
                // A refusal of this message (5xx) is its own; anything else
                // (no connection, a timeout, "try later") every order's.
                serverFailed = failure->responseCode < 500;
            }
        }
        if (error.empty()) {
            // The server took a message, so the next server failure starts again from the shortest
            // delay.
            failures = 0;
            if (auto fault = store.MarkSent(order.number)) {
                // Sent, but it will be sent again: the documented duplicate.
                Log("order " + order.number + " mailed but not marked sent: " + fault->message);
            } else {
                Log("order " + order.number + " mailed to " + inEffect->OrderMailbox);
            }
            continue;
        }
        // A send cancelled by the stop comes back as a failure. Leaving before MarkFailed keeps it
        // from being noted as one.
        if (stopping) {
            Log("order " + order.number + " left for the next start: the service stops");
            return std::nullopt;
        }
        // A server failure counts in the run shared by all orders, a refusal in the order's own
        // attempts. An order with 2 attempts behind it that gets a 550 waits 40 s before jitter
        // and leaves `failures` alone; a second server failure in a row waits 20 s, whatever the
        // order's attempts.
        const int attempts = serverFailed ? ++failures : order.attempts + 1;
        const auto delay = Jittered(RetryDelay(settings, attempts));
        // Rounded down to whole seconds, as `now` is at the top of the pass, so the order's time
        // has come when Run has waited out the same delay.
        const auto next =
            std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() + delay);
        if (auto fault = store.MarkFailed(order.number, error, next)) {
            Log("order " + order.number + ": the failure could not be noted: " + fault->message);
        }
        Log("order " + order.number + " not mailed (attempt " + std::to_string(order.attempts + 1) +
            "), next in " + std::to_string(delay.count()) + " ms: " + error);
        if (serverFailed) {
            // The later ones would fail alike, and must not overtake it.
            return delay;
        }
    }
    return std::nullopt;
}

// The mutex is held except during Erase and Pass, so that Wake and Stop never wait for the
// database or the network.
void Outbox::State::Run() {
    auto eraseAt = Steady::now();
    auto passAt = Steady::now();
    auto waitUntil = Steady::now();  // no pass before: a failure is waited out
    bool first = true;
    int failures = 0;
    std::unique_lock lock(mutex);
    while (!stopping) {
        const auto now = Steady::now();
        if (now >= eraseAt) {
            lock.unlock();
            Erase();
            lock.lock();
            eraseAt = now + 24h;
        }
        if (now >= waitUntil && (now >= passAt || woken)) {
            // Cleared before the pass, not after it: a Wake that comes while Pass runs sets it
            // again and brings another pass for the order that Pass may not have seen.
            woken = false;
            lock.unlock();
            const auto delay = Pass(first, failures);
            lock.lock();
            first = false;
            const auto after = Steady::now();
            // After a failure with a delay of 20 s, both times lie 20 s ahead and a Wake cannot
            // shorten that. Otherwise a Wake is followed at once, and without one the next pass
            // comes after the poll interval.
            waitUntil = delay ? after + *delay : after;
            passAt = delay ? waitUntil : after + settings.poll;
            continue;
        }
        // Sleeps until the erasure or the next pass, whichever is first. A Wake during a failure's
        // delay does not end the sleep, but stays set.
        changed.wait_until(lock, std::min(eraseAt, std::max(passAt, waitUntil)),
                           [&] { return stopping || (woken && Steady::now() >= waitUntil); });
    }
}

std::variant<std::unique_ptr<Outbox>, StoreFault> Outbox::Start(OutboxSettings settings,
                                                                ShopInEffect shop,
                                                                serve::LogWriter& log) {
    // Opened on the caller's thread, so that a fault is returned before any thread exists.
    auto opened = OrderStore::Open(settings.database);
    if (auto* fault = std::get_if<StoreFault>(&opened)) {
        return std::move(*fault);
    }
    auto state = std::make_shared<State>(std::move(settings), std::move(shop), log,
                                         std::get<OrderStore>(std::move(opened)));
    // The thread holds its own reference to the State, which therefore outlives the Outbox if Stop
    // has to detach.
    state->thread = std::thread([state] {
        state->Run();
        {
            const std::lock_guard lock(state->mutex);
            state->done = true;
        }
        state->changed.notify_all();
    });
    return std::unique_ptr<Outbox>(new Outbox(std::move(state)));
}

Outbox::Outbox(std::shared_ptr<State> state) : state_(std::move(state)) {}

Outbox::~Outbox() {
    // Does nothing more if Stop was called before, as the thread is then no longer joinable.
    Stop(2s);
}

// Several calls before the next pass merge into one, which reads all that is due.
void Outbox::Wake() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->woken = true;
    }
    state_->changed.notify_all();
}

bool Outbox::Stop(std::chrono::milliseconds grace) {
    if (!state_->thread.joinable()) {
        return true;
    }
    {
        // Set under the mutex although it is atomic: otherwise it could fall between Run's check
        // and its sleep, and the signal would be missed.
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    // The thread says when it is done; a send stuck past the cancel (curl
    // closing a connection) is not waited for beyond the grace.
    const auto deadline = Steady::now() + grace;
    std::unique_lock lock(state_->mutex);
    // The same condition variable serves both directions, so the predicate has to tell the
    // thread's end from other signals.
    const bool ended = state_->changed.wait_until(lock, deadline, [&] { return state_->done; });
    lock.unlock();
    if (ended) {
        state_->thread.join();
        return true;
    }
    // A std::thread still joinable when the State is destroyed would terminate the process.
    state_->thread.detach();
    return false;
}

}  // namespace framecalc::orders
