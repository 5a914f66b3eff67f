// The ten frame colours of the flip systems, in the order of the colour
// images on the tab, which is also the order of look-up.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace framecalc {

struct TornFrameColour {
    std::string_view ImageName;   // the colour image's object name
    std::string_view Hint;        // its tooltip
    std::string_view ColourWord;  // what the summary line says
};

inline constexpr std::array<TornFrameColour, 10> TornFrameColours{{
    {"ImageBlue", "Синий", "синяя"},
    {"ImageGreen", "Зеленый", "зеленая"},
    {"ImageRed", "Красный", "красная"},
    {"ImageOrange", "Оранжевый", "оранжевая"},
    {"ImageYellow", "Желтый", "желтая"},
    {"ImageTransparent", "Прозрачный", "прозрачная"},
    {"ImageWhite", "Белый", "белая"},
    {"ImageGray", "Серый", "серая"},
    {"ImageBlack", "Черный", "черная"},
    {"ImageColor", "Ассорти", "разноцветная"},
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
