#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ui/Unit1.h"
#include "ui/colour_images.h"
#include "ui/link_label.h"

namespace framecalc {

namespace {

// A control that assistive tools can press while it is enabled. Its own
// widget says what a press does.
template <class Widget>
class Pressable : public QAccessibleWidget {
  public:
    Pressable(Widget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled()) {
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            static_cast<Widget*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString& name) const override {
        return name == pressAction() ? QStringList()
                                     : QAccessibleWidget::keyBindingsForAction(name);
    }
};

class LinkLabelInterface : public Pressable<LinkLabel> {
  public:
    explicit LinkLabelInterface(LinkLabel* label) : Pressable(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        const QString own = Pressable::text(kind);
        if (kind == QAccessible::Name && own.isEmpty()) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return own;
    }
};

class ColourSwatchInterface : public Pressable<ColourSwatch> {
  public:
    explicit ColourSwatchInterface(ColourSwatch* swatch)
        : Pressable(swatch, QAccessible::Graphic) {}

    QAccessible::State state() const override {
        QAccessible::State state = Pressable::state();
        state.selectable = true;
        state.selected = static_cast<const ColourSwatch*>(widget())->isChosen();
        return state;
    }
};

// Called with each class name of the object's class and its bases, the
// most derived first. The casts fail for a widget that is being destroyed,
// so no interface is made for one.
QAccessibleInterface* InterfaceFor(const QString&, QObject* object) {
    if (auto* label = qobject_cast<LinkLabel*>(object)) {
        return new LinkLabelInterface(label);
    }
    if (auto* swatch = qobject_cast<ColourSwatch*>(object)) {
        return new ColourSwatchInterface(swatch);
    }
    if (auto* window = qobject_cast<TForm1*>(object)) {
        return new QAccessibleWidget(window, QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
    QAccessible::installFactory(&InterfaceFor);
}

}  // namespace framecalc
