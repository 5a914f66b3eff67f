// A drawing of one line of an offer to scale: the frame in its moulding,
// the pocket with its holders, the flip system with its frames, and the
// sizes written on it. It is described here once, as shapes in millimetres,
// and written out as SVG (the page and the HTML document) or painted with
// cairo (the PDF, offer/offer_pdf.h).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "quote/quote.h"

namespace framecalc::offer {

struct Colour {
    std::uint32_t Rgb = 0;  // 0xRRGGBB
    double Alpha = 1;       // 0 transparent .. 1 opaque

    friend bool operator==(const Colour&, const Colour&) = default;
};

// A line's look: no fill is left empty, a stroke width of 0 draws none.
struct Paint {
    bool Filled = false;
    Colour Fill;
    Colour Stroke;
    double StrokeWidth = 0;  // mm
    bool Dashed = false;
};

// The lengths of a dashed stroke's dashes and of the gaps between them, mm,
// in proportion to its width: the SVG and the PDF dash alike.
struct DashLengths {
    double Dash = 0;
    double Gap = 0;
};
DashLengths DashPattern(const Paint& paint);

struct Rect {
    double X = 0, Y = 0, Width = 0, Height = 0;  // mm, y downwards
    double CornerRadius = 0;
    offer::Paint Paint;
};
struct Circle {
    double X = 0, Y = 0, Radius = 0;
    offer::Paint Paint;
};
struct Line {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    offer::Paint Paint;
};
// A size or a label: its baseline's anchor point, the text centred on it
// (turned a quarter anticlockwise where Vertical, for a height).
struct Label {
    double X = 0, Y = 0;
    double Size = 0;   // the font's height, mm
    std::string Text;  // UTF-8
    offer::Colour Colour;
    bool Vertical = false;
};

using Shape = std::variant<Rect, Circle, Line, Label>;

// Shapes in order of painting, inside the box from (0, 0) to
// (Width, Height) in millimetres, which holds the product and its sizes.
// The millimetres are those of paper where the drawing is printed Width
// wide: DrawRequest makes every box 100 wide and scales the product into
// it by its longer side (its height at most 62), so that the texts (4 high)
// and lines keep their size on paper whatever the product's; the box's
// height is what the product and its sizes take.
struct Drawing {
    double Width = 0;
    double Height = 0;
    std::vector<Shape> Shapes;
    std::string Title;  // what it shows, for a reader that cannot see it
};

// The drawing of a request the engine has priced (its sizes and counts
// are valid; others are drawn at the nearest valid ones, 1 mm and 1 to 50
// frames).
Drawing DrawRequest(const QuoteRequest& request);

// The drawing as one <svg> element, `widthMm` wide on paper (its height in
// proportion), with a <title>; texts escaped. Appended where a document
// holds it.
std::string DrawingSvg(const Drawing& drawing, double widthMm);
void AppendDrawingSvg(std::string& out, const Drawing& drawing, double widthMm);

}  // namespace framecalc::offer
