// Built, not run, by the engine.stored_misuse_* tests. Without a misuse it
// is a formula written as the quotes write theirs, and it must build; each
// FRAMECALC_MISUSE lets a plain double into a stored amount in one way, and
// must not.
#include "quote/backends.h"
#include "quote/stored.h"

namespace framecalc {

template <class X>
Stored<X> Formula(const Stored<X>& area, const X& rate) {
#if FRAMECALC_MISUSE == 1
    return Stored<X>(area * 0.03 + rate);  // a double beside a stored amount
#elif FRAMECALC_MISUSE == 2
    return Stored<X>(0.5);  // a double stored as it is
#elif FRAMECALC_MISUSE == 3
    Stored<X> amount(area * rate);
    amount = 1.5;  // a double put in the place of a stored amount
    return amount;
#elif FRAMECALC_MISUSE == 4
    const double bare = area;  // a stored amount read out as a double
    return Stored<X>(rate * X::FromDouble(bare));
#elif FRAMECALC_MISUSE == 5
    return Stored<X>(area * X::FromInt(2.9) + rate);  // a double cut to a whole number
#elif FRAMECALC_MISUSE == 6
    return Stored<X>(area * (rate * 1.15));  // a double beside an extended rate
#else
    return Stored<X>(area * rate + area);
#endif
}

template <class... X>
void InstantiateFor(BackendList<X...>) {
    (static_cast<void>(&Formula<X>), ...);
}
template void InstantiateFor(Backends);

}  // namespace framecalc
