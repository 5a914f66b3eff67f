// Small changes to the platform style for the window: group boxes with
// their caption set into the top edge of an etched frame, and a narrower
// gap between a check box and its text.
#pragma once

#include <QProxyStyle>

namespace framecalc {

class FormStyle : public QProxyStyle {
    Q_OBJECT
  public:
    FormStyle();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

}  // namespace framecalc
