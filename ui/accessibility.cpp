#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ui/Unit1.h"
#include "ui/colour_images.h"
#include "ui/link_label.h"
#include "ui/panel.h"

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

// A label is announced by what a click on it does: a link opens a web
// page, a button gives a command, and plain text does nothing.
class LinkLabelInterface : public Pressable<LinkLabel> {
  public:
    explicit LinkLabelInterface(LinkLabel* label) : Pressable(label, QAccessible::StaticText) {}

    QAccessible::Role role() const override {
        switch (static_cast<const LinkLabel*>(widget())->purpose()) {
            case LinkLabel::Purpose::Link:
                return QAccessible::Link;
            case LinkLabel::Purpose::Command:
                return QAccessible::Button;
            case LinkLabel::Purpose::Text:
                break;
        }
        return QAccessible::StaticText;
    }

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

// The colour group without the highlight: it only draws which swatch is
// chosen, which the swatches tell themselves. Without a name of its own a
// child of a group box is named after the group's caption, so the
// highlight would repeat it.
class ColourGroupInterface : public QAccessibleWidget {
  public:
    explicit ColourGroupInterface(ColourGroup* group)
        : QAccessibleWidget(group, QAccessible::Grouping) {}

    int childCount() const override { return static_cast<int>(children().size()); }

    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> shown = children();
        return index >= 0 && index < shown.size()
                   ? QAccessible::queryAccessibleInterface(shown[index])
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object() || !child->object()->isWidgetType()) {
            return -1;
        }
        return static_cast<int>(children().indexOf(static_cast<QWidget*>(child->object())));
    }

  private:
    QList<QWidget*> children() const {
        QList<QWidget*> shown;
        for (QWidget* w : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isWindow() && !qobject_cast<SelectionHighlight*>(w)) {
                shown.append(w);
            }
        }
        return shown;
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
    if (auto* group = qobject_cast<ColourGroup*>(object)) {
        return new ColourGroupInterface(group);
    }
    // A group of controls, not a frame of its own that could pass for a
    // window.
    if (auto* panel = qobject_cast<Panel*>(object)) {
        return new QAccessibleWidget(panel, QAccessible::Grouping);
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
