# The shop's own contacts are fixed at build time. The defaults are
# placeholders that cannot reach anybody: a reserved .example host and a
# zero telephone number. A shop sets its own with -D on the cmake line.
set(FRAMECALC_SITE_BASE_URL "http://shop.example" CACHE STRING
    "Scheme and host of the shop's website, without a trailing slash")
set(FRAMECALC_SITE_DISPLAY_NAME "shop.example" CACHE STRING
    "The shop's web address as printed in the answer text")
set(FRAMECALC_ORDER_MAILBOX "orders@shop.example" CACHE STRING
    "The e-mail address that receives orders")
set(FRAMECALC_CONSULT_PHONE "+7 (000) 000-00-00" CACHE STRING
    "The consultation telephone number as printed in the answer text")

foreach(var FRAMECALC_SITE_BASE_URL FRAMECALC_SITE_DISPLAY_NAME
            FRAMECALC_ORDER_MAILBOX FRAMECALC_CONSULT_PHONE)
    if("${${var}}" MATCHES "\\)framecalc\"")
        message(FATAL_ERROR "${var} must not contain the text )framecalc\"")
    endif()
endforeach()
if(FRAMECALC_SITE_BASE_URL MATCHES "/$")
    message(FATAL_ERROR "FRAMECALC_SITE_BASE_URL must not end with a slash")
endif()

set(FRAMECALC_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/shop_settings_values.h.in
               ${FRAMECALC_GENERATED_DIR}/quote/shop_settings_values.h @ONLY)
