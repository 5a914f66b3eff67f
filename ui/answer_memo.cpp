/*
 * Shows the answer wrapped in the view and keeps the given string beside it.
 */
#include "ui/answer_memo.h"

namespace framecalc {

AnswerMemo::AnswerMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Set after setReadOnly(), which replaces these flags with its own.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void AnswerMemo::setText(const QString& text) {
    text_ = text;
    setPlainText(text);
}

}  // namespace framecalc
