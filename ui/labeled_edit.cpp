/*
 * Keeps a separate caption label in step with its edit. The constructor makes the label a child of
 * the edit's parent, so geometry, enabling and visibility do not pass to it by themselves. The
 * geometry setters and the move, resize and font-change handlers all end in placeLabel(), while
 * the other handlers copy the enabled and shown state.
 */
#include "ui/labeled_edit.h"

#include <QEvent>
#include <QFontMetrics>

namespace framecalc {

LabeledEdit::LabeledEdit(const QString& caption, QWidget* parent)
    : QLineEdit(parent), label_(new QLabel(caption, parent)) {
    label_->setObjectName(QStringLiteral("EditLabel"));
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The caption only names the edit: no buddy, so clicking it does nothing.
    label_->setFocusPolicy(Qt::NoFocus);
    setAccessibleName(caption);
    placeLabel();
}

void LabeledEdit::placeLabel() {
    if (!label_) {
        return;
    }
    // A caption text changed through editLabel() is measured anew only at the next placing.
    if (!captionWidth_ || measured_ != label_->text() || measuredFont_ != label_->font()) {
        captionWidth_ = label_->fontMetrics().horizontalAdvance(label_->text());
        measured_ = label_->text();
        measuredFont_ = label_->font();
    }
    // With the edit at y = 40 the label's top is 40 - 3 - 13 = 24.
    label_->setGeometry(x(), y() - kLabelSpacing - kLabelHeight, *captionWidth_, kLabelHeight);
}

// QWidget::setGeometry is not virtual, so a call through a QWidget pointer bypasses this and the
// caption waits for the move or resize event.
void LabeledEdit::setGeometry(int left, int top, int width, int height) {
    QLineEdit::setGeometry(left, top, width, height);
    placeLabel();
}

void LabeledEdit::setGeometry(const QRect& geometry) {
    QLineEdit::setGeometry(geometry);
    placeLabel();
}

void LabeledEdit::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    placeLabel();
}

void LabeledEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeLabel();
}

void LabeledEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (!label_) {
        return;
    }
    if (event->type() == QEvent::EnabledChange) {
        label_->setEnabled(isEnabled());
    } else if (event->type() == QEvent::FontChange) {
        placeLabel();
    }
}

void LabeledEdit::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    if (label_) {
        label_->show();
    }
}

void LabeledEdit::hideEvent(QHideEvent* event) {
    QLineEdit::hideEvent(event);
    // Only an explicit hide of the edit hides its caption; a hidden parent
    // hides both anyway.
    if (label_ && isHidden()) {
        label_->hide();
    }
}

}  // namespace framecalc
