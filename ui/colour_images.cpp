/*
 * Draws the colour swatches and the black frame that marks the chosen one. A swatch stores no
 * chosen state: isChosen() works it out from where the frame stands, so swatches and highlight
 * must share one parent. A click only emits clicked() and moves nothing here; when the highlight
 * is moved, its moveEvent() tells assistive tools which swatches are affected.
 */
#include "ui/colour_images.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <array>

namespace framecalc {

ColourSwatch::ColourSwatch(SwatchFill fill, QColor colour, QWidget* parent)
    : QWidget(parent), fill_(fill), colour_(colour) {
    // Qt then skips erasing the background, so each fill in paintEvent() has to cover the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ColourSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    switch (fill_) {
        case SwatchFill::Solid:
            painter.fillRect(area, colour_);
            break;
        case SwatchFill::Transparent: {
            // A light chequerboard reads as "clear" on the grey form.
            painter.fillRect(area, QColor(255, 255, 255));
            constexpr int cell = 5;
            for (int y = 0; y < area.height(); y += cell) {
                // Odd rows start one cell in: y = 0 begins at x = 0, y = 5 at x = 5, both stepping
                // by 10.
                for (int x = (y / cell) % 2 * cell; x < area.width(); x += 2 * cell) {
                    painter.fillRect(x, y, cell, cell, QColor(205, 215, 225));
                }
            }
            break;
        }
        case SwatchFill::Assorted: {
            static constexpr std::array<QRgb, 5> stripes{0xff2050d0, 0xff20a040, 0xffe02020,
                                                         0xfff08010, 0xfff0d820};
            const int n = static_cast<int>(stripes.size());
            for (int i = 0; i < n; ++i) {
                // Each stripe ends where the next starts, so rounding leaves no gap: width 32
                // gives edges 0, 6, 12, 19, 25, 32.
                const int x0 = area.width() * i / n;
                const int x1 = area.width() * (i + 1) / n;
                painter.fillRect(x0, 0, x1 - x0, area.height(), QColor::fromRgb(stripes[i]));
            }
            break;
        }
    }
    // A thin dark edge keeps white and clear swatches visible on the form.
    painter.setPen(QColor(96, 96, 96));
    // The one-pixel outline reaches a pixel past the given size; without the -1 its right and
    // bottom edges would be clipped.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}

bool ColourSwatch::isChosen() const {
    const QWidget* group = parentWidget();
    if (!group) {
        return false;
    }
    // With a margin of 3, a swatch at (20, 30) is chosen when a highlight stands at (17, 27).
    const QPoint framed = pos() - QPoint(SelectionHighlight::kMargin, SelectionHighlight::kMargin);
    for (const SelectionHighlight* highlight :
         group->findChildren<SelectionHighlight*>(Qt::FindDirectChildrenOnly)) {
        if (highlight->pos() == framed) {
            return true;
        }
    }
    return false;
}

void ColourSwatch::click() {
    if (isEnabled()) {
        emit clicked();
    }
}

void ColourSwatch::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Qt sends the release here even if the pointer has left, so mouseReleaseEvent() checks
        // the position and drops a press dragged off.
        pressed_ = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ColourSwatch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    event->accept();
    if (rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

SelectionHighlight::SelectionHighlight(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(kWidth, kHeight);
}

void SelectionHighlight::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Two pixels of frame in the three-pixel margin around the swatch.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    const QColor ink(0, 0, 0);
    const QRect r = rect();
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 2), ink);
    // bottom() is the last row inside: at height 10 it is 9, so the strip covers rows 8 and 9.
    painter.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), ink);
    painter.fillRect(QRect(r.left(), r.top(), 2, r.height()), ink);
    painter.fillRect(QRect(r.right() - 1, r.top(), 2, r.height()), ink);
}

// The swatch it left and the one it now frames have changed their selected
// state.
void SelectionHighlight::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!QAccessible::isActive() || !parentWidget()) {
        return;
    }
    const QPoint margin(kMargin, kMargin);
    for (ColourSwatch* swatch :
         parentWidget()->findChildren<ColourSwatch*>(Qt::FindDirectChildrenOnly)) {
        if (swatch->pos() == event->oldPos() + margin || swatch->pos() == event->pos() + margin) {
            QAccessible::State changed;
            // Names the flag that changed, not its new value; isChosen() supplies that from the
            // position already in force.
            changed.selected = true;
            QAccessibleStateChangeEvent change(swatch, changed);
            QAccessible::updateAccessibility(&change);
        }
    }
}

ColourGroup::ColourGroup(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

}  // namespace framecalc
