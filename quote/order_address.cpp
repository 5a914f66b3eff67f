/*
 * Joins the shop's mailbox, a fixed subject, the order summary and a closing reminder into one
 * mailto address; the summary follows "body=", so it opens the message text.
 */
#include "quote/order_address.h"

namespace framecalc {

std::string OrderAddress(std::string_view orderSummary, const ShopSettings& settings) {
    std::string address = "mailto:";
    address += settings.OrderMailbox;
    address += "?subject=ЗАКАЗ РАМОК&body=";
    address += orderSummary;
    address +=
        "%0d%0dНЕ ЗАБУДЬТЕ ПРИКРЕПИТЬ РЕКВИЗИТЫ, УКАЗАТЬ КОНТАКТЫ, ОСТАВИТЬ КОММЕНТАРИЙ И "
        "ПРИСЛАТЬ ФОТОГРАФИЮ, ЭСКИЗ ИЛИ НАБРОСОК СТЕНДА";
    return address;
}

}  // namespace framecalc
