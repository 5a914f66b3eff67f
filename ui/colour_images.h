// The colour swatches of the flip-system tab and the highlight that marks
// the chosen one. Both are drawn by the program; no image files are read.
#pragma once

#include <QColor>
#include <QGroupBox>
#include <QWidget>

#include "form/torn_colours.h"

namespace framecalc {

class ColourSwatch : public QWidget {
    Q_OBJECT
  public:
    ColourSwatch(SwatchFill fill, QColor colour, QWidget* parent);

    // Whether the highlight beside it frames it: its colour is the chosen one.
    bool isChosen() const;

    // A click from outside the mouse (an assistive tool's press): does what
    // a click with the mouse does.
    void click();

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    SwatchFill fill_;
    QColor colour_;
    bool pressed_ = false;
};

// A frame painted over the swatches; only the frame is painted, the rest
// lets the swatch beneath show through. It takes no mouse input, so clicks
// go to whatever lies beneath it. Moving it chooses another swatch, which
// it tells assistive tools.
class SelectionHighlight : public QWidget {
    Q_OBJECT
  public:
    explicit SelectionHighlight(QWidget* parent);

    static constexpr int kWidth = 31;
    static constexpr int kHeight = 30;
    // How far it lies outside the swatch it frames, left and above.
    static constexpr int kMargin = 3;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
};

// The group box that holds the swatches and the highlight. Assistive tools
// find the swatches in it, each telling whether it is the chosen one; the
// highlight only draws that choice, so they do not meet it.
class ColourGroup : public QGroupBox {
    Q_OBJECT
  public:
    ColourGroup(const QString& caption, QWidget* parent);
};

}  // namespace framecalc
