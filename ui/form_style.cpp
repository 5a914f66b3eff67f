#include "ui/form_style.h"

#include <algorithm>

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>

namespace framecalc {

namespace {

constexpr int kCaptionIndent = 8;
constexpr int kFrameCorner = 3;  // the frame's right-hand line is 3 px in

// The caption's trailing spaces set it apart from the frame line after it;
// where a platform's font sets the caption wider than the box, they give
// way (they draw nothing), so that the frame's top right corner stays.
QRect CaptionRect(const QStyleOptionGroupBox& box) {
    const int width = std::min(box.fontMetrics.horizontalAdvance(box.text),
                               box.rect.width() - kCaptionIndent - kFrameCorner);
    return QRect(box.rect.left() + kCaptionIndent, box.rect.top(), width, box.fontMetrics.height());
}

QRect FrameRect(const QStyleOptionGroupBox& box) {
    return box.rect.adjusted(0, box.fontMetrics.height() / 2, 0, 0);
}

// The platform's own controls on Windows; elsewhere Fusion, which looks the
// same on every desktop. The plain Windows style, built into Qt Widgets,
// stands in where the native one cannot load.
QStyle* BaseStyle() {
#ifdef Q_OS_WIN
    if (QStyle* native = QStyleFactory::create(QStringLiteral("windowsvista"))) {
        return native;
    }
    return QStyleFactory::create(QStringLiteral("Windows"));
#else
    return QStyleFactory::create(QStringLiteral("Fusion"));
#endif
}

}  // namespace

FormStyle::FormStyle() : QProxyStyle(BaseStyle()) {}

void FormStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->save();
    const QRect caption = CaptionRect(*box);
    if (!box->text.isEmpty()) {
        painter->setClipRegion(QRegion(box->rect).subtracted(caption));
    }
    // Etched: a dark line with a light one just inside and below it.
    const QRect frame = FrameRect(*box).adjusted(0, 0, -2, -2);
    painter->setPen(box->palette.color(QPalette::Mid));
    painter->drawRect(frame);
    painter->setPen(box->palette.color(QPalette::Light));
    painter->drawRect(frame.translated(1, 1));
    painter->setClipping(false);
    if (!box->text.isEmpty()) {
        const bool enabled = box->state & State_Enabled;
        painter->setPen(box->palette.color(enabled ? QPalette::Active : QPalette::Disabled,
                                           QPalette::WindowText));
        painter->drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          box->text);
    }
    painter->restore();
}

QRect FormStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                SubControl sub, const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box) {
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
    switch (sub) {
        case SC_GroupBoxLabel:
            return CaptionRect(*box);
        case SC_GroupBoxFrame:
            return FrameRect(*box);
        case SC_GroupBoxContents:
            return box->rect.adjusted(2, box->fontMetrics.height(), -2, -2);
        default:
            return QRect();
    }
}

int FormStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                           const QWidget* widget) const {
    if (metric == PM_CheckBoxLabelSpacing || metric == PM_RadioButtonLabelSpacing) {
        return 4;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

}  // namespace framecalc
