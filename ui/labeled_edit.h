// A one-line edit with a caption label of its own above it. The widget's
// geometry is the edit's; the label is a sibling that follows the edit:
// left-aligned with it, 13 px high, ending 3 px above its top edge.
#pragma once

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <optional>

namespace framecalc {

class LabeledEdit : public QLineEdit {
    Q_OBJECT
  public:
    LabeledEdit(const QString& caption, QWidget* parent);

    QLabel* editLabel() const { return label_; }

    // Placing the edit places its caption at once, also while the edit is
    // hidden (a hidden widget gets its move event only when shown).
    void setGeometry(int left, int top, int width, int height);
    void setGeometry(const QRect& geometry);

    static constexpr int kLabelHeight = 13;
    static constexpr int kLabelSpacing = 3;

  protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void placeLabel();

    QPointer<QLabel> label_;
    // The caption's width as last measured, with the text and font it was
    // measured in: every move of the edit places the caption, and measuring
    // text is the costly part.
    std::optional<int> captionWidth_;
    QString measured_;
    QFont measuredFont_;
};

}  // namespace framecalc
