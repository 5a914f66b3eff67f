/*
 * Draws an offer as an A4 PDF with cairo and pango and returns the file's bytes in a string.
 * Composer first turns the offer into a list of measured blocks, each with a height and a closure
 * that paints it at a given top, then places them on pages, and only after that draws, because
 * each footer names the number of pages. Texts are laid out once, while measuring, and the
 * closures keep those layouts for painting, so what is drawn has the height that was reckoned
 * with. The closures refer back to the Composer, which must therefore outlive its blocks. Errors
 * are not checked at every call: cairo keeps the first one in its context or surface, and OfferPdf
 * asks for it at the end.
 */
#include "offer/offer_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offer/document_texts.h"
#include "offer/drawing.h"

namespace framecalc::offer {

namespace {

// A4 in points, and the margins of a letter (15 mm, 20 mm below for the
// page numbers).
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 42.52;
// The lowest point a block may reach, 841.89 - 56.69 = 785.20, as y grows downwards from the
// page's top. The footer is drawn below it.
constexpr double kBottom = kPageHeight - 56.69;
// 595.28 - 2 * 42.52 = 510.24 pt, the width shared by the table and the texts.
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
// DejaVu Sans: on every Debian desktop (fonts-dejavu-core), Cyrillic
// included.
constexpr const char* kFontFamily = "DejaVu Sans";

constexpr Colour kInk{0x111111};
constexpr Colour kMuted{0x555555};
constexpr Colour kAccent{0x1f3a5f};
constexpr Colour kWhite{0xffffff};
constexpr Colour kGrid{0x9aa5b1};
constexpr Colour kStripe{0xf3f5f8};
constexpr Colour kWarning{0xa00000};

constexpr double kCellPad = 4;
constexpr double kTableText = 8;
constexpr double kDrawingHeight = 84;  // pt at most; its width is the column's

// The deleter for both the shared layouts and the Typesetter's context, each of which is a GObject
// created with one reference to give back.
struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using LayoutPtr = std::shared_ptr<PangoLayout>;

// Splits 0xRRGGBB into cairo's fractions of 1: 0x1f3a5f becomes 31/255, 58/255 and 95/255.
void SetColour(cairo_t* cr, const Colour& colour) {
    cairo_set_source_rgba(cr, ((colour.Rgb >> 16) & 0xff) / 255.0,
                          ((colour.Rgb >> 8) & 0xff) / 255.0, (colour.Rgb & 0xff) / 255.0,
                          colour.Alpha);
}

// Cairo's write callback: `closure` is the string that OfferPdf gave when it created the surface.
// Cairo may call it many times, with pieces that have to be joined in order.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Metrics unhinted and glyphs placed where they fall, not on whole units
// (a point, or a millimetre of a drawing), so that a layout measures the
// same on every machine and at every scale.
void UnhintedFonts(PangoContext* context) {
    pango_context_set_round_glyph_positions(context, FALSE);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // The context takes a copy of the options, so they are destroyed here.
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
}

// A run of a text with its look.
struct Run {
    std::string_view Text;
    Colour Ink = kInk;
    bool Bold = false;
};

// Pango counts a colour channel up to 65535. Multiplying by 257 maps both ends exactly: 0 stays 0
// and 255 becomes 65535.
guint16 Channel(std::uint32_t rgb, int shift) {
    return static_cast<guint16>(((rgb >> shift) & 0xff) * 257);
}

// Lays out texts in one font size; each run's colour and weight as
// attributes, so that no text of a customer is ever read as markup.
class Typesetter {
  public:
    explicit Typesetter(cairo_t* cr) : context_(pango_cairo_create_context(cr)) {
        // At 72 dots per inch a typographic point is one unit of the page, which is measured in
        // points as well.
        pango_cairo_context_set_resolution(context_.get(), 72);
        UnhintedFonts(context_.get());
    }

    // `width` 0: one line, as wide as it is.
    LayoutPtr Lay(std::initializer_list<Run> runs, double size, double width = 0,
                  PangoAlignment align = PANGO_ALIGN_LEFT) const {
        return Lay(std::vector<Run>(runs), size, width, align);
    }

    // Joins the runs into one text and gives each its look by byte range. The layout holds its own
    // copy of the text, so the views in `runs` need to live only until this returns.
    LayoutPtr Lay(const std::vector<Run>& runs, double size, double width = 0,
                  PangoAlignment align = PANGO_ALIGN_LEFT) const {
        LayoutPtr layout(pango_layout_new(context_.get()), GObjectUnref());
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, kFontFamily);
        pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        // The layout copies the description, which is why it can be freed at once.
        pango_layout_set_font_description(layout.get(), font);
        pango_font_description_free(font);
        std::string text;
        PangoAttrList* attributes = pango_attr_list_new();
        for (const Run& run : runs) {
            // The ranges are measured on the joined text after Showable, not on run.Text, whose
            // length may differ. Pango's indices are bytes, so a Cyrillic letter counts as two.
            const auto start = static_cast<guint>(text.size());
            text += document::Showable(run.Text);
            const auto end = static_cast<guint>(text.size());
            PangoAttribute* ink = pango_attr_foreground_new(
                Channel(run.Ink.Rgb, 16), Channel(run.Ink.Rgb, 8), Channel(run.Ink.Rgb, 0));
            ink->start_index = start;
            ink->end_index = end;
            // The list takes ownership of each attribute inserted, so none is freed here; the list
            // itself is released below, once the layout holds its own reference.
            pango_attr_list_insert(attributes, ink);
            if (run.Bold) {
                PangoAttribute* bold = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
                bold->start_index = start;
                bold->end_index = end;
                pango_attr_list_insert(attributes, bold);
            }
        }
        // A word broken across lines gets no hyphen: a number or an
        // address must read back as it was given.
        PangoAttribute* hyphens = pango_attr_insert_hyphens_new(FALSE);
        hyphens->start_index = 0;
        hyphens->end_index = static_cast<guint>(text.size());
        pango_attr_list_insert(attributes, hyphens);
        pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
        pango_layout_set_attributes(layout.get(), attributes);
        pango_attr_list_unref(attributes);
        if (width > 0) {
            pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
            // Breaks between words where it can, and inside a word only when the word alone is
            // wider than the line, so a long address cannot run out of its column.
            pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_set_alignment(layout.get(), align);
        return layout;
    }

  private:
    std::unique_ptr<PangoContext, GObjectUnref> context_;
};

// The logical height in points: pango counts in units of 1/PANGO_SCALE, and it includes the room
// above and below the letters that lines need.
double Height(const LayoutPtr& layout) {
    int width = 0;
    int height = 0;
    pango_layout_get_size(layout.get(), &width, &height);
    return static_cast<double>(height) / PANGO_SCALE;
}

double Width(const LayoutPtr& layout) {
    int width = 0;
    int height = 0;
    pango_layout_get_size(layout.get(), &width, &height);
    return static_cast<double>(width) / PANGO_SCALE;
}

// (x, y) is the layout's top left corner, not the start of its baseline.
void Show(cairo_t* cr, const LayoutPtr& layout, double x, double y) {
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
}

// The drawing's shapes in millimetres, painted inside the box at (x, y),
// scaled to fit it and centred.
class DrawingPainter {
  public:
    explicit DrawingPainter(cairo_t* cr) : cr_(cr) {}

    void operator()(const Rect& rect) const {
        // The radius is held to half the shorter side, so that opposite corners cannot overlap: a
        // 10 by 4 rectangle with a radius of 3 gets 2.
        const double r = std::min({rect.CornerRadius, rect.Width / 2, rect.Height / 2});
        if (r > 0) {
            const double x = rect.X;
            const double y = rect.Y;
            const double w = rect.Width;
            const double h = rect.Height;
            // Starts without a current point, or cairo would draw a line to the first arc from
            // wherever the last path ended. The arcs go from the top right corner clockwise; cairo
            // joins them with straight sides, and closing the path adds the last one.
            cairo_new_sub_path(cr_);
            cairo_arc(cr_, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
            cairo_arc(cr_, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
            cairo_arc(cr_, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
            cairo_arc(cr_, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
            cairo_close_path(cr_);
        } else {
            cairo_rectangle(cr_, rect.X, rect.Y, rect.Width, rect.Height);
        }
        Finish(rect.Paint);
    }

    void operator()(const Circle& circle) const {
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, circle.X, circle.Y, circle.Radius, 0, 2 * std::numbers::pi);
        cairo_close_path(cr_);
        Finish(circle.Paint);
    }

    void operator()(const Line& line) const {
        cairo_move_to(cr_, line.X1, line.Y1);
        cairo_line_to(cr_, line.X2, line.Y2);
        Finish(line.Paint);
    }

    void operator()(const Label& label) const {
        if (label.Text.empty() || label.Size <= 0) {
            return;
        }
        cairo_save(cr_);
        cairo_translate(cr_, label.X, label.Y);
        if (label.Vertical) {
            // A quarter turn counter-clockwise, so that a vertical label reads from bottom to top.
            cairo_rotate(cr_, -std::numbers::pi / 2);
        }
        // A layout of its own under this transform: its font is sized in
        // the drawing's millimetres.
        LayoutPtr layout(pango_cairo_create_layout(cr_), GObjectUnref());
        UnhintedFonts(pango_layout_get_context(layout.get()));
        // The layout was created before its context's font options were changed, and it has to be
        // told so to drop what it has computed from them.
        pango_layout_context_changed(layout.get());
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, kFontFamily);
        pango_font_description_set_absolute_size(font, label.Size * PANGO_SCALE);
        pango_layout_set_font_description(layout.get(), font);
        pango_font_description_free(font);
        const std::string text = document::Showable(label.Text);
        pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
        const double baseline =
            static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
        SetColour(cr_, label.Colour);
        // Puts the middle of the baseline on the label's point. With a width of 10 and a baseline
        // 4 below the layout's top, the layout starts at (-5, -4) from it.
        cairo_move_to(cr_, -Width(layout) / 2, -baseline);
        pango_cairo_show_layout(cr_, layout.get());
        cairo_restore(cr_);
    }

    void Paint(const Drawing& drawing, double x, double y, double width, double height) const {
        if (drawing.Width <= 0 || drawing.Height <= 0) {
            return;
        }
        // The smaller of the two ratios lets both sides fit. A drawing of 1000 by 500 in a box of
        // 80 by 84 gets min(0.08, 0.168) = 0.08, so it is 80 by 40 and is moved down by 22 to
        // stand in the middle.
        const double scale = std::min(width / drawing.Width, height / drawing.Height);
        cairo_save(cr_);
        cairo_translate(cr_, x + (width - drawing.Width * scale) / 2,
                        y + (height - drawing.Height * scale) / 2);
        cairo_scale(cr_, scale, scale);
        cairo_new_path(cr_);
        // Shapes are painted in their order in the drawing, so a later one covers an earlier one.
        // Line widths are scaled along with the shapes, being in the same millimetres.
        for (const Shape& shape : drawing.Shapes) {
            std::visit(*this, shape);
        }
        cairo_restore(cr_);
    }

  private:
    // The parameter's type is written offer::Paint because inside this class plain Paint is the
    // method. The path is kept after filling so that the same outline can be stroked, and is
    // dropped at the end so that it does not join the next shape.
    void Finish(const offer::Paint& paint) const {
        if (paint.Filled) {
            SetColour(cr_, paint.Fill);
            cairo_fill_preserve(cr_);
        }
        if (paint.StrokeWidth > 0) {
            SetColour(cr_, paint.Stroke);
            cairo_set_line_width(cr_, paint.StrokeWidth);
            const DashLengths pattern = DashPattern(paint);
            const double dashes[] = {pattern.Dash, pattern.Gap};
            // A count of 0 switches dashes off, which is needed after a dashed shape, as cairo
            // keeps the last pattern.
            cairo_set_dash(cr_, dashes, paint.Dashed ? 2 : 0, 0);
            cairo_stroke_preserve(cr_);
        }
        cairo_new_path(cr_);
    }

    cairo_t* cr_;
};

// A piece of the document that is never split across pages; a table row
// starts a page with the table's head.
struct Block {
    double Height = 0;
    bool Row = false;
    double SpaceBefore = 0;  // dropped at the top of a page
    std::function<void(double top)> Paint;
};

// Midnight of the given day, without a time zone, in the ISO 8601 form that cairo's metadata
// takes.
std::string PdfDate(CivilDate date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT00:00:00", date.Year, date.Month, date.Day);
    return text;
}

class Composer {
  public:
    Composer(cairo_t* cr, const Offer& offer, const ShopFile& shop)
        : cr_(cr), type_(cr), offer_(offer), shop_(shop), title_(document::Title(offer)) {
        // Columns with a PdfWidth of their own keep it, and one with 0 takes what is left of the
        // content width. If the fixed ones came to 400 pt, the remaining column would get 110.24.
        // The boxes are stored in the order of kColumns, and TableHead and Row index both with the
        // same number.
        double fixed = 0;
        for (const auto& column : document::kColumns) {
            fixed += column.PdfWidth;
        }
        double x = kMargin;
        for (const auto& column : document::kColumns) {
            const double width = column.PdfWidth > 0 ? column.PdfWidth : kContentWidth - fixed;
            columns_.push_back({x, width});
            x += width;
        }
    }

    std::vector<Block> Blocks() {
        std::vector<Block> blocks;
        Head(blocks);
        for (std::size_t i = 0; i < offer_.Lines.size(); ++i) {
            blocks.push_back(Row(i));
        }
        Closing(blocks);
        return blocks;
    }

    // The blocks on pages: each page's blocks from its top.
    void Paint(const std::vector<Block>& blocks) {
        const Block head = TableHead();
        struct Placed {
            const Block* block;
            double top;
        };
        std::vector<std::vector<Placed>> pages(1);
        double y = kMargin;
        bool inTable = false;
        for (const Block& block : blocks) {
            const bool pageTop = pages.back().empty();
            const double space = pageTop ? 0 : block.SpaceBefore;
            const bool needsHead = block.Row && !inTable;
            // A row that needs the head is measured together with it, so a head is never left
            // alone at the foot of a page. At y = 710, a head of 20 and a row of 60 would end at
            // 790, past 785.20, so both move to the next page, the head at 42.52 and the row at
            // 62.52.
            const double need = space + (needsHead ? head.Height : 0) + block.Height;
            // A block that is too high even for an empty page is placed there all the same;
            // without the test for the page's top it would only leave an empty page behind.
            if (!pageTop && y + need > kBottom) {
                pages.emplace_back();
                y = kMargin;
                inTable = false;
                if (block.Row) {
                    pages.back().push_back({&head, y});
                    y += head.Height;
                    inTable = true;
                }
            } else {
                y += space;
                if (needsHead) {
                    pages.back().push_back({&head, y});
                    y += head.Height;
                    inTable = true;
                }
            }
            pages.back().push_back({&block, y});
            y += block.Height;
            // Any block other than a row ends the table, so a row after it would get the head
            // again.
            inTable = inTable && block.Row;
        }
        for (std::size_t page = 0; page < pages.size(); ++page) {
            for (const Placed& placed : pages[page]) {
                placed.block->Paint(placed.top);
            }
            // The footer can be drawn only now, when the number of pages is settled. Showing the
            // page then emits it and gives the next blocks a clean one.
            Footer(page + 1, pages.size());
            cairo_show_page(cr_);
        }
    }

  private:
    struct ColumnBox {
        double X;
        double Width;
    };

    // Adds what stands above the table: the shop's name beside its contacts, the title, and the
    // customer's fields if there are any. The left column takes 45% of the width and the right one
    // 52%, starting at 48%, which leaves a gap of 3% between them.
    void Head(std::vector<Block>& blocks) const {
        std::vector<LayoutPtr> left;
        left.push_back(type_.Lay({{shop_.ShopName, kAccent, true}}, 15, kContentWidth * 0.45));
        if (IsDemonstration(shop_.Shop())) {
            left.push_back(type_.Lay({{document::kDemonstrationMark, kWarning, true}}, 8.5,
                                     kContentWidth * 0.45));
        }
        std::vector<LayoutPtr> right;
        for (const document::Field& field : document::ShopFields(shop_)) {
            right.push_back(FieldLayout(field, 8.5, kContentWidth * 0.52, PANGO_ALIGN_RIGHT));
        }
        const double leftHeight = Stacked(left, 2);
        const double rightHeight = Stacked(right, 1);
        // The 8 pt added to the higher column hold the rule, which is drawn 6 pt below it. The
        // closure copies the layout pointers, which keeps the layouts alive until the page is
        // painted.
        blocks.push_back({std::max(leftHeight, rightHeight) + 8, false, 0,
                          [this, left, right, rightHeight](double top) {
                              Stack(left, kMargin, top, 2);
                              Stack(right, kMargin + kContentWidth * 0.48, top, 1);
                              const double rule = top + std::max(Stacked(left, 2), rightHeight) + 6;
                              SetColour(cr_, kAccent);
                              cairo_set_line_width(cr_, 1.7);
                              cairo_move_to(cr_, kMargin, rule);
                              cairo_line_to(cr_, kMargin + kContentWidth, rule);
                              cairo_stroke(cr_);
                          }});

        LayoutPtr title = type_.Lay({{title_, kInk, true}}, 12, kContentWidth);
        blocks.push_back({Height(title), false, 16,
                          [this, title](double top) { Show(cr_, title, kMargin, top); }});

        const auto fields = document::CustomerFields(offer_.Customer);
        if (!fields.empty()) {
            AddLines(blocks, type_.Lay({{document::kCustomerHeading, kInk, true}}, 10), 12);
            for (const document::Field& field : fields) {
                AddLines(blocks, FieldLayout(field, 9.5, kContentWidth, PANGO_ALIGN_LEFT), 1.5);
            }
        }
        // The table's first head keeps its distance from what is above.
        blocks.push_back({0, false, 12, [](double) {}});
    }

    // A text of any length, the customer's or the shop's, a block per
    // line: it goes on over the page's end, never past it.
    void AddLines(std::vector<Block>& blocks, const LayoutPtr& layout, double spaceBefore) const {
        PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
        // A layout has at least one line even when its text is empty, so the body can run before
        // the first step of the iterator.
        do {
            int top = 0;
            int bottom = 0;
            pango_layout_iter_get_line_yrange(iter, &top, &bottom);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            // Keeps the shift that alignment gave the line inside its layout, which is lost once
            // the line is shown on its own.
            const double x = static_cast<double>(logical.x) / PANGO_SCALE;
            // The iterator gives the baseline from the top of the whole layout; less the line's
            // own top, it becomes an offset within the block. It is needed because a single line
            // is shown from its baseline, whereas a layout is shown from its top.
            const double baseline =
                static_cast<double>(pango_layout_iter_get_baseline(iter) - top) / PANGO_SCALE;
            // The iterator only lends the line, so a reference is taken for the closure and given
            // back when the last copy of the closure is gone. The layout is captured as well,
            // because the line belongs to it.
            std::shared_ptr<PangoLayoutLine> line(
                pango_layout_line_ref(pango_layout_iter_get_line_readonly(iter)),
                &pango_layout_line_unref);
            blocks.push_back({static_cast<double>(bottom - top) / PANGO_SCALE, false, spaceBefore,
                              [this, layout, line, x, baseline](double y) {
                                  cairo_move_to(cr_, kMargin + x, y + baseline);
                                  pango_cairo_show_layout_line(cr_, line.get());
                              }});
            // Only the first line is set apart from what is above: a note of three lines laid with
            // 14 gives spaces of 14, 0 and 0.
            spaceBefore = 0;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
    }

    LayoutPtr FieldLayout(const document::Field& field, double size, double width,
                          PangoAlignment align) const {
        if (field.Label.empty()) {
            return type_.Lay({{field.Text}}, size, width, align);
        }
        return type_.Lay({{field.Label, kMuted}, {": ", kMuted}, {field.Text}}, size, width, align);
    }

    // The gap counts only between layouts: three of 10 pt with a gap of 3 make 36, not 39. Callers
    // must pass the same gap to Stack, or the block's height will not match what is drawn.
    static double Stacked(const std::vector<LayoutPtr>& layouts, double gap) {
        double height = 0;
        for (const LayoutPtr& layout : layouts) {
            height += Height(layout) + gap;
        }
        return layouts.empty() ? 0 : height - gap;
    }

    void Stack(const std::vector<LayoutPtr>& layouts, double x, double y, double gap) const {
        for (const LayoutPtr& layout : layouts) {
            Show(cr_, layout, x, y);
            y += Height(layout) + gap;
        }
    }

    // Headings may wrap within their columns, and the highest one sets the height of the whole
    // bar. The block is not marked as a row, since Paint puts it in itself.
    Block TableHead() const {
        std::vector<LayoutPtr> cells;
        double height = 0;
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const auto& column = document::kColumns[c];
            cells.push_back(type_.Lay({{column.Heading, kWhite, true}}, kTableText,
                                      columns_[c].Width - 2 * kCellPad,
                                      column.Numeric ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT));
            height = std::max(height, Height(cells.back()));
        }
        height += 2 * kCellPad;
        return {height, false, 0, [this, cells, height](double top) {
                    SetColour(cr_, kAccent);
                    cairo_rectangle(cr_, kMargin, top, kContentWidth, height);
                    cairo_fill(cr_);
                    for (std::size_t c = 0; c < cells.size(); ++c) {
                        Show(cr_, cells[c], columns_[c].X + kCellPad, top + kCellPad);
                    }
                }};
    }

    Block Row(std::size_t index) const {
        using document::Column;
        const OfferLine& line = offer_.Lines[index];
        // Shared rather than held by value, so that copying the block's closure does not copy all
        // the shapes.
        auto drawing = std::make_shared<const Drawing>(DrawRequest(line.Request));
        std::vector<LayoutPtr> cells;
        std::vector<double> shifts(columns_.size(), 0.0);
        double height = 0;
        double drawingWidth = 0;
        double drawingHeight = 0;
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const auto& column = document::kColumns[c];
            const double width = columns_[c].Width - 2 * kCellPad;
            if (column.Id == Column::Drawing) {
                // The empty pointer keeps `cells` in step with the columns and tells the painting
                // closure to put the drawing here.
                cells.push_back(nullptr);
                drawingWidth = width;
                if (drawing->Width > 0 && drawing->Height > 0) {
                    // The height the drawing has at full column width, but at most kDrawingHeight.
                    // In a column of 92 pt, a drawing of 1000 by 500 takes 46 pt, and a tall one
                    // of 500 by 1000 is held to 84 and becomes narrower.
                    drawingHeight =
                        std::min(kDrawingHeight, width * drawing->Height / drawing->Width);
                }
                height = std::max(height, drawingHeight);
                continue;
            }
            const std::string text = document::CellText(line, index + 1, column.Id);
            double size = kTableText;
            if (column.Numeric) {
                // A number is never broken across lines: one too wide for
                // its column is set smaller instead. One that fits keeps the
                // layout it was measured with, moved right as pango aligns
                // it (its column's width in pango units less its own), so
                // that it is shaped once.
                LayoutPtr layout = type_.Lay({{text}}, size);
                int naturalWidth = 0;
                pango_layout_get_size(layout.get(), &naturalWidth, nullptr);
                const double natural = static_cast<double>(naturalWidth) / PANGO_SCALE;
                const int columnWidth = static_cast<int>(width * PANGO_SCALE);
                if (natural > width) {
                    // Shrinks in proportion, with 2% to spare so that the new layout stays within
                    // the width and does not wrap. A number 80 pt wide in a column of 50 goes from
                    // size 8 to 8 * 0.98 * 50 / 80 = 4.9.
                    size *= 0.98 * width / natural;
                } else if (naturalWidth <= columnWidth) {
                    // For a number 30 pt wide in a column of 50 the shift is 20 pt. Cells laid out
                    // with a width keep a shift of 0, because pango aligns them itself.
                    shifts[c] = static_cast<double>(columnWidth - naturalWidth) / PANGO_SCALE;
                    cells.push_back(std::move(layout));
                    height = std::max(height, Height(cells.back()));
                    continue;
                }
            }
            cells.push_back(type_.Lay({{text}}, size, width,
                                      column.Numeric ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT));
            height = std::max(height, Height(cells.back()));
        }
        height += 2 * kCellPad;
        const bool striped = index % 2 == 1;
        return {height, true, 0,
                [this, cells, shifts, height, striped, drawing, drawingWidth,
                 drawingHeight](double top) {
                    // The stripe is painted first and the grid last, so that neither the text nor
                    // the lines are covered. The second, fourth and further even rows are striped,
                    // as `index` starts from 0.
                    if (striped) {
                        SetColour(cr_, kStripe);
                        cairo_rectangle(cr_, kMargin, top, kContentWidth, height);
                        cairo_fill(cr_);
                    }
                    for (std::size_t c = 0; c < cells.size(); ++c) {
                        if (cells[c]) {
                            Show(cr_, cells[c], columns_[c].X + kCellPad + shifts[c],
                                 top + kCellPad);
                        } else {
                            DrawingPainter(cr_).Paint(*drawing, columns_[c].X + kCellPad,
                                                      top + kCellPad, drawingWidth, drawingHeight);
                        }
                    }
                    SetColour(cr_, kGrid);
                    cairo_set_line_width(cr_, 0.7);
                    cairo_set_dash(cr_, nullptr, 0, 0);
                    cairo_rectangle(cr_, kMargin, top, kContentWidth, height);
                    // Starts from 1 because the rectangle already draws the left edge of the first
                    // column.
                    for (std::size_t c = 1; c < columns_.size(); ++c) {
                        cairo_move_to(cr_, columns_[c].X, top);
                        cairo_line_to(cr_, columns_[c].X, top + height);
                    }
                    cairo_stroke(cr_);
                }};
    }

    void Closing(std::vector<Block>& blocks) const {
        const document::Closing closing = document::ClosingLines(offer_, shop_);
        const double width = kContentWidth;
        std::vector<LayoutPtr> lines = {
            type_.Lay({{closing.Total, kInk, true}}, 12, width, PANGO_ALIGN_RIGHT),
            type_.Lay({{closing.Weight}}, 9.5, width, PANGO_ALIGN_RIGHT),
            type_.Lay({{closing.Vat}}, 9.5, width, PANGO_ALIGN_RIGHT),
            type_.Lay({{closing.Validity, kInk, true}}, 10, width, PANGO_ALIGN_RIGHT),
        };
        // The total, weight, tax text and validity form one block and so stay on one page
        // together, while the note goes line by line and may run on to the next.
        blocks.push_back({Stacked(lines, 3), false, 10,
                          [this, lines](double top) { Stack(lines, kMargin, top, 3); }});
        if (!closing.Note.empty()) {
            AddLines(blocks, type_.Lay({{closing.Note}}, 9.5, width), 14);
        }
    }

    void Footer(std::size_t page, std::size_t pages) const {
        const std::string number = std::string(document::kPageBefore) + std::to_string(page) +
                                   std::string(document::kPageOf) + std::to_string(pages);
        LayoutPtr left = type_.Lay({{title_, kMuted}}, 7.5, kContentWidth * 0.7);
        LayoutPtr right =
            type_.Lay({{number, kMuted}}, 7.5, kContentWidth * 0.3, PANGO_ALIGN_RIGHT);
        // 785.20 + 22 = 807.20, with the rule 5 pt above: both lie in the bottom margin, which the
        // placing of blocks leaves free.
        const double y = kBottom + 22;
        SetColour(cr_, kGrid);
        cairo_set_line_width(cr_, 0.5);
        cairo_move_to(cr_, kMargin, y - 5);
        cairo_line_to(cr_, kMargin + kContentWidth, y - 5);
        cairo_stroke(cr_);
        Show(cr_, left, kMargin, y);
        Show(cr_, right, kMargin + kContentWidth * 0.7, y);
    }

    cairo_t* cr_;
    Typesetter type_;
    const Offer& offer_;
    const ShopFile& shop_;
    std::string title_;
    std::vector<ColumnBox> columns_;
};

PdfFault Fault(cairo_status_t status) {
    return {std::string("PDF: ") + cairo_status_to_string(status)};
}

}  // namespace

std::variant<std::string, PdfFault> OfferPdf(const Offer& offer, const ShopFile& shop) {
    // Declared before the surface, which writes into it until it is destroyed: locals are
    // destroyed in reverse order, so the string outlives the surface on the early returns too.
    std::string pdf;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(&AppendToString, &pdf, kPageWidth, kPageHeight),
        &cairo_surface_destroy);
    if (const cairo_status_t status = cairo_surface_status(surface.get());
        status != CAIRO_STATUS_SUCCESS) {
        return Fault(status);
    }
    const std::string title = document::Showable(document::Title(offer));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "framecalc");
    if (!shop.ShopName.empty()) {
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR,
                                       document::Showable(shop.ShopName).c_str());
    }
    // The offer's own day, not the moment of writing: the same offer is
    // the same file.
    const std::string date = PdfDate(offer.Date);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_MOD_DATE, date.c_str());

    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                          &cairo_destroy);
    {
        // The inner scope lets go of the blocks, their layouts and the font context before the
        // cairo context they were made for.
        Composer composer(cr.get(), offer, shop);
        composer.Paint(composer.Blocks());
    }
    // One test covers all the drawing above, as a cairo context that has failed ignores further
    // calls and keeps its first error.
    if (const cairo_status_t status = cairo_status(cr.get()); status != CAIRO_STATUS_SUCCESS) {
        return Fault(status);
    }
    cr.reset();
    // Finishing makes cairo write the rest of the file through AppendToString, so the string is a
    // complete PDF only after this, and a failure in that last part shows only in the surface's
    // status.
    cairo_surface_finish(surface.get());
    if (const cairo_status_t status = cairo_surface_status(surface.get());
        status != CAIRO_STATUS_SUCCESS) {
        return Fault(status);
    }
    surface.reset();
    return pdf;
}

}  // namespace framecalc::offer
