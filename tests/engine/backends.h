// The arithmetic backends this platform has, for typed tests.
#pragma once

#include <gtest/gtest.h>

#include "quote/extended.h"

namespace framecalc::test {

#if FRAMECALC_HAVE_NATIVE_EXTENDED
using ExtendedBackends = testing::Types<PortableExtended, NativeExtended>;
#else
using ExtendedBackends = testing::Types<PortableExtended>;
#endif

}  // namespace framecalc::test
