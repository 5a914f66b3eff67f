// framecalc-quote --serve: the JSON Lines answers over HTTP, for a web site.
#pragma once

#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "offer/offer.h"
#include "protocol/shop.h"
#include "protocol/shop_file.h"
#include "service/order_store.h"
#include "service/outbox.h"
#include "service/static_files.h"

namespace framecalc::serve {

struct ServiceOptions {
    std::string address = "127.0.0.1";  // loopback unless asked otherwise
    unsigned short port = 0;            // 0: any free port, printed at the start
    // For requests that name none; never taken from the server's locale.
    std::string decimalSeparator = ",";
    // The shop whose contacts and prices the answers carry and GET
    // /settings gives, until a reload replaces it.
    std::shared_ptr<const ShopFile> shop;
    // Looks at the shop's settings file again, on SIGHUP, given the
    // settings in effect and the stamp of the last look, if any (reading it
    // where it is still the same): what it read takes the place of `shop`
    // for the requests that follow, once the file has stayed the same for a
    // moment; a fault is logged and the settings in effect stay. None:
    // SIGHUP is left as it is.
    std::function<ShopFileLook(const ShopFile& inEffect, const ShopFileStamp* settled)> reloadShop;
    // The day and random value of an offer made now (POST /offer); none:
    // the local day.
    std::function<offer::OfferMoment()> offerMoment;
    // --web DIR: the widget's folder, served at "/" with its settings.json
    // made from `shop`; none: no page is served.
    std::shared_ptr<const StaticFiles> web;
    // Where POST /orders stores the orders (none: it is an unknown path),
    // and what it calls after each one stored (the outbox's wake-up).
    std::shared_ptr<orders::OrderStore> orders;
    std::function<void()> orderTaken;
    // The orders' outbox, started once the service listens and stopped
    // after the requests under way; none: no orders are mailed.
    std::optional<orders::OutboxSettings> outbox;
    bool log = false;      // one line per request on standard error
    unsigned threads = 0;  // 0: one per core
    std::size_t maxConnections = 256;
    std::size_t maxBodyBytes = std::size_t{1} << 20;
    std::chrono::seconds readTimeout{10};  // for a whole request, and for writing its answer
    std::chrono::seconds idleTimeout{30};  // between requests on a kept-alive connection
};

// The header of a request may be at most this long.
inline constexpr std::size_t kMaxHeaderBytes = 8 * 1024;

// "PORT", "ADDRESS:PORT" or "[IPv6]:PORT" with a numeric address.
struct ListenAddress {
    std::string address;
    unsigned short port = 0;
};
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

// The signals Serve takes: SIGHUP reloads, SIGINT and SIGTERM stop. It
// reads them while they are blocked; a program that serves blocks them at
// its very start, so that one sent before the service is ready waits for it.
inline constexpr std::array<int, 3> kSignals = {SIGHUP, SIGINT, SIGTERM};

// Serves until SIGTERM or SIGINT, then lets the requests already begun
// finish; SIGHUP reloads the shop's settings. Returns the exit status: 0 after a clean stop, 1 when
// the address cannot be listened on, 4 when the orders' database cannot be opened.
int Serve(const ServiceOptions& options);

}  // namespace framecalc::serve
