# The contacts the programs have built in, for when no settings file is
# found (the shop's own are in its settings file, the build's
# packaging/shop.toml as installed). The defaults are placeholders that cannot reach anybody: a
# reserved .example host and a zero telephone number; a developer's build
# may set others with -D on the cmake line.
set(FRAMECALC_PLACEHOLDER_SITE_BASE_URL "http://shop.example")
set(FRAMECALC_PLACEHOLDER_SITE_DISPLAY_NAME "shop.example")
set(FRAMECALC_PLACEHOLDER_ORDER_MAILBOX "orders@shop.example")
set(FRAMECALC_PLACEHOLDER_CONSULT_PHONE "+7 (000) 000-00-00")
set(FRAMECALC_SITE_BASE_URL "${FRAMECALC_PLACEHOLDER_SITE_BASE_URL}" CACHE STRING
    "Scheme and host of the shop's website, without a trailing slash")
set(FRAMECALC_SITE_DISPLAY_NAME "${FRAMECALC_PLACEHOLDER_SITE_DISPLAY_NAME}" CACHE STRING
    "The shop's web address as printed in the answer text")
set(FRAMECALC_ORDER_MAILBOX "${FRAMECALC_PLACEHOLDER_ORDER_MAILBOX}" CACHE STRING
    "The e-mail address that receives orders")
set(FRAMECALC_CONSULT_PHONE "${FRAMECALC_PLACEHOLDER_CONSULT_PHONE}" CACHE STRING
    "The consultation telephone number as printed in the answer text")
# The shop's name before its site in the answer text, for a settings file
# that names none. Not a placeholder: a name reaches nobody either way, and
# this one keeps the answers as they have always read.
set(FRAMECALC_SHOP_NAME "Тальвеста" CACHE STRING
    "The shop's name as printed before its site in the answer text")
# The shop's settings file (contacts and prices) the programs read at start
# unless told another; the Debian package installs it as a conffile.
set(FRAMECALC_SHOP_FILE "${CMAKE_INSTALL_FULL_SYSCONFDIR}/framecalc/shop.toml" CACHE STRING
    "Where the programs look for the shop's settings file (not on Windows)")

# Where the picture of the window is published (scripts/package.sh
# --screenshot-url): the AppStream metainfo lists it for software centres,
# which fetch it from there. Empty: the metainfo lists no picture.
set(FRAMECALC_SCREENSHOT_URL "" CACHE STRING
    "Web address of the window's picture named in the AppStream metainfo (may be empty)")
if(FRAMECALC_SCREENSHOT_URL MATCHES "[<>&\"]")
    message(FATAL_ERROR "FRAMECALC_SCREENSHOT_URL must not contain < > & or \"")
endif()

foreach(var FRAMECALC_SITE_BASE_URL FRAMECALC_SITE_DISPLAY_NAME
            FRAMECALC_ORDER_MAILBOX FRAMECALC_CONSULT_PHONE FRAMECALC_SHOP_NAME)
    if("${${var}}" MATCHES "\\)framecalc\"")
        message(FATAL_ERROR "${var} must not contain the text )framecalc\"")
    endif()
endforeach()
if(FRAMECALC_SITE_BASE_URL MATCHES "/$")
    message(FATAL_ERROR "FRAMECALC_SITE_BASE_URL must not end with a slash")
endif()

set(FRAMECALC_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/shop_settings_values.h.in
               ${FRAMECALC_GENERATED_DIR}/protocol/shop_settings_values.h @ONLY)
