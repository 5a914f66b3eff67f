// Where the window puts each tab's controls: the pixel places of the
// sections' controls, by the name the tab's description gives them, in the
// order they are built (which is the tab order, not always the order from
// top to bottom). Inside a section the controls follow its rule: a group's
// choices in rows, its number edits at their own places here.
#pragma once

#include <span>
#include <string_view>

namespace framecalc {

struct ControlPlace {
    std::string_view name;  // a section, a number edit or the tab's button
    int left;
    int top;
    int width;
    int height;
};

struct SheetPlaces {
    std::string_view sheet;  // the tab's sheetName
    std::span<const ControlPlace> places;
};

// Number edits lie in their group when their section has one, else on the
// sheet; a check box's label stands beside it and takes no place here.
inline constexpr ControlPlace kFramePlaces[] = {
    {"GroupBoxFrame1", 4, 3, 218, 60},       {"EditWidthFrame", 11, 32, 62, 21},
    {"EditHeightFrame", 79, 32, 62, 21},     {"EditMassFrame", 147, 32, 62, 21},
    {"GroupBoxFrame2", 4, 69, 218, 84},      {"GroupBoxFrame3", 4, 159, 218, 84},
    {"CheckBoxFrameSteklo", 4, 249, 13, 17}, {"ButtonCalcFrame", 4, 335, 218, 25},
};

inline constexpr ControlPlace kPocketPlaces[] = {
    {"GroupBoxPocket1", 4, 3, 218, 60},    {"EditPocketWidth", 11, 32, 62, 21},
    {"EditPocketHeight", 79, 32, 62, 21},  {"EditPocketMass", 147, 32, 62, 21},
    {"GroupBoxPocket2", 4, 69, 218, 60},   {"GroupBoxPocket3", 4, 135, 218, 60},
    {"ButtonCalcPocket", 4, 335, 218, 25},
};

inline constexpr ControlPlace kTornPlaces[] = {
    {"GroupBoxTorn1", 4, 3, 218, 84},       {"GroupBoxTorn4", 4, 239, 218, 90},
    {"EditMassTornFrame", 4, 148, 106, 21}, {"RGFormatTorn", 4, 93, 218, 36},
    {"EditMassTorn", 116, 148, 106, 21},    {"RGOrientTorn", 4, 175, 218, 58},
    {"ButtonCalcTorn", 4, 335, 218, 25},
};

inline constexpr SheetPlaces kSheetPlaces[] = {
    {"TabSheet1", kFramePlaces},
    {"TabSheet2", kPocketPlaces},
    {"TabSheet3", kTornPlaces},
};

}  // namespace framecalc
