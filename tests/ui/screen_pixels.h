// Reading a widget off the screen: how much of what the screen shows equals
// what the widget paints, and whether its text stands out from its ground.
#pragma once

#include <QColor>
#include <QImage>
#include <QtGlobal>
#include <utility>

namespace framecalc::test {

// How much of `shown` (the screen) equals `drawn` (the widget's own
// painting), pixel by pixel, allowing for a little colour noise.
inline double Agreement(const QImage& shown, const QImage& drawn) {
    if (shown.size() != drawn.size() || shown.isNull()) {
        return 0;
    }
    qint64 same = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor a = shown.pixelColor(x, y);
            const QColor b = drawn.pixelColor(x, y);
            if (qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <=
                24) {
                ++same;
            }
        }
    }
    return static_cast<double>(same) / (drawn.width() * drawn.height());
}

// Dark (glyph) and light (background) pixels of an area.
inline std::pair<int, int> DarkAndLight(const QImage& image) {
    int dark = 0;
    int light = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            dark += grey < 100 ? 1 : 0;
            light += grey > 200 ? 1 : 0;
        }
    }
    return {dark, light};
}

}  // namespace framecalc::test
