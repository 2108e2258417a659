#pragma once
// What assistive technology finds in a window: its accessibility tree walked as a screen
// reader walks it, and the role a control of each kind must announce.

#include "dialogs/widgets.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QString>
#include <QWidget>

namespace kelbo::test {

struct AccessibleControl {
    QWidget *widget = nullptr;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QAccessible::State state;
};

// Every control in `window`'s accessibility tree that is shown and can take the focus,
// in the tree's order. The entries of lists are not controls of their own.
inline QList<AccessibleControl> FocusableControls(QWidget *window)
{
    QList<AccessibleControl> found;
    const auto walk = [&found](const auto &self, QAccessibleInterface *node) -> void {
        if (!node || !node->isValid() || !node->object() || !node->object()->isWidgetType())
            return;
        const QAccessible::State state = node->state();
        if (state.focusable && !state.invisible)
            found.push_back({static_cast<QWidget *>(node->object()), node->role(),
                             node->text(QAccessible::Name), state});
        if (qobject_cast<QListWidget *>(node->object()))
            return;
        for (int i = 0; i < node->childCount(); ++i)
            self(self, node->child(i));
    };
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    for (int i = 0; root && i < root->childCount(); ++i)
        walk(walk, root->child(i));
    return found;
}

// The role a focusable control of `widget`'s kind announces (a picture that takes the
// focus acts as a button); NoRole for a kind not known here.
inline QAccessible::Role ExpectedRole(const QWidget *widget)
{
    if (qobject_cast<const TImage *>(widget))
        return QAccessible::Button;
    if (qobject_cast<const QCheckBox *>(widget))
        return QAccessible::CheckBox;
    if (qobject_cast<const QAbstractButton *>(widget))
        return QAccessible::Button;
    if (qobject_cast<const QLineEdit *>(widget))
        return QAccessible::EditableText;
    if (qobject_cast<const QListWidget *>(widget))
        return QAccessible::List;
    return QAccessible::NoRole;
}

// Presses a control as a screen reader does, through its accessible press action.
inline void PressAccessibly(QWidget *widget)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
    if (QAccessibleActionInterface *actions = node ? node->actionInterface() : nullptr)
        actions->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace kelbo::test
