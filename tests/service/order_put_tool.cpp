// Orders put into the database as the service's taker stores them, for
// outbox_test.py while POST /orders is not there to take them:
//   order_put_tool DATABASE SETTINGS COUNT [RECEIVED_UNIX_SECONDS] < ORDER.json
// ORDER.json: an offer request with its "Customer". Prints each number.
#include <chrono>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <variant>

#include "offer/offer.h"
#include "offer/offer_document.h"
#include "protocol/shop_file.h"
#include "service/order_store.h"

// Makes COUNT orders out of one offer request on standard input and stores them, printing each
// number once its order is in the database. The request, the settings and the database are each
// checked before the loop, so a fault in one of them stores nothing. Each pass prices the request
// into an offer of its own, copies that offer into a new order and stores it. A later fault ends
// the run with 1 but leaves the orders already stored and printed; wrong usage gives 2.
int main(int argc, char** argv) {
    using namespace framecalc;
    if (argc < 4) {
        std::cerr << "usage: order_put_tool DATABASE SETTINGS COUNT [RECEIVED] < ORDER.json\n";
        return 2;
    }
    const std::string request{std::istreambuf_iterator<char>(std::cin), {}};
    auto shop = ReadShopFile(argv[2]);
    if (const auto* fault = std::get_if<ShopFileFault>(&shop)) {
        std::cerr << fault->Text() << '\n';
        return 1;
    }
    auto read = offer::ReadOfferRequest(request);
    if (const auto* refused = std::get_if<offer::OfferRefusal>(&read)) {
        std::cerr << refused->Message << '\n';
        return 1;
    }
    auto opened = orders::OrderStore::Open(argv[1]);
    if (const auto* fault = std::get_if<orders::StoreFault>(&opened)) {
        std::cerr << fault->message << '\n';
        return 1;
    }
    auto& store = std::get<orders::OrderStore>(opened);
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const orders::Time received =
        argc > 4 ? orders::Time{std::chrono::seconds{std::stoll(argv[4])}} : now;
    std::random_device source;
    for (int i = 0, count = std::stoi(argv[3]); i < count; ++i) {
        const auto made =
            offer::MakeOffer(std::get<offer::OfferRequest>(read), std::get<ShopFile>(shop), ",",
                             offer::MomentNow(offer::CivilDate{2027, 1, 4}));
        if (const auto* refused = std::get_if<offer::OfferRefusal>(&made)) {
            std::cerr << refused->Message << '\n';
            return 1;
        }
        const auto& offer = std::get<offer::Offer>(made);
        orders::NewOrder order;
        order.number = offer.Number;
        // The request goes in whole, its "Customer" included; the store's readers get it back
        // without that member.
        order.requestJson = request;
        offer::AppendOfferJson(order.offerJson, offer, std::get<ShopFile>(shop));
        order.total = offer.Total;
        order.clientAddress = "127.0.0.1";
        // A second apart, so that the list shows their order as they came.
        order.received = received + std::chrono::seconds{i};
        order.customer = offer.Customer;
        // The mail is due from the order's own time, so a RECEIVED in the future keeps the order
        // out of the due list until then.
        order.firstAttempt = order.received;
        const auto stored = store.Store(order);
        if (const auto* fault = std::get_if<orders::StoreFault>(&stored)) {
            std::cerr << fault->message << '\n';
            return 1;
        }
        // A taken number costs no order: at i = 2 the step back to 1 and the loop's own increment
        // give 2 again, with a new offer and the same two seconds' offset.
        if (std::holds_alternative<orders::NumberTaken>(stored)) {
            --i;
            continue;
        }
        std::cout << offer.Number << std::endl;
    }
    return 0;
}
