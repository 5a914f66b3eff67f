// The drawings of an offer's lines as the customer reads them: the product
// in its true proportions, its sizes written on it, its options shown (the
// moulding's colour, the backing, the sheet, the pocket's mounting and
// depth, the flip system's frames in their colour), everything inside the
// drawing's box at a size that reads on paper, and its SVG's texts escaped.
// That the SVG parses as XML is drawing_svg_test.py's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "form/torn_colours.h"
#include "offer/drawing.h"

namespace framecalc::offer {
namespace {

// Copies out the shapes of one kind in the order they are drawn. The tests lean on that order
// where a later shape covers an earlier one.
template <class S>
std::vector<S> All(const Drawing& drawing) {
    std::vector<S> shapes;
    for (const Shape& shape : drawing.Shapes) {
        if (const S* s = std::get_if<S>(&shape)) {
            shapes.push_back(*s);
        }
    }
    return shapes;
}

// The channels are unpacked from 0xRRGGBB: 0x102030 gives 16, 32 and 48. They are returned as
// doubles so that a difference such as green minus blue can go below zero instead of wrapping
// round.
double Red(Colour c) {
    return (c.Rgb >> 16) & 0xff;
}
double Green(Colour c) {
    return (c.Rgb >> 8) & 0xff;
}
double Blue(Colour c) {
    return c.Rgb & 0xff;
}

// What a moulding of each material looks like: white, a neutral grey, a
// yellowish metal.
bool LooksWhite(Colour c) {
    return Red(c) > 235 && Green(c) > 235 && Blue(c) > 235;
}
// Neutral means that the channels differ by less than 20. The limits on red keep the grey apart
// from white above and from dark lines below.
bool LooksSilver(Colour c) {
    return std::max({Red(c), Green(c), Blue(c)}) - std::min({Red(c), Green(c), Blue(c)}) < 20 &&
           Red(c) > 140 && Red(c) < 225;
}
// Green has to exceed blue by more than 60, which no neutral grey does, so a gold moulding cannot
// be mistaken for a silver one.
bool LooksGold(Colour c) {
    return Red(c) > 150 && Red(c) > Green(c) && Green(c) - Blue(c) > 60;
}
bool LooksBrown(Colour c) {
    return Red(c) > Green(c) && Green(c) > Blue(c) && Red(c) < 180;
}
// This has no upper limit, so it also accepts white, and it overlaps LooksSilver where red is 200
// to 224. A caller looking for a board must therefore rule out the moulding's own colour
// separately.
bool LooksLightGrey(Colour c) {
    return std::max({Red(c), Green(c), Blue(c)}) - std::min({Red(c), Green(c), Blue(c)}) < 20 &&
           Red(c) >= 200;
}

std::int32_t Area(const Rect& r) {
    return static_cast<std::int32_t>(r.Width * r.Height);
}

// A label's extent, at about 0.6 of its height per character (code point).
struct Extent {
    double Left, Top, Right, Bottom;
};
// A stroke lies half inside and half outside the outline it follows, so half its width is added on
// each side. Without it a shape could pass as inside the box while its edge is cut off.
Extent ExtentOf(const Shape& shape) {
    if (const auto* r = std::get_if<Rect>(&shape)) {
        const double h = r->Paint.StrokeWidth / 2;
        return {r->X - h, r->Y - h, r->X + r->Width + h, r->Y + r->Height + h};
    }
    if (const auto* c = std::get_if<Circle>(&shape)) {
        const double r = c->Radius + c->Paint.StrokeWidth / 2;
        return {c->X - r, c->Y - r, c->X + r, c->Y + r};
    }
    if (const auto* l = std::get_if<Line>(&shape)) {
        const double h = l->Paint.StrokeWidth / 2;
        return {std::min(l->X1, l->X2) - h, std::min(l->Y1, l->Y2) - h, std::max(l->X1, l->X2) + h,
                std::max(l->Y1, l->Y2) + h};
    }
    const auto& t = std::get<Label>(shape);
    // Counts the bytes that do not continue a UTF-8 sequence (those not of the form 10xxxxxx).
    // "оргалит" is 14 bytes but 7 characters; counting bytes would double the width of Russian
    // labels.
    const double characters =
        static_cast<double>(std::count_if(t.Text.begin(), t.Text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    // X and Y are the middle of the text along its run, so it reaches half its length to either
    // side. "300" at size 4 gives 0.6 × 4 × 3 / 2 = 3.6 each way.
    const double half = 0.6 * t.Size * characters / 2;
    // Text turned by -90 degrees reads upwards: its height above the baseline (0.8 of the size)
    // points left and its descent (0.25) points right, while its length runs along Y.
    if (t.Vertical) {
        return {t.X - 0.8 * t.Size, t.Y - half, t.X + 0.25 * t.Size, t.Y + half};
    }
    return {t.X - half, t.Y - 0.8 * t.Size, t.X + half, t.Y + 0.25 * t.Size};
}

// What every drawing must be: a box 100 units wide (texts in it read on
// paper at 60 mm wide when they are 3 units high or more) holding all its
// shapes, a title, few enough shapes.
void ExpectWellDrawn(const Drawing& drawing) {
    EXPECT_EQ(drawing.Width, 100);
    EXPECT_GT(drawing.Height, 10);
    EXPECT_LT(drawing.Height, 110);
    EXPECT_FALSE(drawing.Title.empty());
    EXPECT_LE(drawing.Shapes.size(), 300u);
    // The bounds have no tolerance and include the strokes. A NaN coordinate fails here as well,
    // because every comparison with it is false.
    for (const Shape& shape : drawing.Shapes) {
        const Extent e = ExtentOf(shape);
        EXPECT_GE(e.Left, 0) << drawing.Title << " shape " << shape.index();
        EXPECT_GE(e.Top, 0) << drawing.Title << " shape " << shape.index();
        EXPECT_LE(e.Right, drawing.Width) << drawing.Title << " shape " << shape.index();
        EXPECT_LE(e.Bottom, drawing.Height) << drawing.Title << " shape " << shape.index();
        if (const auto* label = std::get_if<Label>(&shape)) {
            // At 60 mm for 100 units a unit is 0.6 mm, so the smallest label allowed is 1.8 mm
            // high.
            EXPECT_GE(label->Size, 3) << label->Text;
        }
    }
}

// The match is on the whole text, and the direction is part of it: a 50 x 50 frame has two labels
// reading "50", and only the direction tells the width from the height.
std::optional<Label> LabelWith(const Drawing& drawing, std::string_view text, bool vertical) {
    for (const Label& label : All<Label>(drawing)) {
        if (label.Text == text && label.Vertical == vertical) {
            return label;
        }
    }
    return std::nullopt;
}

// The product's outline and its sizes: the width written below it, centred
// under it, the height left of it, centred beside it.
void ExpectSizes(const Drawing& drawing, const Rect& outline, std::string_view width,
                 std::string_view height) {
    const std::optional<Label> w = LabelWith(drawing, width, false);
    const std::optional<Label> h = LabelWith(drawing, height, true);
    // A fatal failure leaves only this helper, not the test that called it. It is needed before
    // the labels are dereferenced below.
    ASSERT_TRUE(w) << "no width " << width << " on " << drawing.Title;
    ASSERT_TRUE(h) << "no height " << height << " on " << drawing.Title;
    EXPECT_NEAR(w->X, outline.X + outline.Width / 2, 1e-9);
    // Y is the baseline, so the top of the digits, 0.8 of the size above it, must clear the bottom
    // of the outline. The height's label is checked likewise by its descent, which faces the
    // product.
    EXPECT_GT(w->Y - w->Size * 0.8, outline.Y + outline.Height);
    EXPECT_NEAR(h->Y, outline.Y + outline.Height / 2, 1e-9);
    EXPECT_LT(h->X + h->Size * 0.25, outline.X);
}

void ExpectProportions(const Rect& outline, double width, double height) {
    ASSERT_GT(outline.Height, 0);
    // Divides one ratio by the other and compares with 1, so the tolerance is relative and means
    // the same for 300 x 200 as for a side of 2147483647. An outline of 60 x 40 for 300 x 200
    // gives 1.5 / 1.5 = 1.
    EXPECT_NEAR(outline.Width / outline.Height / (width / height), 1, 1e-9)
        << outline.Width << " x " << outline.Height;
}

// ---------------------------------------------------------------- frames

struct FrameCase {
    // The typed text and the number it stands for are held apart, because the request takes the
    // first while the proportions and the written sizes are checked against the second.
    std::string_view Width, Height;  // as typed
    double W, H;                     // what they say
    FrameMaterial Material;
    FrameBase Base;
    bool Sheet;
};

// Gtest finds this operator for the parameter's type and prints a failing case with it, instead of
// its raw bytes.
std::ostream& operator<<(std::ostream& out, const FrameCase& c) {
    return out << c.Width << "x" << c.Height << " material " << static_cast<int>(c.Material)
               << " base " << static_cast<int>(c.Base) << (c.Sheet ? " sheet" : "");
}

class FrameDrawingTest : public testing::TestWithParam<FrameCase> {};

// The moulding is found first, by colour alone, and the board and the sheet are then recognised by
// where they lie relative to it. A moulding not found ends the test, since nothing after it could
// be judged.
TEST_P(FrameDrawingTest, ShowsTheFrameToScaleInItsMaterialsWithItsSizes) {
    const FrameCase& c = GetParam();
    FrameRequest request;
    request.WidthText = c.Width;
    request.HeightText = c.Height;
    request.FrameMaterial = c.Material;
    request.FrameBase = c.Base;
    request.Steklo = c.Sheet;
    const Drawing drawing = DrawRequest(request);
    ExpectWellDrawn(drawing);

    // The predicate is kept as a pointer because it serves twice: to find the moulding, and to
    // exclude rects of its colour from the search for the board.
    const auto looks = c.Material == FrameMaterial::Plastic  ? &LooksWhite
                       : c.Material == FrameMaterial::Silver ? &LooksSilver
                                                             : &LooksGold;
    // The moulding: the greatest rect in its colour, the frame's outline.
    std::optional<Rect> moulding;
    for (const Rect& r : All<Rect>(drawing)) {
        if (r.Paint.Filled && looks(r.Paint.Fill) && (!moulding || Area(r) > Area(*moulding))) {
            moulding = r;
        }
    }
    ASSERT_TRUE(moulding) << "no moulding in its colour on " << drawing.Title;
    ExpectProportions(*moulding, c.W, c.H);
    // The sizes go through long long because to_string of a double would give "300.000000". It
    // also holds the largest size in the table, 2147483647.
    ExpectSizes(drawing, *moulding, std::to_string(static_cast<long long>(c.W)),
                std::to_string(static_cast<long long>(c.H)));
    // Its edge drawn, or a white moulding would not show on white paper.
    EXPECT_GT(moulding->Paint.StrokeWidth, 0);

    // The backing: a board of its colour and of the frame's size behind
    // the frame, showing beyond it, and named below it.
    const auto boardLooks = c.Base == FrameBase::Orgalit ? &LooksBrown : &LooksLightGrey;
    bool boardShows = false;
    for (const Rect& r : All<Rect>(drawing)) {
        // Full opacity rules out the sheet, and the moulding's colour is ruled out because silver
        // and white can both pass for light grey. The board must have the moulding's size and
        // reach past it on the right and at the bottom, which is the part that the customer sees.
        if (r.Paint.Filled && r.Paint.Fill.Alpha == 1 && boardLooks(r.Paint.Fill) &&
            !looks(r.Paint.Fill) && std::abs(r.Width - moulding->Width) < 1e-9 &&
            std::abs(r.Height - moulding->Height) < 1e-9 &&
            r.X + r.Width > moulding->X + moulding->Width &&
            r.Y + r.Height > moulding->Y + moulding->Height) {
            boardShows = true;
        }
    }
    const bool namesOrgalit = LabelWith(drawing, "оргалит", false).has_value();
    const bool namesPlastic = LabelWith(drawing, "пластик 4 мм", false).has_value();
    // These compare for equality both ways, so a board or a name that the request did not ask for
    // fails just as a missing one does.
    EXPECT_EQ(boardShows, c.Base != FrameBase::None);
    EXPECT_EQ(namesOrgalit, c.Base == FrameBase::Orgalit);
    EXPECT_EQ(namesPlastic, c.Base == FrameBase::Plastic4);

    // The sheet: a light blue see-through layer inside the moulding, with
    // a glare line on it, and named.
    std::optional<Rect> sheet;
    for (const Rect& r : All<Rect>(drawing)) {
        // The comparisons are strict, so the sheet has to leave a rim of moulding on all four
        // sides.
        if (r.Paint.Filled && r.Paint.Fill.Alpha < 1 && Blue(r.Paint.Fill) > Red(r.Paint.Fill) &&
            r.X > moulding->X && r.X + r.Width < moulding->X + moulding->Width &&
            r.Y > moulding->Y && r.Y + r.Height < moulding->Y + moulding->Height) {
            sheet = r;
        }
    }
    EXPECT_EQ(sheet.has_value(), c.Sheet);
    EXPECT_EQ(LabelWith(drawing, "оргстекло", false).has_value(), c.Sheet);
    // At extreme proportions there is no room for a glare line, so none is demanded of a sheet one
    // unit or less across. A 50 x 3000 frame in a box under 110 high is less than 2 units wide.
    if (sheet && sheet->Width > 1 && sheet->Height > 1) {
        bool glare = false;
        for (const Line& l : All<Line>(drawing)) {
            // The Y ends are sorted because the line may slope either way.
            glare = glare || (LooksWhite(l.Paint.Stroke) && l.X1 >= sheet->X &&
                              l.X2 <= sheet->X + sheet->Width && std::min(l.Y1, l.Y2) >= sheet->Y &&
                              std::max(l.Y1, l.Y2) <= sheet->Y + sheet->Height);
        }
        EXPECT_TRUE(glare);
    }
}

constexpr auto kPlastic = FrameMaterial::Plastic;
constexpr auto kSilver = FrameMaterial::Silver;
constexpr auto kGold = FrameMaterial::Gold;
// In the last case the texts are hexadecimal with a leading space: 0x12C is 256 + 32 + 12 = 300
// and $C8 is 200. The labels must then read "300" and "200" and not repeat what was typed.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameDrawingTest,
    testing::Values(FrameCase{"300", "200", 300, 200, kPlastic, FrameBase::Orgalit, false},
                    FrameCase{"300", "200", 300, 200, kSilver, FrameBase::Orgalit, true},
                    FrameCase{"300", "200", 300, 200, kGold, FrameBase::Plastic4, true},
                    FrameCase{"300", "200", 300, 200, kPlastic, FrameBase::None, true},
                    FrameCase{"300", "200", 300, 200, kSilver, FrameBase::None, false},
                    FrameCase{"1000", "200", 1000, 200, kGold, FrameBase::Orgalit, false},
                    FrameCase{"200", "1000", 200, 1000, kPlastic, FrameBase::Plastic4, false},
                    FrameCase{"50", "50", 50, 50, kSilver, FrameBase::Orgalit, true},
                    // The extremes the engine accepts: still drawn, still in the box.
                    FrameCase{"50", "3000", 50, 3000, kGold, FrameBase::Orgalit, true},
                    FrameCase{"3000", "50", 3000, 50, kPlastic, FrameBase::Plastic4, true},
                    FrameCase{"2147483647", "50", 2147483647, 50, kSilver, FrameBase::None, true},
                    FrameCase{"50", "2147483647", 50, 2147483647, kGold, FrameBase::Orgalit, false},
                    // The sizes as the engine reads them, not as typed.
                    FrameCase{" 0x12C", "$C8", 300, 200, kPlastic, FrameBase::Orgalit, true}));

// ---------------------------------------------------------------- pockets

enum class Mount { None, Tape, Holders };

// Mounting has a third state, None, which the request expresses with a separate flag and not with
// a value of PocketMounting.
struct PocketCase {
    std::int32_t W, H;
    PocketKind Kind;
    Mount Mounting;
};

std::ostream& operator<<(std::ostream& out, const PocketCase& c) {
    return out << c.W << "x" << c.H << (c.Kind == PocketKind::Deep ? " deep" : " flat")
               << " mounting " << static_cast<int>(c.Mounting);
}

class PocketDrawingTest : public testing::TestWithParam<PocketCase> {};

TEST_P(PocketDrawingTest, ShowsThePocketToScaleWithItsMountingAndDepth) {
    const PocketCase& c = GetParam();
    PocketRequest request;
    request.WidthText = std::to_string(c.W);
    request.HeightText = std::to_string(c.H);
    request.PocketKind = c.Kind;
    // For None the flag is false while PocketMounting is still set to Tape below. The drawing must
    // obey the flag: tape drawn from the leftover value would fail the check on dashed shapes.
    request.MountingApplies = c.Mounting != Mount::None;
    request.PocketMounting =
        c.Mounting == Mount::Holders ? PocketMounting::Holders : PocketMounting::Tape;
    const Drawing drawing = DrawRequest(request);
    ExpectWellDrawn(drawing);

    // The pocket: a clear (see-through) panel, the leftmost.
    const std::vector<Rect> rects = All<Rect>(drawing);
    ASSERT_FALSE(rects.empty());
    // Of rects that start at the same X the larger one wins, so something drawn along the panel's
    // left edge is not taken for the panel. The list was checked not to be empty because the
    // result is dereferenced at once.
    const Rect panel =
        *std::min_element(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) {
            return a.X < b.X || (a.X == b.X && a.Width * a.Height > b.Width * b.Height);
        });
    EXPECT_TRUE(panel.Paint.Filled && panel.Paint.Fill.Alpha < 1);
    EXPECT_GT(panel.Paint.StrokeWidth, 0);
    ExpectProportions(panel, c.W, c.H);
    ExpectSizes(drawing, panel, std::to_string(c.W), std::to_string(c.H));

    // Holders: four circles, one at each corner of the panel.
    const std::vector<Circle> circles = All<Circle>(drawing);
    if (c.Mounting == Mount::Holders) {
        ASSERT_EQ(circles.size(), 4u);
        // Each circle is reduced to a pair: in the left half or not, in the upper half or not.
        // Four different pairs mean one holder in each quarter, whatever order they are drawn in.
        std::set<std::pair<bool, bool>> corners;
        for (const Circle& circle : circles) {
            EXPECT_GE(circle.X, panel.X);
            EXPECT_LE(circle.X, panel.X + panel.Width);
            EXPECT_GE(circle.Y, panel.Y);
            EXPECT_LE(circle.Y, panel.Y + panel.Height);
            corners.insert(
                {circle.X < panel.X + panel.Width / 2, circle.Y < panel.Y + panel.Height / 2});
        }
        // On a sliver the holders may meet in the middle, so their corners are not told apart
        // there. A 10 x 3000 pocket in a box under 110 high is less than 0.4 wide.
        if (panel.Width > 10 && panel.Height > 10) {
            EXPECT_EQ(corners.size(), 4u);
        }
    } else {
        EXPECT_TRUE(circles.empty());
    }
    // Tape: dashed strips inside the panel, and nothing dashed otherwise.
    std::size_t dashed = 0;
    for (const Shape& shape : drawing.Shapes) {
        std::visit(
            [&](const auto& s) {
                // A Label carries a colour and no Paint, so the body must be discarded at compile
                // time for it; an ordinary if would not compile.
                if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, Label>) {
                    if (s.Paint.Dashed && s.Paint.StrokeWidth > 0) {
                        const Extent e = ExtentOf(s);
                        // The small allowance is for rounding where a strip ends exactly on the
                        // panel's edge.
                        EXPECT_GE(e.Left, panel.X - 1e-9);
                        EXPECT_LE(e.Right, panel.X + panel.Width + 1e-9);
                        ++dashed;
                    }
                }
            },
            shape);
    }
    // Holders and no mounting both require that nothing at all is dashed.
    EXPECT_EQ(dashed > 0, c.Mounting == Mount::Tape);

    // A deep pocket: its side beside it, as tall as it, right of it, and
    // the depth written; a flat one has none.
    bool side = false;
    for (const Rect& r : rects) {
        // The side must begin beyond the panel's right edge and share its height to within
        // rounding, which tells it from rects drawn on the panel itself. It is see-through like
        // the panel.
        side = side || (r.X > panel.X + panel.Width && std::abs(r.Height - panel.Height) < 1e-9 &&
                        r.Paint.Filled && r.Paint.Fill.Alpha < 1);
    }
    EXPECT_EQ(side, c.Kind == PocketKind::Deep);
    EXPECT_EQ(LabelWith(drawing, "20–50", false).has_value(), c.Kind == PocketKind::Deep);
}

// Besides the usual sizes, the table joins the slimmest pockets with each mounting and with depth,
// where the strips, the circles and the side have least room.
INSTANTIATE_TEST_SUITE_P(Pockets, PocketDrawingTest,
                         testing::Values(PocketCase{300, 200, PocketKind::Flat, Mount::Tape},
                                         PocketCase{300, 200, PocketKind::Flat, Mount::Holders},
                                         PocketCase{300, 200, PocketKind::Flat, Mount::None},
                                         PocketCase{210, 297, PocketKind::Deep, Mount::None},
                                         PocketCase{210, 297, PocketKind::Deep, Mount::Tape},
                                         PocketCase{1000, 200, PocketKind::Deep, Mount::Holders},
                                         PocketCase{10, 10, PocketKind::Flat, Mount::Holders},
                                         PocketCase{10, 3000, PocketKind::Flat, Mount::Tape},
                                         PocketCase{3000, 10, PocketKind::Deep, Mount::None},
                                         PocketCase{10, 3000, PocketKind::Deep, Mount::Holders},
                                         PocketCase{2147483647, 10, PocketKind::Flat,
                                                    Mount::Holders}));

// ---------------------------------------------------------- flip systems

struct TornCase {
    // Colour is the word as the request has it, and the test looks it up in TornFrameColours for
    // what to expect. Caption is written out in full, so that the noun's ending is checked with
    // the count.
    std::int32_t Frames;
    TornFormat Format;
    TornOrientation Orientation;
    std::string_view Colour;
    std::string_view Caption;  // its format and count
};

std::ostream& operator<<(std::ostream& out, const TornCase& c) {
    return out << c.Frames << " frames format " << static_cast<int>(c.Format) << " orientation "
               << static_cast<int>(c.Orientation) << " " << c.Colour;
}

class TornDrawingTest : public testing::TestWithParam<TornCase> {};

TEST_P(TornDrawingTest, ShowsItsFramesOfTheirFormatInTheirColour) {
    const TornCase& c = GetParam();
    TornRequest request;
    request.FramesText = std::to_string(c.Frames);
    request.TornFormat = c.Format;
    request.TornOrientation = c.Orientation;
    request.ColourWord = c.Colour;
    const Drawing drawing = DrawRequest(request);
    ExpectWellDrawn(drawing);

    // The frames: the rects of the format's proportions, one per frame.
    const double paper[3][2] = {{210, 297}, {297, 420}, {420, 594}};
    // The rows run A4, A3, A2, so this index relies on the enumerators having the values 0, 1 and
    // 2 in that order.
    const auto& size = paper[static_cast<int>(c.Format)];
    const bool portrait = c.Orientation == TornOrientation::Portrait;
    // For A4 this is 210 / 297 = 0.707 upright and 297 / 210 = 1.414 on its side.
    const double aspect = portrait ? size[0] / size[1] : size[1] / size[0];
    std::vector<Rect> frames;
    for (const Rect& r : All<Rect>(drawing)) {
        // The tolerance is tight enough to tell A3 (297 / 420 = 0.70714) from A4 (0.70707). A2 has
        // exactly A4's ratio, 420 / 594 being 210 / 297 doubled, so only the caption tells those
        // two apart.
        if (r.Height > 0 && std::abs(r.Width / r.Height / aspect - 1) < 1e-9) {
            frames.push_back(r);
        }
    }
    // Any other rect of exactly these proportions, a base for instance, would be counted as a
    // frame and fail here.
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(c.Frames)) << drawing.Title;
    // All of them to be seen: the first whole, each other one's edge
    // beside the one in front of it.
    for (std::size_t k = 1; k < frames.size(); ++k) {
        // Later shapes cover earlier ones, so the last frame is the front one. Each frame must
        // start further left than the one drawn before it, which leaves the right edge of the one
        // behind in view.
        EXPECT_GT(frames[k - 1].X, frames[k].X);
    }

    // A word that is not in the table is allowed: the iterator is then at the end, which is
    // checked before each use, and the frames need only share a single colour.
    const auto table = std::find_if(TornFrameColours.begin(), TornFrameColours.end(),
                                    [&](const auto& t) { return t.ColourWord == c.Colour; });
    std::set<std::uint32_t> colours;
    for (const Rect& frame : frames) {
        ASSERT_TRUE(frame.Paint.Filled);
        colours.insert(frame.Paint.Fill.Rgb);
        if (table != TornFrameColours.end() && table->Fill == SwatchFill::Solid) {
            // The solid colour must be the table's exactly and fully opaque, so that the frames
            // match the swatch of the same word.
            EXPECT_EQ(frame.Paint.Fill, (Colour{table->Rgb, 1}));
        }
        if (table != TornFrameColours.end() && table->Fill == SwatchFill::Transparent) {
            EXPECT_LT(frame.Paint.Fill.Alpha, 1);  // the base seen through them
        }
    }
    if (table != TornFrameColours.end() && table->Fill == SwatchFill::Assorted) {
        // The table's solid colours in turn.
        std::set<std::uint32_t> solid;
        for (const TornFrameColour& t : TornFrameColours) {
            if (t.Fill == SwatchFill::Solid) {
                solid.insert(t.Rgb);
            }
        }
        // With fewer frames than solid colours, each frame must have a colour of its own; with
        // more, every solid colour must appear. Repeating a colour before the rest are used fails
        // here.
        EXPECT_EQ(colours.size(), std::min<std::size_t>(solid.size(), frames.size()));
        for (std::uint32_t rgb : colours) {
            EXPECT_TRUE(solid.contains(rgb)) << std::hex << rgb;
        }
    } else {
        EXPECT_EQ(colours.size(), 1u);
    }

    EXPECT_TRUE(LabelWith(drawing, c.Caption, false))
        << "no " << c.Caption << " on " << drawing.Title;
    // The title has to name the colour and the orientation, since a listener who cannot see the
    // drawing has nothing else to learn them from.
    EXPECT_NE(drawing.Title.find(c.Colour), std::string::npos) << drawing.Title;
    EXPECT_NE(drawing.Title.find(portrait ? "книжная" : "альбомная"), std::string::npos);
}

constexpr auto kA4 = TornFormat::A4;
constexpr auto kA3 = TornFormat::A3;
constexpr auto kA2 = TornFormat::A2;
constexpr auto kPortrait = TornOrientation::Portrait;
constexpr auto kLandscape = TornOrientation::Landscape;
// The counts are picked for the Russian noun after a number: 1 and 21 take "рамка", 2, 3, 4 and 22
// take "рамки", 5 and 50 take "рамок". 11, 12 and 14 also take "рамок", against what their last
// digit suggests.
INSTANTIATE_TEST_SUITE_P(
    FlipSystems, TornDrawingTest,
    testing::Values(TornCase{1, kA4, kPortrait, "синяя", "А4 · 1 рамка"},
                    TornCase{2, kA4, kPortrait, "зеленая", "А4 · 2 рамки"},
                    TornCase{5, kA3, kPortrait, "красная", "А3 · 5 рамок"},
                    TornCase{11, kA2, kLandscape, "оранжевая", "А2 · 11 рамок"},
                    TornCase{12, kA3, kLandscape, "желтая", "А3 · 12 рамок"},
                    TornCase{21, kA4, kLandscape, "прозрачная", "А4 · 21 рамка"},
                    TornCase{22, kA2, kPortrait, "белая", "А2 · 22 рамки"},
                    TornCase{3, kA4, kPortrait, "серая", "А4 · 3 рамки"},
                    TornCase{50, kA4, kPortrait, "черная", "А4 · 50 рамок"},
                    TornCase{50, kA2, kLandscape, "разноцветная", "А2 · 50 рамок"},
                    TornCase{4, kA3, kPortrait, "разноцветная", "А3 · 4 рамки"},
                    TornCase{14, kA4, kPortrait, "сиреневая", "А4 · 14 рамок"}));

// A request the engine refuses, drawn all the same by a caller that did
// not ask the engine first: finite, in the box, never more than fifty frames.
TEST(DrawRequestTest, DrawsARefusedRequestAtTheNearestValidSizes) {
    // The four requests cover zero, a negative number, a text that is no number, and counts far
    // above and below the valid range.
    FrameRequest zero;
    zero.WidthText = "0";
    zero.HeightText = "-5";
    PocketRequest text;
    text.WidthText = "абв";
    TornRequest many;
    many.FramesText = "2147483647";
    TornRequest none;
    none.FramesText = "-1";
    for (const QuoteRequest& request :
         {QuoteRequest(zero), QuoteRequest(text), QuoteRequest(many), QuoteRequest(none)}) {
        const Drawing drawing = DrawRequest(request);
        ExpectWellDrawn(drawing);
        for (const Shape& shape : drawing.Shapes) {
            const Extent e = ExtentOf(shape);
            // One sum tests all four sides, because an infinity or a NaN in any of them leaves the
            // sum not finite.
            EXPECT_TRUE(std::isfinite(e.Left + e.Top + e.Right + e.Bottom)) << drawing.Title;
        }
    }
    // Both requests differ only in the count, so a drawing held to fifty frames cannot have more
    // shapes than the one that asks for fifty.
    EXPECT_LE(DrawRequest(many).Shapes.size(),
              DrawRequest(TornRequest{.FramesText = "50"}).Shapes.size());
}

// The colour word is free text: a long one is cut short in the title, which
// a screen reader reads out whole, and draws the frames in a neutral grey.
TEST(DrawRequestTest, KeepsAnUnknownColourWordShortInTheTitle) {
    // The letter takes two bytes in UTF-8, so a million of them fill the 2,000,000 bytes reserved
    // below.
    TornRequest request;
    request.ColourWord.reserve(2'000'000);
    for (int i = 0; i < 1'000'000; ++i) {
        request.ColourWord += "я";
    }
    const Drawing drawing = DrawRequest(request);
    ExpectWellDrawn(drawing);
    EXPECT_LT(drawing.Title.size(), 300u) << drawing.Title.substr(0, 400);
    // Finding whole letters right before the ellipsis shows that the cut fell between characters.
    // A cut by bytes could leave half a letter there.
    EXPECT_NE(drawing.Title.find("яяя…"), std::string::npos) << drawing.Title;
    // The limit is on the whole SVG, so the long word may not slip in through a label or an
    // attribute either.
    EXPECT_LT(DrawingSvg(drawing, 60).size(), 10'000u);
}

// ------------------------------------------------------------------ SVG

TEST(DrawingSvgTest, IsSizedInMillimetresInTheBoxProportion) {
    // The height in millimetres follows from the box: 60 × 62.5 / 100 = 37.5.
    Drawing drawing;
    drawing.Width = 100;
    drawing.Height = 62.5;
    drawing.Title = "Рамка";
    drawing.Shapes.push_back(Rect{1.005, 2, 3.333333, 4, 0, Paint{}});
    const std::string svg = DrawingSvg(drawing, 60);
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // text begins with the root element and no XML declaration.
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find("width=\"60mm\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("height=\"37.5mm\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("viewBox=\"0 0 100 62.5\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<title>Рамка</title>"), std::string::npos) << svg;
    // Short numbers: two decimals at most.
    EXPECT_NE(svg.find("width=\"3.33\""), std::string::npos) << svg;
    // The search above would also accept the short number beside a long one elsewhere; this
    // excludes the long form from the whole text.
    EXPECT_EQ(svg.find("3.333"), std::string::npos) << svg;
    EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>");
}

// Numbers as the SVG has them: a full stop, two decimals at most, no
// trailing zeros, no "-0", nothing but digits for a value out of range;
// hundredths rounded half away from zero, as the value stands (0.00499...
// is no half, though adding 0.5 to its hundredths gives 1).
struct NumberCase {
    double Value;
    std::string_view Written;
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c) {
    return out << c.Value << " as " << c.Written;
}

class SvgNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(SvgNumberTest, IsShortAndPlain) {
    Drawing drawing;
    drawing.Width = 100;
    drawing.Height = 50;
    // The value is put in as a circle's centre and only that attribute is read back. The circle
    // may lie far outside the box, as the writer is tested here and not the layout.
    drawing.Shapes.push_back(Circle{GetParam().Value, 1, 1, Paint{}});
    const std::string svg = DrawingSvg(drawing, 60);
    const std::string expected = "cx=\"" + std::string(GetParam().Written) + "\"";
    EXPECT_NE(svg.find(expected), std::string::npos) << expected << " in " << svg;
}

// 0.125 is exact in binary, so it is a true half and becomes 0.13, while the double nearest to
// 1.005 lies just below it and becomes 1. The last value is 4503599627370497 hundredths, one above
// 2^52, where doubles are whole numbers and adding 0.5 before rounding down would give the next
// hundredth. 1e300 is held at 10^15, and NaN is written as 0.
INSTANTIATE_TEST_SUITE_P(
    Numbers, SvgNumberTest,
    testing::Values(NumberCase{0, "0"}, NumberCase{12, "12"}, NumberCase{2.5, "2.5"},
                    NumberCase{0.05, "0.05"}, NumberCase{3.14159, "3.14"}, NumberCase{9.999, "10"},
                    NumberCase{-1.25, "-1.25"}, NumberCase{-0.004, "0"},
                    NumberCase{1234567.891, "1234567.89"}, NumberCase{1e300, "1000000000000000"},
                    NumberCase{std::nan(""), "0"}, NumberCase{0.125, "0.13"},
                    NumberCase{-0.125, "-0.13"}, NumberCase{99.995, "100"}, NumberCase{1.005, "1"},
                    NumberCase{0.004999999999999999, "0"},
                    NumberCase{45035996273704.97, "45035996273704.97"}));

TEST(DrawingSvgTest, WritesAColourWordOfMarkupAsText) {
    TornRequest request;
    request.ColourWord = "<script>&amp;\"'</title>";
    const std::string svg = DrawingSvg(DrawRequest(request), 60);
    EXPECT_EQ(svg.find("<script>"), std::string::npos) << svg;
    // An ampersand that already looks like an entity is escaped again, as "&amp;amp;", so that the
    // reader sees the word as it was typed. Left alone, it would be shown as a bare "&".
    EXPECT_EQ(svg.find("&amp;\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("&lt;script&gt;&amp;amp;&quot;&apos;&lt;/title&gt;"), std::string::npos)
        << svg;
    // One title, one root element.
    EXPECT_EQ(svg.find("</title>"), svg.rfind("</title>"));
    EXPECT_EQ(svg.find("<svg"), svg.rfind("<svg"));
}

TEST(DrawingSvgTest, WritesNoCharacterThatXmlCannotHold) {
    Drawing drawing;
    drawing.Width = 100;
    drawing.Height = 50;
    // The literal is split because a hex escape takes in every hex digit after it: "\x01b" would
    // be one escape, not a control character and a "b". The three bytes after "c" are U+FFFE,
    // well-formed UTF-8 that XML still does not allow.
    drawing.Title =
        "a\x01"
        "b\xff"
        "c\xef\xbf\xbe"
        "d";
    // The NUL is added as a single character, since appending it as a C string would add nothing.
    drawing.Title += '\0';
    drawing.Title += 'e';
    // A label takes its text by another route than the title, so it gets a control character of
    // its own.
    drawing.Shapes.push_back(Label{50, 25, 4, "\x1b[0m", Colour{}, false});
    const std::string svg = DrawingSvg(drawing, 60);
    for (const char c : svg) {
        const auto byte = static_cast<unsigned char>(c);
        // This runs over the whole SVG, markup included, so the writer may not use line breaks or
        // tabs between elements either.
        EXPECT_FALSE(byte < 0x20 || byte == 0xff) << static_cast<int>(byte);
    }
    EXPECT_EQ(svg.find("\xef\xbf\xbe"), std::string::npos);
    // Each character that cannot be held turns into exactly one replacement mark, and the letters
    // around it survive in order. Dropping it, or stopping at the NUL, would fail.
    EXPECT_NE(svg.find("<title>a\uFFFDb\uFFFDc\uFFFDd\uFFFDe</title>"), std::string::npos) << svg;
}

TEST(DrawingSvgTest, DrawsEveryKindOfShape) {
    Drawing drawing;
    drawing.Width = 100;
    drawing.Height = 50;
    drawing.Title = "t";
    // Each paint sets only half of its fields: this one has no fill, which must come out as
    // "none", and the other has no stroke, which must not come out as a stroke of width 0.
    Paint dashed;
    dashed.Stroke = Colour{0x102030};
    dashed.StrokeWidth = 0.5;
    dashed.Dashed = true;
    Paint filled;
    filled.Filled = true;
    filled.Fill = Colour{0xabcdef, 0.25};
    drawing.Shapes = {Rect{1, 2, 3, 4, 0.5, dashed}, Circle{5, 6, 7, filled},
                      Line{8, 9, 10, 11, dashed}, Label{12, 13, 4, "300", Colour{0xff0000}, true}};
    const std::string svg = DrawingSvg(drawing, 60);
    // The parts hold several attributes in a row, so they fix their order as well as their values.
    // Reordering them in the writer fails here even though the picture stays the same.
    for (const std::string_view part :
         {"<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\" rx=\"0.5\" fill=\"none\" "
          "stroke=\"#102030\"",
          "stroke-dasharray=",
          "<circle cx=\"5\" cy=\"6\" r=\"7\" fill=\"#abcdef\" fill-opacity=\"0.25\"",
          "<line x1=\"8\" y1=\"9\" x2=\"10\" y2=\"11\"", "fill=\"#ff0000\"",
          "transform=\"rotate(-90 12 13)\">300</text>"}) {
        EXPECT_NE(svg.find(part), std::string::npos) << part << " in " << svg;
    }
    // The circle has no stroke of width 0 drawn.
    EXPECT_EQ(svg.find("stroke-width=\"0\""), std::string::npos) << svg;
}

}  // namespace
}  // namespace framecalc::offer
