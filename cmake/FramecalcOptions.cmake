# Every option of the build, in one place, and the compiler settings shared
# by every target of ours. The shop's own settings are in ShopSettings.cmake.

# What is built.
option(FRAMECALC_BUILD_TESTS "Build the tests" ON)
option(FRAMECALC_BUILD_BENCH "Build the benchmarks" ON)
option(FRAMECALC_BUILD_CLI "Build framecalc-quote" ON)
option(FRAMECALC_BUILD_UI "Build the framecalc window (needs Qt 6 Widgets)" ON)
option(FRAMECALC_OFFICE_MODULE "Build the LibreOffice module" ON)
option(FRAMECALC_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

# How it is built. Warnings fail the developers' and CI's builds, never a
# package's: a distribution's newer compiler may warn where ours did not.
option(FRAMECALC_WERROR "Treat compiler warnings as errors" OFF)
set(FRAMECALC_EXTENDED "auto" CACHE STRING "Extended arithmetic backend: auto, native or portable")
set_property(CACHE FRAMECALC_EXTENDED PROPERTY STRINGS auto native portable)

# Where things are.
set(FRAMECALC_LIBREOFFICE_SDK "/usr/lib/libreoffice/sdk" CACHE PATH
    "The LibreOffice SDK (Debian: libreoffice-dev)")
set(FRAMECALC_WEB_OUTPUT "${CMAKE_BINARY_DIR}/site" CACHE PATH
    "Folder that receives the WebAssembly module, its wrapper and the widget")
set(FRAMECALC_WEB_DIR "" CACHE PATH "build/web of scripts/build-web.sh, to test it too")
set(FRAMECALC_HOST_QUOTE "" CACHE FILEPATH
    "framecalc-quote built for the build machine, whose answers a cross build's must equal")
# The HTTP service's unit: under /usr where the system's systemd looks,
# which on Debian 12 is also where dh_installsystemd looks; elsewhere under
# the prefix.
set(unit_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND NOT WIN32)
    set(unit_dir /lib/systemd/system)
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
        pkg_get_variable(systemd_unit_dir systemd systemdsystemunitdir)
        if(systemd_unit_dir)
            set(unit_dir ${systemd_unit_dir})
        endif()
    endif()
endif()
set(FRAMECALC_SYSTEMD_UNIT_DIR ${unit_dir} CACHE PATH "Where the systemd unit is installed")

# The numeric model needs exact IEEE rounding, so floating-point
# contraction and fast-math stay off.
function(framecalc_target_options target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /utf-8 /fp:precise
                                                 $<$<BOOL:${FRAMECALC_WERROR}>:/WX>)
    else()
        target_compile_options(${target} PRIVATE
            -Wall -Wextra -Wpedantic $<$<BOOL:${FRAMECALC_WERROR}>:-Werror>
            -ffp-contract=off -fno-fast-math)
    endif()
endfunction()
