// The ten frame colours of the flip systems, in the order of the colour
// images on the tab, which is also the order of look-up. The window builds
// its swatches from this table, and the price widget its page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace framecalc {

// How a colour's swatch is painted: in its one colour, or in a pattern for
// the clear frames and for the assorted ones.
enum class SwatchFill { Solid, Transparent, Assorted };

struct TornFrameColour {
    std::string_view ImageName;   // the colour image's object name
    std::string_view Hint;        // its tooltip and accessible name
    std::string_view ColourWord;  // what the summary line says
    SwatchFill Fill;
    std::uint32_t Rgb;  // 0xRRGGBB, the colour of a solid swatch
};

inline constexpr std::array<TornFrameColour, 10> TornFrameColours{{
    {"ImageBlue", "Синий", "синяя", SwatchFill::Solid, 0x1e46d2},
    {"ImageGreen", "Зеленый", "зеленая", SwatchFill::Solid, 0x14963c},
    {"ImageRed", "Красный", "красная", SwatchFill::Solid, 0xdc1e1e},
    {"ImageOrange", "Оранжевый", "оранжевая", SwatchFill::Solid, 0xf58214},
    {"ImageYellow", "Желтый", "желтая", SwatchFill::Solid, 0xfadc1e},
    {"ImageTransparent", "Прозрачный", "прозрачная", SwatchFill::Transparent, 0xffffff},
    {"ImageWhite", "Белый", "белая", SwatchFill::Solid, 0xffffff},
    {"ImageGray", "Серый", "серая", SwatchFill::Solid, 0x808080},
    {"ImageBlack", "Черный", "черная", SwatchFill::Solid, 0x000000},
    {"ImageColor", "Ассорти", "разноцветная", SwatchFill::Assorted, 0x000000},
}};

// The colour word of an image name (exact comparison, case included), or
// nothing for a name the table does not hold.
constexpr std::optional<std::string_view> ColourWordForImage(std::string_view imageName) {
    for (const TornFrameColour& colour : TornFrameColours) {
        if (colour.ImageName == imageName) {
            return colour.ColourWord;
        }
    }
    return std::nullopt;
}

}  // namespace framecalc
