/*
 * Builds a radio button per item and keeps itemIndex_ in step with the checked one. A user's
 * choice reaches onToggled(), which stores the index and then emits; setItemIndex() checks the
 * button with updating_ set, which makes onToggled() return early. The layout is redone on a
 * resize or font change.
 */
#include "ui/radio_group.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

#include "ui/radio_button_group.h"

namespace framecalc {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns,
                       QWidget* parent)
    : QGroupBox(caption, parent), columns_(std::max(1, columns)) {
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(QStringLiteral("Item%1").arg(i));
        connect(button, &QRadioButton::toggled, this,
                [this, i](bool checked) { onToggled(i, checked); });
        buttons_.push_back(button);
    }
    if (!buttons_.empty()) {
        // Owned by this box, the buttons' parent.
        new RadioButtonGroup(buttons_);
    }
    arrangeButtons();
}

void RadioGroup::setItemIndex(int index) {
    if (index < -1 || index >= count()) {
        index = -1;
    }
    // setChecked() emits toggled before it returns, so the flag has to be up around it.
    updating_ = true;
    if (index >= 0) {
        buttons_[static_cast<size_t>(index)]->setChecked(true);
    } else if (itemIndex_ >= 0) {
        // Auto-exclusive buttons cannot all be cleared while exclusive.
        QRadioButton* current = buttons_[static_cast<size_t>(itemIndex_)];
        current->setAutoExclusive(false);
        current->setChecked(false);
        current->setAutoExclusive(true);
    }
    itemIndex_ = index;
    updating_ = false;
}

void RadioGroup::setItemEnabled(int index, bool enabled) {
    // A bad index throws std::out_of_range, a negative one too, since the cast makes it huge.
    buttons_.at(static_cast<size_t>(index))->setEnabled(enabled);
}

bool RadioGroup::isItemEnabled(int index) const {
    return buttons_.at(static_cast<size_t>(index))->isEnabled();
}

void RadioGroup::onToggled(int index, bool checked) {
    // A change of choice toggles two buttons; the one going off is ignored.
    if (!checked || updating_) {
        return;
    }
    itemIndex_ = index;
    emit itemClicked();
}

// Items fill the columns top to bottom. The caption takes one text line at
// the top; the rows share the rest of the height evenly.
void RadioGroup::arrangeButtons() {
    if (buttons_.empty()) {
        return;
    }
    const int lineHeight = fontMetrics().height();
    // Rounded up: 5 items in 2 columns give (5 + 1) / 2 = 3 rows, filled 3 and 2.
    const int perColumn = (count() + columns_ - 1) / columns_;
    const int buttonWidth = (width() - 10) / columns_;
    const int free = height() - lineHeight - 5;
    const int buttonHeight = std::max(1, free / perColumn);
    // Half the leftover pixels go above the first row: free = 50 with 3 rows gives 16 px each and
    // 1 px on top.
    const int topMargin = lineHeight + 1 + (free % perColumn) / 2;
    for (int i = 0; i < count(); ++i) {
        const int column = i / perColumn;
        const int row = i % perColumn;
        buttons_[static_cast<size_t>(i)]->setGeometry(
            column * buttonWidth + 8, row * buttonHeight + topMargin, buttonWidth, buttonHeight);
    }
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    arrangeButtons();
}

void RadioGroup::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        arrangeButtons();
    }
}

}  // namespace framecalc
