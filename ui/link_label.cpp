#include "ui/link_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QWindow>

namespace framecalc {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Without a role of its own the label would draw in the button-text
    // colour that goes with the button-face background it inherits, and the
    // colour the hover gives it would never show.
    setForegroundRole(QPalette::WindowText);
    fitToText();
}

void LinkLabel::placeAt(QPoint place) {
    place_ = place;
    fitToText();
}

void LinkLabel::fitToText() {
    if (!box_ || measured_ != text()) {
        const QFontMetrics metrics = fontMetrics();
        const QRect line(0, 0, metrics.horizontalAdvance(text()), metrics.height());
        const QRect ink = metrics.boundingRect(text()).translated(0, metrics.ascent());
        box_ = line.united(ink);
        measured_ = text();
    }
    // The line stays where it was placed; the label reaches past it only
    // where ink does.
    setContentsMargins(-box_->left(), -box_->top(), 0, 0);
    setGeometry(QRect(place_ + box_->topLeft(), box_->size()));
}

void LinkLabel::click() {
    if (isEnabled()) {
        emit clicked();
    }
}

void LinkLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    if (!isEnabled()) {
        // Qt shows the arrow over a disabled widget, and decides so after
        // the enter events are delivered: ask for the hand once it has.
        QMetaObject::invokeMethod(
            this, [this] { showCursorWhileDisabled(); }, Qt::QueuedConnection);
    }
    emit mouseEntered();
}

// Only the window's pointer changes, not the window's own cursor, so Qt
// puts back the right one as soon as the pointer moves on.
void LinkLabel::showCursorWhileDisabled() {
    if (isEnabled() || !underMouse()) {
        return;
    }
    if (QWindow* handle = window()->windowHandle()) {
        handle->setCursor(cursor());
    }
}

void LinkLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    emit mouseLeft();
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
    }
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !pressed_) {
        return;
    }
    pressed_ = false;
    event->accept();
    if (rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void LinkLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        box_.reset();
        fitToText();
    }
}

}  // namespace framecalc
