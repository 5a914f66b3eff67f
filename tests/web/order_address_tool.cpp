// The window's order address for the browser tests: what its "ЗАКАЗАТЬ"
// opens for an order summary, with the shop of a settings file.
// Usage: framecalc_order_address SHOP_FILE SUMMARY  (the address, no line break)
#include <cstdio>
#include <string>
#include <variant>

#include "actions/web_links.h"
#include "protocol/shop_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: framecalc_order_address SHOP_FILE SUMMARY\n", stderr);
        return 2;
    }
    const auto shop = framecalc::ReadShopFile(argv[1]);
    if (const auto* fault = std::get_if<framecalc::ShopFileFault>(&shop)) {
        std::fprintf(stderr, "%s\n", fault->Text().c_str());
        return 1;
    }
    const std::string address =
        framecalc::OrderAddress(argv[2], std::get<framecalc::ShopFile>(shop).Shop());
    return std::fwrite(address.data(), 1, address.size(), stdout) == address.size() ? 0 : 1;
}
