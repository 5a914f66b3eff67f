// The arithmetic backends this platform has, for typed tests.
#pragma once

#include <gtest/gtest.h>

#include "quote/backends.h"

namespace framecalc::test {

template <class... X>
testing::Types<X...> TypesOf(BackendList<X...>);

using ExtendedBackends = decltype(TypesOf(Backends{}));

}  // namespace framecalc::test
