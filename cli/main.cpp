// framecalc-quote: the quote engine from the command line.
//
//   framecalc-quote frame|pocket|torn [options]   one quote, for a person
//   framecalc-quote --jsonl                       batch quoting, JSON Lines
//   framecalc-quote --offer [--format F]          a customer's order as a document
//   framecalc-quote --settings                    the shop settings as JSON
//   framecalc-quote --serve [ADDRESS:]PORT        the JSON Lines answers over HTTP
#include <CLI/CLI.hpp>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "protocol/jsonl.h"
#ifndef _WIN32
#include "service/order_store.h"
#include "service/serve.h"
#include "service/smtp_sender.h"
#endif
#include "cli/person_options.h"
#include "offer/offer.h"
#include "offer/offer_document.h"
#ifdef FRAMECALC_OFFER_PDF
#include "offer/offer_pdf.h"
#endif
#include "protocol/exit_status.h"
#include "protocol/request_schema.h"
#include "protocol/shop_file.h"
#include "protocol/version.h"
#include "quote/numeric.h"
#include "quote/quote.h"

namespace {

using namespace framecalc;

// Waits until `fd` is ready, for descriptors left in non-blocking mode by
// whoever started us.
#ifdef _WIN32
// The C runtime's descriptors on Windows are never non-blocking.
void AwaitReady(int, bool) {}
#else
void AwaitReady(int fd, bool forWriting) {
    pollfd ready{fd, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}
#endif

// Standard output, written with write(2) so that every failure is seen
// (stdio would report it late or not at all). The first failure is kept and
// ends all writing: answers after a lost one would be out of place anyway.
class Output {
  public:
    bool Write(std::string_view bytes) {
        while (error_ == 0 && !bytes.empty()) {
            const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (written > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(written));
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                AwaitReady(STDOUT_FILENO, true);
            } else {
                error_ = written < 0 ? errno : EIO;
            }
        }
        return error_ == 0;
    }

    // The exit status to give: `status`, unless writing failed, which is
    // then reported.
    int Finish(int status) const {
        if (error_ == 0) {
            return status;
        }
        std::fprintf(stderr, "framecalc-quote: cannot write standard output: %s\n",
                     std::strerror(error_));
        return kExitWriteFailed;
    }

  private:
    int error_ = 0;
};

// The signals the service takes, blocked from the first instruction: one
// sent just after the start then waits for the service to read it, rather
// than ending the process before it is ready. The other modes take them as
// ever once they know they do not serve.
class StartSignals {
  public:
    StartSignals() {
#ifndef _WIN32
        sigset_t taken;
        sigemptyset(&taken);
        for (const int signal : serve::kSignals) {
            sigaddset(&taken, signal);
        }
        pthread_sigmask(SIG_BLOCK, &taken, &before_);
#endif
    }
    StartSignals(const StartSignals&) = delete;
    StartSignals& operator=(const StartSignals&) = delete;

    // The mask as it was before: a signal that came meanwhile now acts.
    void Release() {
#ifndef _WIN32
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
#endif
    }

  private:
#ifndef _WIN32
    sigset_t before_{};
#endif
};

// The user's decimal separator, read from the environment's locale.
std::string LocaleDecimalSeparator() {
    std::string point = ".";
    if (std::setlocale(LC_NUMERIC, "") != nullptr) {
        point = std::localeconv()->decimal_point;
    }
    std::setlocale(LC_NUMERIC, "C");
    return DecimalSeparatorFromLocale(point);
}

template <class E, std::size_t N>
std::map<std::string, E> NameMap(const std::array<NamedValue<E>, N>& names) {
    std::map<std::string, E> map;
    for (const auto& named : names) {
        map.emplace(std::string(named.name), named.value);
    }
    return map;
}

// The subcommand of one tab: an option for each field of its schema, with
// the request's defaults shown in the help. A flag whose default follows
// from the other fields takes a value (true or false) so that leaving it
// out can be told apart; the others are switches with a --no- form.
template <class Schema>
class TabCommand {
  public:
    TabCommand(CLI::App& app, const Schema& schema)
        : schema_(schema),
          command_(app.add_subcommand(std::string(schema.tab), std::string(schema.about))) {
        ForEachField(schema_, [&](const auto& field) {
            using Field = std::decay_t<decltype(field)>;
            const PersonOption& option = field.person;
            const std::string name = "--" + std::string(option.option);
            const std::string about(option.about);
            if constexpr (kIsTextField<Field>) {
                command_->add_option(name, request_.*field.member, about)->capture_default_str();
            } else if constexpr (kIsNamedField<Field>) {
                command_->add_option(name, request_.*field.member, about)
                    ->transform(CLI::CheckedTransformer(NameMap(*field.names), CLI::ignore_case))
                    ->default_str(std::string(NameOf(field, request_.*field.member)));
            } else if (field.defaultRule != nullptr) {
                command_->add_option(name, ruled_[field.key], about);
            } else {
                command_->add_flag(name + ",!--no-" + std::string(option.option),
                                   request_.*field.member, about);
            }
        });
    }
    TabCommand(const TabCommand&) = delete;
    TabCommand& operator=(const TabCommand&) = delete;

    bool Parsed() const { return command_->parsed(); }

    // The request as given, the default rules applied to what was not.
    typename Schema::Request Request() const {
        typename Schema::Request request = request_;
        const auto given = [&](std::string_view key) {
            const auto it = ruled_.find(key);
            return it != ruled_.end() && it->second.has_value();
        };
        ForEachField(schema_, [&](const auto& field) {
            if constexpr (kIsFlagField<std::decay_t<decltype(field)>>) {
                if (given(field.key)) {
                    request.*field.member = *ruled_.at(field.key);
                }
            }
        });
        ApplyDefaultRules(schema_, request, given);
        return request;
    }

  private:
    const Schema& schema_;
    typename Schema::Request request_;  // the options write into it
    std::map<std::string_view, std::optional<bool>> ruled_;
    CLI::App* command_;
};

// Reads standard input in large blocks and answers each non-empty line with
// exactly one output line, in order. The answers go out whenever the input
// read so far is used up, before a read that may wait: a caller that sends
// one request at a time gets each answer at once, and a batch still writes
// in large blocks.
int RunJsonLines(const QuoteContext& context, Output& output) {
    constexpr std::size_t kBlock = 1 << 20;
    std::string buffer(kBlock, '\0');
    std::string out;
    out.reserve(kBlock + 4096);
    bool anyMalformed = false;
    jsonl::LineSplitter lines;
    jsonl::LineAnswerer answerer;

    const auto answer = [&](const jsonl::Line& line) {
        anyMalformed = answerer.Answer(out, line, context) || anyMalformed;
    };
    const auto flush = [&] {
        const bool written = output.Write(out);
        out.clear();
        return written;
    };

    int readError = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                AwaitReady(STDIN_FILENO, false);
                continue;
            }
            readError = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        lines.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        while (const auto line = lines.Next()) {
            answer(*line);
            if (out.size() >= kBlock && !flush()) {
                return kExitWriteFailed;
            }
        }
        if (!out.empty() && !flush()) {
            return kExitWriteFailed;
        }
    }
    if (const auto line = lines.Finish()) {
        answer(*line);
    }
    if (!flush()) {
        return kExitWriteFailed;
    }
    if (readError != 0) {
        std::fprintf(stderr, "framecalc-quote: error reading standard input: %s\n",
                     std::strerror(readError));
        return kExitChecksFailed;
    }
    return anyMalformed ? kExitChecksFailed : kExitSuccess;
}

// An offer request is a basket of at most kMaxOfferLines lines, each a
// request of a few hundred bytes at most that a person typed; this leaves
// room for every field at its longest and still bounds what is held.
constexpr std::size_t kMaxOfferRequestBytes = std::size_t{16} << 20;

// The day offers are made on: FRAMECALC_TODAY=YYYY-MM-DD where it is set
// (for tests, which need a fixed clock), else the local day, asked anew for
// each offer (a service runs past midnight).
class OfferDays {
  public:
    // Why FRAMECALC_TODAY names no day, or nothing.
    std::optional<std::string> Read() {
        const char* fixed = std::getenv("FRAMECALC_TODAY");
        if (fixed == nullptr) {
            return std::nullopt;
        }
        fixed_ = offer::ParseIsoDate(fixed);
        if (!fixed_) {
            return std::string("FRAMECALC_TODAY must be a day of the calendar as YYYY-MM-DD");
        }
        return std::nullopt;
    }

    offer::OfferMoment Now() const { return offer::MomentNow(fixed_); }

  private:
    std::optional<offer::CivilDate> fixed_;
};

// Reads the offer request on standard input, makes the offer and writes
// its document: 0, or 1 with the reason on standard error for a refused
// offer or an input that cannot be read.
// The offer's document in `format` on standard output.
int WriteOfferDocument(const offer::Offer& offer, const ShopFile& shop, std::string_view format,
                       Output& output) {
    std::string out;
    if (format == "html") {
        out = offer::OfferHtml(offer, shop);
    } else if (format == "pdf") {
#ifdef FRAMECALC_OFFER_PDF
        auto pdf = offer::OfferPdf(offer, shop);
        if (const auto* fault = std::get_if<offer::PdfFault>(&pdf)) {
            std::fprintf(stderr, "framecalc-quote: cannot make the PDF: %s\n",
                         fault->Message.c_str());
            return kExitWriteFailed;
        }
        out = std::get<std::string>(std::move(pdf));
#endif
    } else {
        offer::AppendOfferJson(out, offer, shop);
        out += '\n';
    }
    output.Write(out);
    return kExitSuccess;
}

int RunOffer(const ShopFile& shop, std::string_view separator, std::string_view format,
             const OfferDays& days, Output& output) {
    std::string request;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            AwaitReady(STDIN_FILENO, false);
            continue;
        }
        if (got < 0) {
            std::fprintf(stderr, "framecalc-quote: error reading standard input: %s\n",
                         std::strerror(errno));
            return kExitChecksFailed;
        }
        if (got == 0) {
            break;
        }
        if (request.size() + static_cast<std::size_t>(got) > kMaxOfferRequestBytes) {
            std::fprintf(stderr,
                         "framecalc-quote: the offer request is longer than %s bytes (16 MiB)\n",
                         std::to_string(kMaxOfferRequestBytes).c_str());
            return kExitChecksFailed;
        }
        request.append(buffer, static_cast<std::size_t>(got));
    }
    auto read = offer::ReadOfferRequest(request);
    request = {};
    std::variant<offer::Offer, offer::OfferRefusal> made =
        std::holds_alternative<offer::OfferRefusal>(read)
            ? std::get<offer::OfferRefusal>(std::move(read))
            : offer::MakeOffer(std::get<offer::OfferRequest>(read), shop, separator, days.Now());
    if (const auto* refused = std::get_if<offer::OfferRefusal>(&made)) {
        std::fprintf(stderr, "framecalc-quote: %s\n", refused->Message.c_str());
        return kExitChecksFailed;
    }
    return WriteOfferDocument(std::get<offer::Offer>(made), shop, format, output);
}

#ifndef _WIN32
// A fault of the orders' database, told; the exit status it ends with.
int OrdersFault(const ShopFile& shop, const orders::StoreFault& fault) {
    std::fprintf(stderr, "framecalc-quote: the orders' database %s: %s\n",
                 shop.Orders->Database.c_str(), fault.message.c_str());
    return kExitShopFileRefused;
}

// The orders' database that the settings name, opened to read only, while
// the service goes on writing it. Nullopt, and the exit status in `status`,
// when there is none to open.
std::optional<orders::OrderStore> OpenOrders(const ShopFile& shop, int& status) {
    if (!shop.Orders) {
        std::fprintf(stderr,
                     "framecalc-quote: the shop settings (%s) have no [orders] table: this shop "
                     "takes no orders\n",
                     shop.Path.empty() ? "built in" : shop.Path.c_str());
        status = kExitCommandLineRefused;
        return std::nullopt;
    }
    auto opened = orders::OrderStore::OpenReadOnly(shop.Orders->Database);
    if (const auto* fault = std::get_if<orders::StoreFault>(&opened)) {
        status = OrdersFault(shop, *fault);
        return std::nullopt;
    }
    return std::get<orders::OrderStore>(std::move(opened));
}

// A customer's text as a terminal may show it: the controls that could move
// its cursor or change its title (C0, DEL, C1) become spaces.
std::string Printable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            out += ' ';
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            out += ' ';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// As wide as a terminal shows it: one column a code point.
std::size_t Width(std::string_view text) {
    std::size_t width = 0;
    for (const char c : text) {
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return width;
}

// "04.01.2027 21:52", the local time, as the documents write a day.
std::string LocalTime(orders::Time time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
    return text;
}

// The outbox's settings from the [orders] table and the mail server as
// OpenOrders read it (its password once); or why the service must not start.
// FRAMECALC_ORDERS_RETRY_MS=N (for tests only) makes the first delay after a
// failed send N ms and the longest 8 N, so that a test need not wait minutes.
std::variant<orders::OutboxSettings, std::string> OutboxSettings(const OrdersTerms& terms,
                                                                 orders::SmtpSettings smtp) {
    orders::OutboxSettings settings;
    settings.database = terms.Database;
    settings.mailFrom = terms.MailFrom;
    settings.keepDays = terms.KeepDays;
    settings.smtp = std::move(smtp);
    if (const char* retry = std::getenv("FRAMECALC_ORDERS_RETRY_MS")) {
        const long ms = std::strtol(retry, nullptr, 10);
        if (ms < 1 || ms > 3'600'000) {
            return std::string("FRAMECALC_ORDERS_RETRY_MS must be milliseconds, 1 to 3600000");
        }
        settings.firstRetry = std::chrono::milliseconds{ms};
        settings.maxRetry = 8 * settings.firstRetry;
    }
    return settings;
}

// framecalc-quote --orders [--since DAY]: one row an order, oldest first.
int ListOrders(const ShopFile& shop, const std::optional<std::string>& since, Output& output) {
    orders::Time from{};
    if (since) {
        const auto day = offer::ParseIsoDate(*since);
        if (!day) {
            std::fprintf(stderr, "framecalc-quote: --since takes a day as YYYY-MM-DD, not %s\n",
                         since->c_str());
            return kExitCommandLineRefused;
        }
        // From the day's start in the shop's local time, as LocalTime shows it.
        std::tm local{};
        local.tm_year = day->Year - 1900;
        local.tm_mon = static_cast<int>(day->Month) - 1;
        local.tm_mday = static_cast<int>(day->Day);
        local.tm_isdst = -1;
        from = std::chrono::floor<std::chrono::seconds>(
            std::chrono::system_clock::from_time_t(std::mktime(&local)));
    }
    int status = kExitSuccess;
    auto store = OpenOrders(shop, status);
    if (!store) {
        return status;
    }
    auto listed = store->List(from);
    if (const auto* fault = std::get_if<orders::StoreFault>(&listed)) {
        return OrdersFault(shop, *fault);
    }
    using Row = std::array<std::string, 6>;
    std::vector<Row> rows{{"Номер", "Получен", "Сумма", "Письмо", "Покупатель", "Контакт"}};
    for (const orders::StoredOrder& order : std::get<std::vector<orders::StoredOrder>>(listed)) {
        std::string name = order.customer.Name;
        if (!order.customer.Organisation.empty()) {
            name += " (" + order.customer.Organisation + ")";
        }
        std::string contact = order.customer.Phone;
        if (!order.customer.Email.empty()) {
            contact += (contact.empty() ? "" : ", ") + order.customer.Email;
        }
        if (order.customerErased) {
            name = "данные стёрты";
            contact.clear();
        }
        rows.push_back({order.number, LocalTime(order.received),
                        offer::RoubleAmount(order.total * 100),
                        order.mail == orders::MailState::Sent ? "отправлен" : "ждёт отправки",
                        Printable(name), Printable(contact)});
    }
    Row::size_type columns = std::tuple_size_v<Row>;
    std::array<std::size_t, std::tuple_size_v<Row>> widths{};
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < columns; ++i) {
            widths[i] = std::max(widths[i], Width(row[i]));
        }
    }
    std::string out;
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < columns; ++i) {
            const std::string pad(widths[i] - Width(row[i]), ' ');
            // Amounts to the right, so that their digits stand under each other.
            line += i == 2 ? pad + row[i] : row[i] + (i + 1 < columns ? pad : "");
            line += i + 1 < columns ? "  " : "";
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + '\n';
    }
    output.Write(out);
    return kExitSuccess;
}

// framecalc-quote --order NUMBER: the order's offer, its customer put back,
// as the shop's mail carried it.
int PrintOrder(const ShopFile& shop, const std::string& number, std::string_view format,
               Output& output) {
    int status = kExitSuccess;
    auto store = OpenOrders(shop, status);
    if (!store) {
        return status;
    }
    auto got = store->Get(number);
    if (const auto* fault = std::get_if<orders::StoreFault>(&got)) {
        return OrdersFault(shop, *fault);
    }
    const auto& order = std::get<std::optional<orders::StoredOrder>>(got);
    if (!order) {
        std::fprintf(stderr, "framecalc-quote: there is no order %s in %s\n",
                     Printable(number).c_str(), shop.Orders->Database.c_str());
        return kExitChecksFailed;
    }
    auto read = offer::ReadOfferJson(order->offerJson);
    if (const auto* refused = std::get_if<offer::OfferRefusal>(&read)) {
        std::fprintf(stderr, "framecalc-quote: order %s: %s\n", number.c_str(),
                     refused->Message.c_str());
        return kExitChecksFailed;
    }
    auto& [stored, storedShop] = std::get<offer::OfferWithShop>(read);
    stored.Customer = order->customer;
    return WriteOfferDocument(stored, storedShop, format, output);
}
#endif

// The places a settings file is looked for, for the help.
std::string ShopFilePlacesText() {
    std::string text;
    for (const std::string& place : ShopFilePlaces()) {
        text += (text.empty() ? "" : ", else ") + place;
    }
    return text + "; with none, the built-in settings";
}

void PrintSettings(Output& output, const ShopFile& shop, jsonl::SettingsFile view) {
    std::string out;
    jsonl::AppendSettings(out, shop, view);
    output.Write(out);
}

// The five results as the window shows them; CR LF becomes the terminal's
// line break. Returns the exit status: 0 for a quote, 1 for failed checks.
int PrintForPerson(const QuoteOutcome& outcome, Output& output) {
    if (const auto* message = std::get_if<ValidationMessage>(&outcome)) {
        std::string text = message->Text;
        for (char& c : text) {
            if (c == '\r') {
                c = '\n';
            }
        }
        output.Write(text);
        return kExitChecksFailed;
    }
    const auto& r = std::get<QuoteResult>(outcome);
    std::string description;
    for (std::size_t i = 0; i < r.DescriptionText.size(); ++i) {
        if (r.DescriptionText.compare(i, 2, "\r\n") == 0) {
            description += '\n';
            ++i;
        } else {
            description += r.DescriptionText[i];
        }
    }
    output.Write("вес (кг):   " + r.WeightText + "\nцена (руб): " + r.UnitPriceText +
                 "\nцена (опт): " + r.BatchPriceText + "\nзаказ:      " + r.SummaryLine +
                 "\n\nОписание:\n" + description + "\n");
    return kExitSuccess;
}

#ifndef _WIN32
// What the service takes of [orders] at its start: the database, opened,
// and the mail server with its password, read once.
struct OrdersAtStart {
    std::shared_ptr<orders::OrderStore> store;
    orders::SmtpSettings smtp;
};

// Nothing is served when orders could not be kept or mailed: the reason,
// naming the file, is returned.
std::variant<OrdersAtStart, std::string> OpenOrders(const OrdersTerms& terms) {
    OrdersAtStart opened;
    opened.smtp.url = terms.SmtpUrl;
    opened.smtp.user = terms.SmtpUser;
    if (!terms.SmtpPasswordFile.empty()) {
        // The password stays in memory (libcurl keeps its own copy too) for
        // as long as the service runs: a process that holds it writes no core
        // dump and cannot be read by a debugger of its user.
        if (prctl(PR_SET_DUMPABLE, 0) != 0) {
            return std::string(
                       "orders: cannot keep the mail server's password out of core dumps: ") +
                   std::strerror(errno);
        }
        auto password = orders::ReadPasswordFile(terms.SmtpPasswordFile);
        if (auto* fault = std::get_if<orders::PasswordFileFault>(&password)) {
            return "orders: " + fault->message;
        }
        opened.smtp.password = std::get<std::string>(std::move(password));
    }
    auto store = orders::OrderStore::Open(terms.Database);
    if (auto* fault = std::get_if<orders::StoreFault>(&store)) {
        return "orders: the database " + terms.Database + " cannot be opened: " + fault->message;
    }
    opened.store =
        std::make_shared<orders::OrderStore>(std::get<orders::OrderStore>(std::move(store)));
    return opened;
}
#endif

int Run(int argc, char** argv, Output& output, StartSignals& signals) {
    CLI::App app{
        "framecalc-quote: quotes frames, acrylic pockets and flip-display systems.\n\n"
        "One quote: framecalc-quote frame|pocket|torn [options]; options left out take the\n"
        "calculator window's defaults. Exit status 0 for a quote, 1 when the checks fail\n"
        "(the messages are printed), 2 for a usage error.\n\n"
        "Batch: framecalc-quote --jsonl reads one JSON object per line on standard input\n"
        "({\"tab\":\"frame\"|\"pocket\"|\"torn\", request fields...}) and writes one line per\n"
        "non-empty input line: the five result texts, {\"ValidationMessage\":...} or\n"
        "{\"error\":...}. Exit status 1 when any line was malformed. A line longer than\n"
        "1 MiB (1048576 bytes) gets an error line; a UTF-8 byte-order mark at the start of\n"
        "the input is skipped. Each answer is written as soon as the input sent so far is\n"
        "answered, so one process can serve requests sent one at a time.\n\n"
        "Offer: framecalc-quote --offer reads a customer's order on standard input,\n"
        "{\"Lines\":[request objects as --jsonl takes them], \"Customer\":{\"Name\",\n"
        "\"Organisation\", \"Phone\", \"Email\", \"Comment\"}} (at most 1000 lines, 16 MiB),\n"
        "and writes the commercial offer: JSON, or with --format html or pdf the printable\n"
        "document. A refused order (a line the checks refuse, an empty one) gives exit\n"
        "status 1 with the reason on standard error. The offer is dated today, or\n"
        "FRAMECALC_TODAY=YYYY-MM-DD where set (for tests).\n\n"
        "Service (not on Windows): framecalc-quote --serve [ADDRESS:]PORT answers over\n"
        "HTTP on ADDRESS (default 127.0.0.1; [IPv6] in brackets): POST /quote with one\n"
        "request object gives its answer line (status 200, or 400 for a malformed\n"
        "request), POST /quotes with JSON Lines (at most 1000 lines) one answer line per\n"
        "non-empty line, POST /offer an order's offer (JSON; the HTML or PDF document\n"
        "for Accept: text/html or application/pdf; 422 for a refused order), GET\n"
        "/settings the shop settings, GET /health {\"status\":\"ok\"}.\n"
        "The decimal separator is ?decimal-separator=X, else --decimal-separator, else a\n"
        "comma.\n"
        "SIGTERM or SIGINT stops it after the requests under way, with exit status 0;\n"
        "exit status 1 when it cannot listen on the address. SIGHUP reads the shop's\n"
        "settings file again: the requests that follow take it, or, when it is refused, the\n"
        "reason goes to standard error and the settings in effect stay.\n\n"
        "Orders (not on Windows): framecalc-quote --orders [--since YYYY-MM-DD] lists the\n"
        "orders of the settings' [orders] database; --order NUMBER [--format json|html|pdf]\n"
        "prints one's offer with its customer. Both only read, while the service runs; a\n"
        "number not there gives exit status 1, settings without [orders] 2.\n\n"
        "In every mode, exit status 3 when the output could not be written (a full disk,\n"
        "a closed standard output, a reader that went away), and 4 when the shop's settings\n"
        "file cannot be read or is refused; the reason goes to standard error.",
        "framecalc-quote"};
    app.fallthrough();
    app.require_subcommand(0, 1);

    bool jsonLines = false;
    bool settings = false;
    std::optional<std::string> separator;
    app.add_flag("--jsonl", jsonLines, "Batch quoting: JSON Lines on standard input");
    bool offering = false;
    std::string format = "json";
    app.add_flag("--offer", offering, "A customer's order on standard input: its commercial offer");
    CLI::Option* formatOpt =
        app.add_option("--format", format, "The offer's document: json, html or pdf")
            ->check(CLI::IsMember({"json", "html", "pdf"}))
            ->capture_default_str();
    CLI::Option* settingsOpt =
        app.add_flag("--settings", settings,
                     "Print the shop settings in effect as one JSON object: the contacts, every "
                     "rate, and where each came from");
    // A page's settings.json is served to every visitor: the settings as
    // GET /settings gives them, without the file's place or [orders]' own.
    bool forPage = false;
    app.add_flag("--page", forPage,
                 "With --settings: as a web page takes them (its settings.json), without the "
                 "settings file's place and the terms of [orders] but its address")
        ->needs(settingsOpt);
    std::optional<std::string> shopPath;
    app.add_option("--shop", shopPath,
                   "The shop's settings file (default: " + ShopFilePlacesText() + ")")
        ->type_name("FILE");
    app.set_version_flag("--version", std::string("framecalc-quote ") + FRAMECALC_VERSION);
    app.add_option("--decimal-separator", separator,
                   "Decimal separator of the weight: one punctuation mark or symbol (default: "
                   "the locale's, or a full stop; for --serve a comma)");
#ifndef _WIN32
    bool listing = false;
    std::optional<std::string> since;
    std::optional<std::string> orderNumber;
    CLI::Option* ordersOpt = app.add_flag(
        "--orders", listing,
        "The orders of the settings' [orders] database: number, time, total, mail, customer");
    app.add_option("--since", since, "Only the orders received on or after this local day")
        ->type_name("YYYY-MM-DD")
        ->needs(ordersOpt);
    CLI::Option* orderOpt =
        app.add_option("--order", orderNumber, "One order's offer, its customer put back")
            ->type_name("NUMBER");
    std::string listen;
    serve::ServiceOptions service;
    unsigned readTimeout = 10;
    unsigned idleTimeout = 30;
    std::optional<std::string> webDir;
    CLI::Option* serveOpt =
        app.add_option("--serve", listen, "Answer over HTTP on [ADDRESS:]PORT (port 0: any free)")
            ->type_name("[ADDRESS:]PORT");
    const auto serviceOption = [&](CLI::Option* option) {
        option->needs(serveOpt)->capture_default_str()->group("Service (--serve)");
        serveOpt->group(option->get_group());
    };
    serviceOption(app.add_flag("--log", service.log, "One line per request on standard error"));
    serviceOption(app.add_option("--threads", service.threads, "Worker threads (0: one per core)")
                      ->check(CLI::Range(0u, 256u)));
    serviceOption(app.add_option("--max-connections", service.maxConnections,
                                 "Connections served at once; beyond, the longest idle "
                                 "makes room, or they wait their turn")
                      ->check(CLI::Range(std::size_t{1}, std::size_t{100000})));
    serviceOption(app.add_option("--max-body", service.maxBodyBytes,
                                 "Longest request body in bytes (413 beyond)")
                      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 30)));
    serviceOption(app.add_option("--read-timeout", readTimeout,
                                 "Seconds for a whole request to arrive, for a new "
                                 "connection's first to begin, and for an answer to be taken")
                      ->check(CLI::Range(1u, 3600u)));
    serviceOption(app.add_option("--idle-timeout", idleTimeout,
                                 "Seconds a kept-alive connection may wait for its next request")
                      ->check(CLI::Range(1u, 3600u)));
    serviceOption(app.add_option("--web", webDir,
                                 "Serve the price widget's files from DIR at /, with a "
                                 "settings.json made from the shop's settings in effect")
                      ->type_name("DIR"));
#endif

    // One subcommand per tab, in the order of the tabs.
    const auto tabs = std::apply(
        [&](const auto&... schema) {
            return std::tuple{
                std::make_unique<TabCommand<std::decay_t<decltype(schema)>>>(app, schema)...};
        },
        kRequestSchemas);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = app.exit(e, out, err);
        output.Write(out.str());
        std::fputs(err.str().c_str(), stderr);
        return status == 0 ? kExitSuccess : kExitCommandLineRefused;
    }

    bool serving = false;
    bool ordering = false;
#ifndef _WIN32
    serving = serveOpt->count() > 0;
    ordering = orderOpt->count() > 0;
#endif
    if (formatOpt->count() > 0 && !offering && !ordering) {
        std::fprintf(stderr,
                     "--format requires --offer or --order\nRun with --help for more "
                     "information.\n");
        return kExitCommandLineRefused;
    }
    const int modes = (jsonLines ? 1 : 0) + (offering ? 1 : 0) + (settings ? 1 : 0) +
                      (serving ? 1 : 0) + (app.get_subcommands().empty() ? 0 : 1) +
#ifndef _WIN32
                      (listing ? 1 : 0) +
#endif
                      (ordering ? 1 : 0);
    if (modes != 1) {
        std::fprintf(stderr,
                     "framecalc-quote: give exactly one of frame, pocket, torn, --jsonl, "
                     "--offer, --settings, --serve, --orders or --order (see --help)\n");
        return kExitCommandLineRefused;
    }
#ifndef FRAMECALC_OFFER_PDF
    if (format == "pdf") {
        std::fprintf(stderr, "framecalc-quote: this build makes no PDF\n");
        return kExitCommandLineRefused;
    }
#endif
    OfferDays days;
    if (offering || serving) {
        if (const auto refused = days.Read()) {
            std::fprintf(stderr, "framecalc-quote: %s\n", refused->c_str());
            return kExitCommandLineRefused;
        }
    }
    if (!serving) {
        signals.Release();
    }
    // A quote never comes from a half-read list: a bad file stops every mode.
    auto loaded = LoadShop(shopPath ? &*shopPath : nullptr);
    if (const auto* fault = std::get_if<ShopFileFault>(&loaded)) {
        std::fprintf(stderr, "framecalc-quote: shop settings: %s\n", fault->Text().c_str());
        return kExitShopFileRefused;
    }
    const ShopFile& shop = std::get<ShopFile>(loaded);
    if (settings) {
        PrintSettings(output, shop,
                      forPage ? jsonl::SettingsFile::LeftOut : jsonl::SettingsFile::Named);
        return kExitSuccess;
    }
    if (separator && !IsDecimalSeparator(*separator)) {
        std::fprintf(stderr, "framecalc-quote: --decimal-separator must be %s\n",
                     std::string(kDecimalSeparatorRule).c_str());
        return kExitCommandLineRefused;
    }
#ifndef _WIN32
    if (listing) {
        return ListOrders(shop, since, output);
    }
    if (ordering) {
        return PrintOrder(shop, *orderNumber, format, output);
    }
    if (serving) {
        const auto address = serve::ParseListenAddress(listen);
        if (!address) {
            std::fprintf(stderr,
                         "framecalc-quote: --serve takes [ADDRESS:]PORT with a numeric address, "
                         "an IPv6 one in brackets\n");
            return kExitCommandLineRefused;
        }
        service.address = address->address;
        service.port = address->port;
        // Never the server's locale, which a service manager may set or not.
        service.decimalSeparator = separator.value_or(",");
        service.shop = std::make_shared<const ShopFile>(shop);
        // SIGHUP reads the settings again from where they were found at the
        // start; a file gone meanwhile keeps the settings in effect.
        service.reloadShop = [shopPath](const ShopFile& inEffect, const ShopFileStamp* settled) {
            return LookAtShopFile(shopPath ? &*shopPath : nullptr, inEffect, settled);
        };
        service.offerMoment = [days] { return days.Now(); };
        service.readTimeout = std::chrono::seconds(readTimeout);
        service.idleTimeout = std::chrono::seconds(idleTimeout);
        if (webDir) {
            auto opened = serve::StaticFiles::Open(*webDir);
            if (const auto* refused = std::get_if<std::string>(&opened)) {
                std::fprintf(stderr, "framecalc-quote: --web: %s\n", refused->c_str());
                return kExitCommandLineRefused;
            }
            service.web = std::get<std::shared_ptr<const serve::StaticFiles>>(std::move(opened));
        }
        if (shop.Orders) {
            auto opened = OpenOrders(*shop.Orders);
            if (const auto* refused = std::get_if<std::string>(&opened)) {
                std::fprintf(stderr, "framecalc-quote: %s\n", refused->c_str());
                return kExitShopFileRefused;
            }
            service.orders = std::get<OrdersAtStart>(opened).store;
            auto outbox = OutboxSettings(*shop.Orders, std::get<OrdersAtStart>(opened).smtp);
            if (const auto* refused = std::get_if<std::string>(&outbox)) {
                std::fprintf(stderr, "framecalc-quote: %s\n", refused->c_str());
                return kExitShopFileRefused;
            }
            service.outbox = std::get<orders::OutboxSettings>(std::move(outbox));
        }
        return serve::Serve(service);
    }
#endif
    const std::string decimalSeparator = separator ? *separator : LocaleDecimalSeparator();
    const QuoteContext context{decimalSeparator, shop.Shop()};
    if (jsonLines) {
        return RunJsonLines(context, output);
    }
    if (offering) {
        return RunOffer(shop, decimalSeparator, format, days, output);
    }
    std::optional<QuoteRequest> request;
    std::apply(
        [&](const auto&... tab) {
            ((tab->Parsed() ? static_cast<void>(request = tab->Request()) : void()), ...);
        },
        tabs);
    return PrintForPerson(Calc(*request, context), output);
}

}  // namespace

int main(int argc, char** argv) {
    StartSignals signals;
#ifdef SIGPIPE
    // A reader that went away is a failed write like any other, reported
    // with its own exit status, not a silent death by signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef _WIN32
    // The same bytes as elsewhere: no CR LF translation either way.
    _setmode(STDIN_FILENO, _O_BINARY);
    _setmode(STDOUT_FILENO, _O_BINARY);
#endif
    Output output;
    const int status = Run(argc, argv, output, signals);
    return output.Finish(status);
}
