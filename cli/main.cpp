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
#endif
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "protocol/jsonl.h"
#ifndef _WIN32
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
    const offer::Offer& offer = std::get<offer::Offer>(made);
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

// The places a settings file is looked for, for the help.
std::string ShopFilePlacesText() {
    std::string text;
    for (const std::string& place : ShopFilePlaces()) {
        text += (text.empty() ? "" : ", else ") + place;
    }
    return text + "; with none, the built-in settings";
}

void PrintSettings(Output& output, const ShopFile& shop) {
    std::string out;
    jsonl::AppendSettings(out, shop);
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
    CLI::Option* offerOpt = app.add_flag(
        "--offer", offering, "A customer's order on standard input: its commercial offer");
    app.add_option("--format", format, "The offer's document: json, html or pdf")
        ->check(CLI::IsMember({"json", "html", "pdf"}))
        ->needs(offerOpt)
        ->capture_default_str();
    app.add_flag("--settings", settings,
                 "Print the shop settings in effect as one JSON object: the contacts, every "
                 "rate, and where each came from");
    std::optional<std::string> shopPath;
    app.add_option("--shop", shopPath,
                   "The shop's settings file (default: " + ShopFilePlacesText() + ")")
        ->type_name("FILE");
    app.set_version_flag("--version", std::string("framecalc-quote ") + FRAMECALC_VERSION);
    app.add_option("--decimal-separator", separator,
                   "Decimal separator of the weight: one punctuation mark or symbol (default: "
                   "the locale's, or a full stop; for --serve a comma)");
#ifndef _WIN32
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
#ifndef _WIN32
    serving = serveOpt->count() > 0;
#endif
    const int modes = (jsonLines ? 1 : 0) + (offering ? 1 : 0) + (settings ? 1 : 0) +
                      (serving ? 1 : 0) + (app.get_subcommands().empty() ? 0 : 1);
    if (modes != 1) {
        std::fprintf(stderr,
                     "framecalc-quote: give exactly one of frame, pocket, torn, --jsonl, "
                     "--offer, --settings or --serve (see --help)\n");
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
        PrintSettings(output, shop);
        return kExitSuccess;
    }
    if (separator && !IsDecimalSeparator(*separator)) {
        std::fprintf(stderr, "framecalc-quote: --decimal-separator must be %s\n",
                     std::string(kDecimalSeparatorRule).c_str());
        return kExitCommandLineRefused;
    }
#ifndef _WIN32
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
