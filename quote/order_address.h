// The e-mail order: the mailto address that carries an answer's summary to
// the shop. The window's "ЗАКАЗАТЬ" and the price widget's both open it, so
// it is composed once, here.
#pragma once

#include <string>
#include <string_view>

#include "quote/shop_settings.h"

namespace framecalc {

// The mailto address of an order carrying `orderSummary`. Nothing in it is
// percent-encoded: mail programs take the Cyrillic text as it is, and the
// only escapes are the two %0d that set the reminder below the summary.
std::string OrderAddress(std::string_view orderSummary, const ShopSettings& settings);

}  // namespace framecalc
