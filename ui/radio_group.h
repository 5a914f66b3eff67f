// A framed group of mutually exclusive items laid out in columns, chosen by
// an item index counted from 0 (-1 when none). itemClicked() is raised when
// the user selects another item, after the new index is in place; setting
// the index from code raises nothing.
#pragma once

#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>
#include <vector>

namespace framecalc {

class RadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);

    int itemIndex() const { return itemIndex_; }
    void setItemIndex(int index);
    int count() const { return static_cast<int>(buttons_.size()); }
    QRadioButton* button(int index) const { return buttons_.at(static_cast<size_t>(index)); }
    void setItemEnabled(int index, bool enabled);
    bool isItemEnabled(int index) const;

  signals:
    void itemClicked();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void arrangeButtons();
    void onToggled(int index, bool checked);

    std::vector<QRadioButton*> buttons_;
    int columns_;
    int itemIndex_ = -1;
    bool updating_ = false;
};

}  // namespace framecalc
