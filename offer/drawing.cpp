#include "offer/drawing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "form/torn_colours.h"
#include "quote/numeric.h"
#include "quote/utf8.h"

namespace framecalc::offer {

namespace {

// The box is kBoxWidth units wide for every product, the product scaled
// into it by its longer side, so that texts and lines keep their size on
// paper whatever the product's: a unit is a millimetre where the drawing is
// printed 100 mm wide (0.6 mm at 60 mm).
constexpr double kBoxWidth = 100;
constexpr double kPad = 2;           // around everything
constexpr double kSizeRoom = 10.5;   // left of the product, for the height's size
constexpr double kProductRoom = 62;  // the product's greatest height
constexpr double kTextSize = 4;
constexpr double kSmallText = 3.5;
constexpr double kThin = 0.25;
constexpr double kOutline = 0.4;
// A text's advance per code point in font heights, a little above what a
// sans-serif face gives digits and Cyrillic, so that texts stay in the box.
constexpr double kAdvance = 0.65;
constexpr double kAscent = 0.8;
constexpr double kDescent = 0.25;
// Room for a frame's or a pocket's shapes, made once: the product's parts,
// its two sizes (five shapes each) and its legend take fewer.
constexpr std::size_t kShapesAtMost = 24;

constexpr Colour kInk{0x333333};
constexpr Colour kSizeInk{0x555555};
constexpr Colour kPaper{0xffffff};
// The clear acrylic of sheets, pockets and bases: a light blue tint.
constexpr Colour kAcrylic{0xbfe3f5, 0.45};
constexpr Colour kAcrylicEdge{0x5f8fa8};
constexpr Colour kGlare{0xffffff, 0.9};

Paint Filled(Colour fill, Colour stroke = {}, double strokeWidth = 0) {
    return Paint{.Filled = true, .Fill = fill, .Stroke = stroke, .StrokeWidth = strokeWidth};
}
Paint Stroked(Colour stroke, double width, bool dashed = false) {
    Paint paint;
    paint.Stroke = stroke;
    paint.StrokeWidth = width;
    paint.Dashed = dashed;
    return paint;
}

// A colour mixed with another, `t` of the way there.
Colour Mix(Colour a, std::uint32_t b, double t) {
    const auto channel = [&](int shift) {
        const double from = (a.Rgb >> shift) & 0xff;
        const double to = (b >> shift) & 0xff;
        return static_cast<std::uint32_t>(std::lround(from + (to - from) * t)) << shift;
    };
    return {channel(16) | channel(8) | channel(0), a.Alpha};
}

// The edge of a coloured part: darker, or lighter where the part is dark.
Colour EdgeOf(Colour c) {
    const double luma =
        0.299 * ((c.Rgb >> 16) & 0xff) + 0.587 * ((c.Rgb >> 8) & 0xff) + 0.114 * (c.Rgb & 0xff);
    return luma < 60 ? Mix(c, 0xffffff, 0.45) : Mix(c, 0x000000, 0.4);
}

std::size_t CodePoints(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

double TextLength(const Label& label) {
    return static_cast<double>(CodePoints(label.Text)) * kAdvance * label.Size;
}

// What a shape covers, its stroke and a text's estimated extent included.
struct Bounds {
    double Left, Top, Right, Bottom;
};

Bounds BoundsOf(const Shape& shape) {
    return std::visit(
        [](const auto& s) -> Bounds {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Rect>) {
                const double h = s.Paint.StrokeWidth / 2;
                return {s.X - h, s.Y - h, s.X + s.Width + h, s.Y + s.Height + h};
            } else if constexpr (std::is_same_v<S, Circle>) {
                const double r = s.Radius + s.Paint.StrokeWidth / 2;
                return {s.X - r, s.Y - r, s.X + r, s.Y + r};
            } else if constexpr (std::is_same_v<S, Line>) {
                const double h = s.Paint.StrokeWidth / 2;
                return {std::min(s.X1, s.X2) - h, std::min(s.Y1, s.Y2) - h,
                        std::max(s.X1, s.X2) + h, std::max(s.Y1, s.Y2) + h};
            } else {
                const double half = TextLength(s) / 2;
                if (s.Vertical) {
                    return {s.X - kAscent * s.Size, s.Y - half, s.X + kDescent * s.Size,
                            s.Y + half};
                }
                return {s.X - half, s.Y - kAscent * s.Size, s.X + half, s.Y + kDescent * s.Size};
            }
        },
        shape);
}

void Move(Shape& shape, double dx, double dy) {
    std::visit(
        [&](auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Line>) {
                s.X1 += dx;
                s.X2 += dx;
                s.Y1 += dy;
                s.Y2 += dy;
            } else {
                s.X += dx;
                s.Y += dy;
            }
        },
        shape);
}

// The shapes drawn anywhere, then set into the box: centred across its
// fixed width, its height what they take.
Drawing Boxed(std::vector<Shape> shapes, std::string title) {
    Bounds all{0, 0, 0, 0};
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Bounds b = BoundsOf(shapes[i]);
        all = i == 0 ? b
                     : Bounds{std::min(all.Left, b.Left), std::min(all.Top, b.Top),
                              std::max(all.Right, b.Right), std::max(all.Bottom, b.Bottom)};
    }
    const double dx = (kBoxWidth - (all.Right - all.Left)) / 2 - all.Left;
    const double dy = kPad - all.Top;
    for (Shape& shape : shapes) {
        Move(shape, dx, dy);
    }
    return Drawing{.Width = kBoxWidth,
                   .Height = all.Bottom - all.Top + 2 * kPad,
                   .Shapes = std::move(shapes),
                   .Title = std::move(title)};
}

// A size or count as the drawing writes it, whatever the locale.
std::string IntegerText(std::int32_t value) {
    return NumberToText(value, ".");
}

// A count or size as the engine reads it, kept within `low`..`high`: a
// request the engine would refuse still gets a drawing, of finite numbers
// and a bounded number of shapes.
std::int32_t Count(std::string_view text, std::int32_t low, std::int32_t high) {
    return std::clamp(TextToIntOrZero(text), low, high);
}
constexpr std::int32_t kMaxSize = std::numeric_limits<std::int32_t>::max();

// A size along the lower edge from x1 to x2 at y, written below it, and one
// along the left edge from y1 to y2 at x, written left of it: thin
// extension lines, the dimension line with slashes at its ends, the text.
void WidthSize(std::vector<Shape>& shapes, double x1, double x2, double y, std::string text) {
    const double at = y + 5;
    const Paint thin = Stroked(kSizeInk, kThin);
    for (const double x : {x1, x2}) {
        shapes.emplace_back(Line{x, y + 1, x, at + 1.5, thin});
        shapes.emplace_back(Line{x - 1, at + 1, x + 1, at - 1, Stroked(kSizeInk, kOutline)});
    }
    shapes.emplace_back(Line{x1, at, x2, at, thin});
    shapes.emplace_back(Label{(x1 + x2) / 2, at + 1.2 + kAscent * kTextSize, kTextSize,
                              std::move(text), kInk, false});
}
void HeightSize(std::vector<Shape>& shapes, double y1, double y2, double x, std::string text) {
    const double at = x - 5;
    const Paint thin = Stroked(kSizeInk, kThin);
    for (const double y : {y1, y2}) {
        shapes.emplace_back(Line{x - 1, y, at - 1.5, y, thin});
        shapes.emplace_back(Line{at - 1, y + 1, at + 1, y - 1, Stroked(kSizeInk, kOutline)});
    }
    shapes.emplace_back(Line{at, y1, at, y2, thin});
    shapes.emplace_back(Label{at - 1.2 - kDescent * kTextSize, (y1 + y2) / 2, kTextSize,
                              std::move(text), kInk, true});
}

// A row of swatches with their words, left to right from (x, y).
struct LegendItem {
    Paint Swatch;
    std::string_view Words;
};
void Legend(std::vector<Shape>& shapes, double x, double y,
            std::initializer_list<LegendItem> items) {
    for (const LegendItem& item : items) {
        shapes.emplace_back(Rect{x, y, 4, 2.6, 0.3, item.Swatch});
        Label words{0, y + 2.4, kSmallText, std::string(item.Words), kInk, false};
        const double length = TextLength(words);
        words.X = x + 5.2 + length / 2;
        shapes.emplace_back(std::move(words));
        x += 5.2 + length + 3;
    }
}

// A sheet of clear acrylic over a part, with a glare line across its upper left.
void ClearSheet(std::vector<Shape>& shapes, const Rect& area) {
    shapes.emplace_back(Rect{area.X, area.Y, area.Width, area.Height, 0, Filled(kAcrylic)});
    const double width = std::min(0.9, 0.08 * std::min(area.Width, area.Height));
    if (width <= 0) {
        return;
    }
    shapes.emplace_back(Line{area.X + 0.12 * area.Width, area.Y + 0.5 * area.Height,
                             area.X + 0.4 * area.Width, area.Y + 0.12 * area.Height,
                             Stroked(kGlare, width)});
}

// The scale that fits a product of w x h mm into a room of the given units.
double Fit(double w, double h, double roomWidth, double roomHeight) {
    return std::min(roomWidth / w, roomHeight / h);
}

// The moulding's visible width on the wall, by material (in mm), and its look.
struct MouldingLook {
    double VisibleMm;
    Colour Face;
    std::string_view Words;  // for the title
};
constexpr MouldingLook kMouldings[] = {
    {14, {0xf7f7f5}, "белый пластиковый багет"},
    {10, {0xc3c7cc}, "серебряный алюминиевый багет"},
    {10, {0xd4a937}, "золотой алюминиевый багет"},
};
static_assert(std::size(kMouldings) == static_cast<std::size_t>(FrameMaterial::Gold) + 1);

struct BaseLook {
    Colour Face;
    std::string_view Legend;
    std::string_view Words;
};
constexpr BaseLook kBases[] = {
    {{}, "", "без основания"},
    {{0x8a5a32}, "оргалит", "основание из оргалита"},
    {{0xe6e6e6}, "пластик 4 мм", "основание из пластика 4 мм"},
};
static_assert(std::size(kBases) == static_cast<std::size_t>(FrameBase::Plastic4) + 1);

std::string Sized(std::string_view what, std::int32_t w, std::int32_t h) {
    std::string text(what);
    text += ' ';
    text += IntegerText(w);
    text += " × ";
    text += IntegerText(h);
    text += " мм";
    return text;
}

Drawing DrawFrame(const FrameRequest& r) {
    const std::int32_t w = Count(r.WidthText, 1, kMaxSize);
    const std::int32_t h = Count(r.HeightText, 1, kMaxSize);
    const bool based = r.FrameBase != FrameBase::None;
    const double backOffset = based ? 1.0 : 0.0;
    const double s = Fit(w, h, kBoxWidth - 2 * kPad - kSizeRoom - backOffset, kProductRoom);
    const double dw = w * s;
    const double dh = h * s;
    const MouldingLook& moulding = kMouldings[static_cast<std::size_t>(r.FrameMaterial)];
    const BaseLook& base = kBases[static_cast<std::size_t>(r.FrameBase)];
    const double band = std::min(std::max(moulding.VisibleMm * s, 1.2), 0.3 * std::min(dw, dh));

    std::vector<Shape> shapes;
    shapes.reserve(kShapesAtMost);
    // The backing board behind the frame, its edge showing below and right.
    if (based) {
        shapes.emplace_back(
            Rect{backOffset, backOffset, dw, dh, 0, Filled(base.Face, EdgeOf(base.Face), kThin)});
    }
    shapes.emplace_back(
        Rect{0, 0, dw, dh, 0, Filled(moulding.Face, EdgeOf(moulding.Face), kOutline)});
    const Rect inside{band,          band, dw - 2 * band,
                      dh - 2 * band, 0,    Filled(kPaper, EdgeOf(moulding.Face), kThin)};
    shapes.emplace_back(inside);
    if (r.Steklo) {
        ClearSheet(shapes, inside);
    }
    WidthSize(shapes, 0, dw, dh + backOffset, IntegerText(w));
    HeightSize(shapes, 0, dh, 0, IntegerText(h));
    const double legendY = dh + backOffset + 13.5;
    if (based && r.Steklo) {
        Legend(shapes, 0, legendY,
               {{Filled(base.Face, EdgeOf(base.Face), kThin), base.Legend},
                {Filled(kAcrylic, kAcrylicEdge, kThin), "оргстекло"}});
    } else if (based) {
        Legend(shapes, 0, legendY, {{Filled(base.Face, EdgeOf(base.Face), kThin), base.Legend}});
    } else if (r.Steklo) {
        Legend(shapes, 0, legendY, {{Filled(kAcrylic, kAcrylicEdge, kThin), "оргстекло"}});
    }

    std::string title = Sized("Рамка", w, h);
    title += ": ";
    title += moulding.Words;
    title += ", ";
    title += base.Words;
    title += r.Steklo ? ", с защитным оргстеклом" : ", без оргстекла";
    return Boxed(std::move(shapes), std::move(title));
}

Drawing DrawPocket(const PocketRequest& r) {
    const std::int32_t w = Count(r.WidthText, 1, kMaxSize);
    const std::int32_t h = Count(r.HeightText, 1, kMaxSize);
    const bool deep = r.PocketKind == PocketKind::Deep;
    // A deep pocket's side beside it: 20 to 50 mm deep as the customer asks,
    // drawn at a middle depth.
    constexpr double kSideGap = 3;
    constexpr double kSideWidth = 5;
    const double side = deep ? kSideGap + kSideWidth : 0;
    const double s = Fit(w, h, kBoxWidth - 2 * kPad - kSizeRoom - side, kProductRoom);
    const double dw = w * s;
    const double dh = h * s;
    const double small = std::min(dw, dh);

    std::vector<Shape> shapes;
    shapes.reserve(kShapesAtMost);
    const Paint edge = Stroked(kAcrylicEdge, kOutline);
    shapes.emplace_back(
        Rect{0, 0, dw, dh, std::min(0.6, small / 4), Filled(kAcrylic, kAcrylicEdge, kOutline)});
    // The front sheet's upper edge, below the back's: where the pocket opens.
    const double mouth = std::min(0.12 * dh, 5.0);
    shapes.emplace_back(Line{0, mouth, dw, mouth, Stroked(kAcrylicEdge, kThin)});
    const double glare = std::min(0.9, 0.08 * small);
    if (glare > 0) {
        shapes.emplace_back(Line{0.12 * dw, 0.85 * dh, 0.4 * dw, mouth + 0.1 * (dh - mouth),
                                 Stroked(kGlare, glare)});
    }
    if (r.MountingApplies && r.PocketMounting == PocketMounting::Tape) {
        // Double-sided tape around the back, seen through the sheet.
        const double strip = std::min(1.4, small / 5);
        const double inset = std::min(1.2, small / 6) + strip / 2;
        Paint tape = Stroked(Colour{0x6b7680, 0.8}, strip, true);
        shapes.emplace_back(Rect{inset, inset, dw - 2 * inset, dh - 2 * inset, 0, tape});
    } else if (r.MountingApplies) {
        // Four stand-off holders, one at each corner.
        const double radius = std::min(std::max(8 * s, 1.0), small / 4);
        const double inset = std::min(radius + 1.2, small / 2);
        const Paint holder = Filled(Colour{0xc3c7cc}, Colour{0x6b7278}, kThin);
        for (const double y : {inset, dh - inset}) {
            for (const double x : {inset, dw - inset}) {
                shapes.emplace_back(Circle{x, y, radius, holder});
            }
        }
    }
    if (deep) {
        const double x = dw + kSideGap;
        shapes.emplace_back(
            Rect{x, 0, kSideWidth, dh, 0, Filled(kAcrylic, kAcrylicEdge, kOutline)});
        shapes.emplace_back(Line{x + kSideWidth - 0.8, 0, x + kSideWidth - 0.8, dh, edge});
        shapes.emplace_back(Label{x + kSideWidth / 2, -1.5, kSmallText, "20–50", kInk, false});
    }
    WidthSize(shapes, 0, dw, dh, IntegerText(w));
    HeightSize(shapes, 0, dh, 0, IntegerText(h));

    std::string title = Sized(deep ? "Глубокий карман" : "Плоский карман", w, h);
    title += " из оргстекла";
    if (deep) {
        title += ", глубиной от 20 до 50 мм";
    }
    if (r.MountingApplies) {
        title += r.PocketMounting == PocketMounting::Tape ? ", на двустороннем скотче"
                                                          : ", на дистанционных держателях";
    }
    return Boxed(std::move(shapes), std::move(title));
}

// "1 рамка", "3 рамки", "5 рамок".
std::string Frames(std::int32_t n) {
    const std::int32_t tens = n % 100;
    const std::int32_t ones = n % 10;
    std::string text = IntegerText(n);
    if (ones == 1 && tens != 11) {
        text += " рамка";
    } else if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) {
        text += " рамки";
    } else {
        text += " рамок";
    }
    return text;
}

// A text for the title: controls made spaces, the rest as it is, at most
// `limit` code points (a free text could be of any length).
std::string Shortened(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t points = 0;
    for (std::size_t at = 0; at < text.size(); ++points) {
        if (points == limit) {
            out += "…";
            break;
        }
        const std::size_t length = std::max<std::size_t>(Utf8SequenceLength(text, at), 1);
        const unsigned char c = static_cast<unsigned char>(text[at]);
        out += c < 0x20 || c == 0x7f ? std::string_view(" ") : text.substr(at, length);
        at += length;
    }
    return out;
}

// The paper sizes of the formats, mm, in the order of TornFormat.
constexpr std::array<std::array<double, 2>, 3> kFormatSizes{{{210, 297}, {297, 420}, {420, 594}}};
constexpr std::string_view kFormatNames[] = {"А4", "А3", "А2"};  // Cyrillic А

Drawing DrawTorn(const TornRequest& r) {
    const std::int32_t n = Count(r.FramesText, 1, 50);
    const bool portrait = r.TornOrientation == TornOrientation::Portrait;
    const bool a4 = r.TornFormat == TornFormat::A4;
    const auto& paper = kFormatSizes[static_cast<std::size_t>(r.TornFormat)];
    const double fw = portrait ? paper[0] : paper[1];
    const double fh = portrait ? paper[1] : paper[0];

    // The frames behind the first show their edges, each a step up and
    // right of the one before; fifty of them in a band as wide as five.
    const double step = n > 1 ? std::min(2.4, 18.0 / (n - 1)) : 0;
    const double spreadX = step * (n - 1);
    const double spreadY = spreadX / 2;
    constexpr double kMargin = 3;  // of the base around the frames
    const double s = Fit(fw, fh, kBoxWidth - 2 * kPad - spreadX - 2 * kMargin,
                         kProductRoom - spreadY - 2 * kMargin);
    const double dw = fw * s;
    const double dh = fh * s;

    std::vector<Shape> shapes;
    shapes.reserve(static_cast<std::size_t>(n) + kShapesAtMost);  // and its frames
    if (a4) {
        // A clear acrylic plate on the wall, with its four fixing holes.
        const Rect plate{-kMargin,
                         -spreadY - kMargin,
                         dw + spreadX + 2 * kMargin,
                         dh + spreadY + 2 * kMargin,
                         0.8,
                         Filled(Colour{0xbfe3f5, 0.35}, kAcrylicEdge, kOutline)};
        shapes.emplace_back(plate);
        for (const double y : {plate.Y + 1.5, plate.Y + plate.Height - 1.5}) {
            for (const double x : {plate.X + 1.5, plate.X + plate.Width - 1.5}) {
                shapes.emplace_back(Circle{x, y, 0.8, Filled(kPaper, kAcrylicEdge, kThin)});
            }
        }
    } else {
        // An aluminium profile at the left, with the holders the frames turn in.
        shapes.emplace_back(Rect{-kMargin - 1, -spreadY - 2, 3, dh + spreadY + 4, 0.5,
                                 Filled(Colour{0xc3c7cc}, Colour{0x6b7278}, kThin)});
    }

    // The colour of the frames: the table's, or for assorted ones each
    // solid colour in turn; a word the table lacks is drawn neutral.
    std::vector<Colour> colours;
    bool known = false;
    for (const TornFrameColour& colour : TornFrameColours) {
        if (colour.ColourWord != r.ColourWord) {
            continue;
        }
        known = true;
        if (colour.Fill == SwatchFill::Assorted) {
            for (const TornFrameColour& each : TornFrameColours) {
                if (each.Fill == SwatchFill::Solid) {
                    colours.push_back(Colour{each.Rgb});
                }
            }
        } else if (colour.Fill == SwatchFill::Transparent) {
            colours.push_back(Colour{0xe8f4fa, 0.5});
        } else {
            colours.push_back(Colour{colour.Rgb});
        }
    }
    if (!known) {
        colours.push_back(Colour{0xd0d0d0});
    }
    const auto colourOf = [&](std::int32_t k) {
        return colours[static_cast<std::size_t>(k) % colours.size()];
    };
    for (std::int32_t k = n - 1; k >= 0; --k) {
        const Colour c = colourOf(k);
        shapes.emplace_back(Rect{k * step, -k * step / 2, dw, dh, 0.4,
                                 Filled(c, c.Alpha < 1 ? kAcrylicEdge : EdgeOf(c), kThin)});
    }
    // The first frame's window, under its clear protector.
    const double band = std::min(std::max(12 * s, 1.2), 0.2 * std::min(dw, dh));
    const Rect window{band,          band, dw - 2 * band,
                      dh - 2 * band, 0,    Filled(kPaper, EdgeOf(colourOf(0)), kThin)};
    shapes.emplace_back(window);
    ClearSheet(shapes, window);
    if (!a4) {
        for (const double y : {0.15 * dh, 0.85 * dh - 1.2}) {
            shapes.emplace_back(Rect{-kMargin, y, kMargin + 0.8, 1.2, 0.3,
                                     Filled(Colour{0xa9aeb4}, Colour{0x6b7278}, kThin)});
        }
    }
    std::string caption(kFormatNames[static_cast<std::size_t>(r.TornFormat)]);
    caption += " · ";
    caption += Frames(n);
    shapes.emplace_back(Label{(dw + spreadX) / 2, dh + kMargin + 1.5 + kAscent * kTextSize,
                              kTextSize, std::move(caption), kInk, false});

    std::string title = "Настенная перекидная система ";
    title += kFormatNames[static_cast<std::size_t>(r.TornFormat)];
    title += portrait ? ", книжная, " : ", альбомная, ";
    title += Frames(n);
    title += ", ";
    title += Shortened(r.ColourWord, 40);
    return Boxed(std::move(shapes), std::move(title));
}

// std::llround's rounding, halves away from zero, without its call (a
// drawing writes hundreds of numbers). Exact: `value` less its whole part
// is the fraction it holds, and from 2^52 on it holds none.
long long RoundedHalfAway(double value) {
    const auto whole = static_cast<long long>(value);  // towards zero
    const double fraction = value - static_cast<double>(whole);
    return whole + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0);
}

// The SVG's text, gathered in a buffer on the stack and appended to the
// string a few kilobytes at a time: each of its pieces (thousands in an
// offer) is a copy of known length, not a call of the string's with its
// own check of room.
class SvgText {
  public:
    explicit SvgText(std::string& out) : out_(out) {}
    SvgText(const SvgText&) = delete;
    SvgText& operator=(const SvgText&) = delete;
    ~SvgText() { Flush(); }

    void Put(char c) {
        Room(1);
        *end_++ = c;
    }
    void Put(std::string_view text) {
        if (text.size() > kPiece) {
            Flush();
            out_ += text;
            return;
        }
        Room(text.size());
        end_ = Copy(end_, text);
    }
    void Number(double value) {
        Room(kNumber);
        end_ = WriteNumber(end_, value);
    }

    // ` name="value"`.
    void Attribute(std::string_view name, double value) {
        Room(name.size() + kNumber + 4);
        char* p = end_;
        *p++ = ' ';
        p = Copy(p, name);
        p = Copy(p, "=\"");
        p = WriteNumber(p, value);
        *p++ = '"';
        end_ = p;
    }
    void Attribute(std::string_view name, Colour c) {
        static constexpr char kHex[] = "0123456789abcdef";
        Room(name.size() + 11);
        char* p = end_;
        *p++ = ' ';
        p = Copy(p, name);
        p = Copy(p, "=\"#");
        for (int shift = 20; shift >= 0; shift -= 4) {
            *p++ = kHex[(c.Rgb >> shift) & 0xf];
        }
        *p++ = '"';
        end_ = p;
    }

    // Text as XML character data or an attribute's value: the five markup
    // characters as entities; what XML cannot hold (controls, ill-formed
    // UTF-8, U+FFFE and U+FFFF) as U+FFFD, so that the document stays
    // well-formed. Copied in runs between the characters replaced.
    void Escaped(std::string_view text) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        std::size_t run = 0;
        std::size_t at = 0;
        while (at < text.size()) {
            std::string_view replacement;
            std::size_t length = 1;
            if (bytes[at] < 0x80) {
                replacement = kAsciiReplacements[bytes[at]];
            } else {
                const Utf8Sequence sequence = DecodeUtf8(bytes + at, text.size() - at);
                if (sequence.length == 0 || sequence.code == 0xFFFE || sequence.code == 0xFFFF) {
                    replacement = kNoCharacter;
                }
                length = std::max<std::size_t>(sequence.length, 1);
            }
            if (replacement.empty()) {
                at += length;
                continue;
            }
            Put(text.substr(run, at - run));
            Put(replacement);
            at += length;
            run = at;
        }
        Put(text.substr(run));
    }

  private:
    static constexpr std::string_view kNoCharacter = "\uFFFD";
    // What stands for each ASCII character in the SVG; empty for the
    // character itself.
    static constexpr auto kAsciiReplacements = [] {
        std::array<std::string_view, 0x80> replacements{};
        for (char c = 0; c < 0x20; ++c) {
            replacements[static_cast<std::size_t>(c)] = kNoCharacter;
        }
        replacements['&'] = "&amp;";
        replacements['<'] = "&lt;";
        replacements['>'] = "&gt;";
        replacements['"'] = "&quot;";
        replacements['\''] = "&apos;";
        // Kept as references: a parser would make raw ones spaces or LF.
        replacements['\t'] = "&#9;";
        replacements['\n'] = "&#10;";
        replacements['\r'] = "&#13;";
        return replacements;
    }();

    static constexpr std::size_t kSize = 4096;
    static constexpr std::size_t kPiece = 256;  // longer texts go to the string at once
    static constexpr std::size_t kNumber = 24;  // "-1000000000000000.99" and to spare

    void Room(std::size_t bytes) {
        if (static_cast<std::size_t>(buffer_ + kSize - end_) < bytes) {
            Flush();
        }
    }
    void Flush() {
        out_.append(buffer_, end_);
        end_ = buffer_;
    }

    // The writing itself, where Room has made room, through a pointer of
    // its own: one kept in the object would be read again after each
    // character stored, which might have changed it.
    static char* Copy(char* p, std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        return p + text.size();
    }
    // At most two decimals, no trailing zeros, a full stop whatever the
    // locale. Written from whole hundredths, since the WebAssembly build's
    // C++ library has no std::to_chars for doubles.
    static char* WriteNumber(char* p, double value) {
        if (!std::isfinite(value)) {
            value = 0;
        }
        long long hundredths = RoundedHalfAway(std::clamp(value, -1e15, 1e15) * 100);
        if (hundredths < 0) {
            *p++ = '-';
            hundredths = -hundredths;
        }
        p = std::to_chars(p, p + kNumber, hundredths / 100).ptr;
        const auto rest = static_cast<int>(hundredths % 100);
        if (rest != 0) {
            *p++ = '.';
            *p++ = static_cast<char>('0' + rest / 10);
            if (rest % 10 != 0) {
                *p++ = static_cast<char>('0' + rest % 10);
            }
        }
        return p;
    }

    std::string& out_;
    char buffer_[kSize];
    char* end_ = buffer_;
};

void PutFill(SvgText& svg, const Paint& paint) {
    if (paint.Filled) {
        svg.Attribute("fill", paint.Fill);
        if (paint.Fill.Alpha < 1) {
            svg.Attribute("fill-opacity", paint.Fill.Alpha);
        }
    } else {
        svg.Put(" fill=\"none\"");
    }
}

void PutStroke(SvgText& svg, const Paint& paint) {
    if (paint.StrokeWidth > 0) {
        svg.Attribute("stroke", paint.Stroke);
        if (paint.Stroke.Alpha < 1) {
            svg.Attribute("stroke-opacity", paint.Stroke.Alpha);
        }
        svg.Attribute("stroke-width", paint.StrokeWidth);
        if (paint.Dashed) {
            const DashLengths dash = DashPattern(paint);
            svg.Put(" stroke-dasharray=\"");
            svg.Number(dash.Dash);
            svg.Put(' ');
            svg.Number(dash.Gap);
            svg.Put('"');
        }
    }
}

}  // namespace

DashLengths DashPattern(const Paint& paint) {
    return {std::max(3 * paint.StrokeWidth, 1.0), std::max(2 * paint.StrokeWidth, 0.7)};
}

Drawing DrawRequest(const QuoteRequest& request) {
    return std::visit(
        [](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, FrameRequest>) {
                return DrawFrame(r);
            } else if constexpr (std::is_same_v<R, PocketRequest>) {
                return DrawPocket(r);
            } else {
                return DrawTorn(r);
            }
        },
        request);
}

std::string DrawingSvg(const Drawing& drawing, double widthMm) {
    std::string out;
    out.reserve(256 + 160 * drawing.Shapes.size() + drawing.Title.size());
    AppendDrawingSvg(out, drawing, widthMm);
    return out;
}

void AppendDrawingSvg(std::string& out, const Drawing& drawing, double widthMm) {
    SvgText svg(out);
    svg.Put("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"");
    svg.Number(widthMm);
    svg.Put("mm\" height=\"");
    svg.Number(drawing.Width > 0 ? widthMm * drawing.Height / drawing.Width : 0);
    svg.Put("mm\" viewBox=\"0 0 ");
    svg.Number(drawing.Width);
    svg.Put(' ');
    svg.Number(drawing.Height);
    // The texts' face and centring, said once for all of them.
    svg.Put(
        "\" font-family=\"DejaVu Sans, Arial, sans-serif\" text-anchor=\"middle\""
        " role=\"img\"><title>");
    svg.Escaped(drawing.Title);
    svg.Put("</title>");
    for (const Shape& shape : drawing.Shapes) {
        std::visit(
            [&](const auto& s) {
                using S = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<S, Rect>) {
                    svg.Put("<rect");
                    svg.Attribute("x", s.X);
                    svg.Attribute("y", s.Y);
                    svg.Attribute("width", std::max(s.Width, 0.0));
                    svg.Attribute("height", std::max(s.Height, 0.0));
                    if (s.CornerRadius > 0) {
                        svg.Attribute("rx", s.CornerRadius);
                    }
                    PutFill(svg, s.Paint);
                    PutStroke(svg, s.Paint);
                    svg.Put("/>");
                } else if constexpr (std::is_same_v<S, Circle>) {
                    svg.Put("<circle");
                    svg.Attribute("cx", s.X);
                    svg.Attribute("cy", s.Y);
                    svg.Attribute("r", std::max(s.Radius, 0.0));
                    PutFill(svg, s.Paint);
                    PutStroke(svg, s.Paint);
                    svg.Put("/>");
                } else if constexpr (std::is_same_v<S, Line>) {
                    svg.Put("<line");
                    svg.Attribute("x1", s.X1);
                    svg.Attribute("y1", s.Y1);
                    svg.Attribute("x2", s.X2);
                    svg.Attribute("y2", s.Y2);
                    PutStroke(svg, s.Paint);  // a line has no inside
                    svg.Put("/>");
                } else {
                    svg.Put("<text");
                    svg.Attribute("x", s.X);
                    svg.Attribute("y", s.Y);
                    svg.Attribute("font-size", s.Size);
                    svg.Attribute("fill", s.Colour);
                    if (s.Colour.Alpha < 1) {
                        svg.Attribute("fill-opacity", s.Colour.Alpha);
                    }
                    if (s.Vertical) {
                        svg.Put(" transform=\"rotate(-90 ");
                        svg.Number(s.X);
                        svg.Put(' ');
                        svg.Number(s.Y);
                        svg.Put(")\"");
                    }
                    svg.Put('>');
                    svg.Escaped(s.Text);
                    svg.Put("</text>");
                }
            },
            shape);
    }
    svg.Put("</svg>");
}

}  // namespace framecalc::offer
