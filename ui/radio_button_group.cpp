/*
 * Filters the key, focus and enabled-change events of a set of radio buttons and moves their
 * single Tab stop. An arrow key ends in step(), whose click() checks a button; the toggled signal
 * then runs placeTabStop(), as do a loss of focus and a change of enabled state.
 */
#include "ui/radio_button_group.h"

#include <QKeyEvent>
#include <algorithm>
#include <utility>

namespace framecalc {

// The list must not be empty; the base reads its front before the list is moved from.
RadioButtonGroup::RadioButtonGroup(std::vector<QRadioButton*> buttons)
    : QObject(buttons.front()->parentWidget()), buttons_(std::move(buttons)) {
    for (QRadioButton* button : buttons_) {
        button->installEventFilter(this);
        connect(button, &QRadioButton::toggled, this, &RadioButtonGroup::placeTabStop);
    }
    placeTabStop();
}

// Qt moves the tab stop to whichever button takes the focus, also to one
// that a mouse press reached without checking it; it goes back to the
// checked one when the focus leaves.
bool RadioButtonGroup::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QRadioButton*>(watched);
    switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() & Qt::AltModifier) {
                break;
            }
            switch (key->key()) {
                case Qt::Key_Down:
                case Qt::Key_Right:
                    step(button, +1);
                    // Consumed, so that the button's own arrow-key handling does not move a second
                    // time.
                    return true;
                case Qt::Key_Up:
                case Qt::Key_Left:
                    step(button, -1);
                    return true;
                default:
                    break;
            }
            break;
        }
        case QEvent::FocusOut:
        case QEvent::EnabledChange:
            placeTabStop();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void RadioButtonGroup::placeTabStop() {
    const auto checked = std::find_if(buttons_.begin(), buttons_.end(),
                                      [](const QRadioButton* b) { return b->isChecked(); });
    const auto enabled = std::find_if(buttons_.begin(), buttons_.end(),
                                      [](const QRadioButton* b) { return b->isEnabled(); });
    // A checked button keeps the stop even when disabled; with none checked or enabled the first
    // one gets it.
    const QRadioButton* stop = checked != buttons_.end()   ? *checked
                               : enabled != buttons_.end() ? *enabled
                                                           : buttons_.front();
    for (QRadioButton* button : buttons_) {
        // Only the Tab bit changes, so focus by mouse click stays as it was.
        const int policy = button->focusPolicy();
        button->setFocusPolicy(static_cast<Qt::FocusPolicy>(
            button == stop ? policy | Qt::TabFocus : policy & ~Qt::TabFocus));
    }
}

void RadioButtonGroup::step(QRadioButton* from, int direction) {
    const auto at = std::find(buttons_.begin(), buttons_.end(), from);
    if (at == buttons_.end()) {
        return;
    }
    const int count = static_cast<int>(buttons_.size());
    const int index = static_cast<int>(at - buttons_.begin());
    // Stops short of count, so the starting button is not tried again. Going up from index 0 of 4
    // gives (-1 % 4 + 4) % 4 = 3; count is added because % keeps the minus sign.
    for (int k = 1; k < count; ++k) {
        QRadioButton* next =
            buttons_[static_cast<size_t>(((index + direction * k) % count + count) % count)];
        if (next->isEnabled() && !next->isHidden()) {
            next->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            next->click();
            return;
        }
    }
}

}  // namespace framecalc
