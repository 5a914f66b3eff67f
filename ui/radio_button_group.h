// The radio buttons of one group as the keyboard reaches them, the way the
// original toolkit's do: Tab stops only at the checked button (at the first
// enabled one while none is checked), and the arrow keys move to the next
// (Down, Right) or previous (Up, Left) enabled button of the group, round
// from the last to the first, and check it.
#pragma once

#include <QObject>
#include <QRadioButton>
#include <vector>

namespace framecalc {

class RadioButtonGroup : public QObject {
    Q_OBJECT
  public:
    // The buttons in their order in the group, all of one parent, which
    // owns this object.
    explicit RadioButtonGroup(std::vector<QRadioButton*> buttons);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void placeTabStop();
    void step(QRadioButton* from, int direction);

    std::vector<QRadioButton*> buttons_;
};

}  // namespace framecalc
