# The libraries that quote/ and cli/ need, made visible to a cross
# compiler (MinGW-w64, Emscripten) that sees nothing of the host's
# /usr/include: the header-only ones through links of their own, simdjson
# compiled from Debian's own source release of libsimdjson-dev. Source this
# file with $root set, then call the functions with the folder that
# receives include/ and lib/cmake/.

# header_package DEPS NAME VERSION TARGET: a CMake package of headers in
# DEPS/include.
header_package() {
    local deps=$1 name=$2 version=$3 target=$4
    mkdir -p "$deps/lib/cmake/$name"
    cat >"$deps/lib/cmake/$name/${name}Config.cmake" <<CFG
if(NOT TARGET $target)
    add_library($target INTERFACE IMPORTED)
    set_target_properties($target PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "$deps/include")
endif()
CFG
    cat >"$deps/lib/cmake/$name/${name}ConfigVersion.cmake" <<CFG
set(PACKAGE_VERSION "$version")
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
    set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
    set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
CFG
}

# header_libraries DEPS: Boost, nlohmann/json, CLI11 and toml++.
header_libraries() {
    local deps=$1
    mkdir -p "$deps/include" "$deps/lib/cmake"
    for dir in boost nlohmann CLI toml++; do ln -sfn "/usr/include/$dir" "$deps/include/$dir"; done
    header_package "$deps" nlohmann_json \
        "$(dpkg-query -W -f='${Version}' nlohmann-json3-dev | cut -d- -f1)" nlohmann_json::nlohmann_json
    header_package "$deps" CLI11 "$(dpkg-query -W -f='${Version}' libcli11-dev | cut -d+ -f1)" \
        CLI11::CLI11
}

# simdjson_library DEPS CXX AR [FLAGS...]: simdjson's single-file edition
# compiled with CXX into DEPS/lib/libsimdjson.a, once, with its CMake
# package.
simdjson_library() {
    local deps=$1 cxx=$2 ar=$3
    shift 3
    if [ ! -f "$deps/lib/libsimdjson.a" ]; then
        # shellcheck source=scripts/lib/debian-source.sh
        . "$root/scripts/lib/debian-source.sh"
        rm -rf "$deps/simdjson-src" && mkdir -p "$deps/simdjson-src" "$deps/include"
        local tree
        tree=$(fetch_debian_source simdjson \
            "$(dpkg-query -W -f='${source:Version}' libsimdjson-dev)" "$deps/simdjson-src")
        cp "$tree/singleheader/simdjson.h" "$deps/include/simdjson.h"
        nice "$cxx" -std=c++17 -O2 "$@" -c "$tree/singleheader/simdjson.cpp" \
            -I"$deps/include" -o "$deps/simdjson.o"
        "$ar" rcs "$deps/lib/libsimdjson.a" "$deps/simdjson.o"
        rm -rf "$deps/simdjson-src" "$deps/simdjson.o"
    fi
    mkdir -p "$deps/lib/cmake/simdjson"
    cat >"$deps/lib/cmake/simdjson/simdjsonConfig.cmake" <<CFG
if(NOT TARGET simdjson::simdjson)
    add_library(simdjson::simdjson STATIC IMPORTED)
    set_target_properties(simdjson::simdjson PROPERTIES
        IMPORTED_LOCATION "$deps/lib/libsimdjson.a"
        INTERFACE_INCLUDE_DIRECTORIES "$deps/include")
endif()
CFG
}
