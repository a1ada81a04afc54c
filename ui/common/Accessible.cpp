// SPDX-License-Identifier: MIT
#include "Accessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

// Roles travel as a dynamic property: setAccessibleRole stores one on the widget, and the factory
// reads it back when Qt first needs that widget's interface, building a RoledWidget.
// tellRowChanged works apart from this and sends name changes for rows of item views.
const char* const kRoleProperty = "ticklaneAccessibleRole";

// A widget as Qt describes it, with the role it was given; a link can also be pressed.
class RoledWidget final : public QAccessibleWidget {
public:
    RoledWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QStringList actionNames() const override {
        if (role() == QAccessible::Link)
            return QStringList{pressAction()} + QAccessibleWidget::actionNames();
        return QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (role() == QAccessible::Link && action == pressAction()) {
            // Invoked by name, as the widget is known here only as a QWidget; queued, so the
            // reader's call returns before the activation runs, which may open a message box.
            QMetaObject::invokeMethod(widget(), "activate", Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* roledWidgetFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    // No stored role: nullptr leaves the widget to Qt's other factories.
    if (!role.isValid())
        return nullptr;
    return new RoledWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    // A static's initialiser runs once, so the factory is installed a single time however many
    // widgets get a role.
    static const bool installed = [] {
        QAccessible::installFactory(roledWidgetFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(kRoleProperty, static_cast<int>(role));
}

void tellRowChanged(QAbstractItemView* view, int row) {
    if (!QAccessible::isActive() || row < 0)
        return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    if (!list)
        return;
    QAccessibleInterface* cell =
        list->tableInterface() ? list->tableInterface()->cellAt(row, 0) : list->child(row);
    if (!cell)
        return;
    QAccessibleEvent event(cell, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
