// The named values of the request options as they are written outside the
// program (command line, JSON Lines, test data): "Plastic", "Deep", "A4"...
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "quote/quote.h"

namespace framecalc {

// One row of such a table. The name is a view and owns nothing; the rows below point at string
// literals, which last as long as the program.
template <class E>
struct NamedValue {
    std::string_view name;
    E value;
};

// The row count is part of the type. A row too many does not compile, but a row too few leaves a
// last row with an empty name, which FindNamed would match for empty text.
inline constexpr std::array<NamedValue<FrameMaterial>, 3> kFrameMaterialNames{{
    {"Plastic", FrameMaterial::Plastic},
    {"Silver", FrameMaterial::Silver},
    {"Gold", FrameMaterial::Gold},
}};
inline constexpr std::array<NamedValue<FrameBase>, 3> kFrameBaseNames{{
    {"None", FrameBase::None},
    {"Orgalit", FrameBase::Orgalit},
    {"Plastic4", FrameBase::Plastic4},
}};
inline constexpr std::array<NamedValue<PocketKind>, 2> kPocketKindNames{{
    {"Flat", PocketKind::Flat},
    {"Deep", PocketKind::Deep},
}};
inline constexpr std::array<NamedValue<PocketMounting>, 2> kPocketMountingNames{{
    {"Tape", PocketMounting::Tape},
    {"Holders", PocketMounting::Holders},
}};
inline constexpr std::array<NamedValue<TornFormat>, 3> kTornFormatNames{{
    {"A4", TornFormat::A4},
    {"A3", TornFormat::A3},
    {"A2", TornFormat::A2},
}};
inline constexpr std::array<NamedValue<TornOrientation>, 2> kTornOrientationNames{{
    {"Portrait", TornOrientation::Portrait},
    {"Landscape", TornOrientation::Landscape},
}};

// Compares whole names, case included, from the first row on: in kTornFormatNames "A4" gives
// TornFormat::A4, while "a4" gives nothing.
template <class E, std::size_t N>
constexpr std::optional<E> FindNamed(const std::array<NamedValue<E>, N>& names,
                                     std::string_view name) {
    for (const auto& named : names) {
        if (named.name == name) {
            return named.value;
        }
    }
    return std::nullopt;
}

}  // namespace framecalc
