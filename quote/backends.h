// The arithmetic backends this build has, the one it quotes with, and the
// quotes with a backend chosen by name, for tests and benchmarks. A backend
// added to `Backends` is quoted with, tested and measured like the others.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "quote/extended.h"
#include "quote/quote.h"

#if defined(FRAMECALC_REQUIRE_NATIVE_EXTENDED) && !FRAMECALC_HAVE_NATIVE_EXTENDED
#error "FRAMECALC_EXTENDED=native needs x86-64 GCC or Clang on Linux or a BSD"
#endif

namespace framecalc {

template <class... X>
struct BackendList {};

#if FRAMECALC_HAVE_NATIVE_EXTENDED
using Backends = BackendList<PortableExtended, NativeExtended>;
#else
using Backends = BackendList<PortableExtended>;
#endif

// The backend of CalcFrame, CalcPocket, CalcTorn and Calc (FRAMECALC_EXTENDED).
#if FRAMECALC_HAVE_NATIVE_EXTENDED && !defined(FRAMECALC_FORCE_PORTABLE_EXTENDED)
using Extended = NativeExtended;
#else
using Extended = PortableExtended;
#endif

// The names of `Backends`, in the same order.
template <class... X>
constexpr std::array<std::string_view, sizeof...(X)> BackendNamesOf(BackendList<X...>) {
    return {X::kName...};
}
inline constexpr auto kBackendNames = BackendNamesOf(Backends{});

// Holds the arithmetic mode that backend X needs while it lives: nothing for
// most, the x87 precision and rounding control for the native one.
template <class X>
struct BackendScope {};
#if FRAMECALC_HAVE_NATIVE_EXTENDED
template <>
struct BackendScope<NativeExtended> {
    X87ModeGuard guard;
};
#endif

namespace detail {
template <class F, class First, class... Rest>
decltype(auto) WithBackendIn(BackendList<First, Rest...>, std::string_view name, F& f) {
    if (name == First::kName) {
        [[maybe_unused]] const BackendScope<First> scope;
        return f.template operator()<First>();
    }
    if constexpr (sizeof...(Rest) > 0) {
        return WithBackendIn(BackendList<Rest...>{}, name, f);
    } else {
        throw std::invalid_argument("no arithmetic backend named " + std::string(name));
    }
}
}  // namespace detail

// Calls f.template operator()<X>() with the backend X of that name, inside
// its BackendScope. Throws std::invalid_argument for a name not in the list.
template <class F>
decltype(auto) WithBackend(std::string_view name, F&& f) {
    return detail::WithBackendIn(Backends{}, name, f);
}

// The quote of whichever tab the request is for, with the backend of that
// name (one of kBackendNames).
QuoteOutcome CalcWith(std::string_view backend, const QuoteRequest& request,
                      const QuoteContext& context);

}  // namespace framecalc
