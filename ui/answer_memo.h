// The multi-line answer area: read-only but selectable, wrapped at its
// width, vertical scroll bar always, no horizontal one. text() gives back
// exactly what setText() was given, CR LF line breaks included, which the
// document behind the view does not keep (it turns breaks into paragraphs).
#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace framecalc {

class AnswerMemo : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit AnswerMemo(QWidget* parent);

    void setText(const QString& text);
    const QString& text() const { return text_; }

  private:
    QString text_;
};

}  // namespace framecalc
