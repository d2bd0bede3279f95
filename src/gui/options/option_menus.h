#pragma once
// Menus of option sets: one checkable entry per enumeration member, checked from the current
// set, and the remote commands' ON / OFF / ON/OFF switching of one member by its stored name.

#include "core/enum_names.h"
#include "core/enum_set.h"
#include "gui/qt_text.h"

#include <QAction>
#include <QMenu>
#include <QString>

#include <functional>
#include <string>

namespace kestrova {

// One checkable entry per member of shown, in enumeration order; the entry's data is the value.
template <class E>
QMenu* AddOptionMenu(QMenu* parent, const std::string& caption, EnumSet<E> shown,
                     const std::function<std::string(E)>& captionOf,
                     std::function<void(E)> toggle) {
    QMenu* menu = parent->addMenu(ToQString(caption));
    for (size_t i = 0; i < EnumCount<E>(); ++i) {
        const E value = static_cast<E>(i);
        if (!shown.Contains(value))
            continue;
        QAction* action = menu->addAction(ToQString(captionOf(value)));
        action->setCheckable(true);
        action->setData(static_cast<int>(i));
        QObject::connect(action, &QAction::triggered, menu, [toggle, value] { toggle(value); });
    }
    return menu;
}

template <class E> void CheckOptionMenu(QMenu* menu, EnumSet<E> value) {
    for (QAction* action : menu->actions())
        action->setChecked(value.Contains(static_cast<E>(action->data().toInt())));
}

// The entry of the menu that stands for value; null when none does.
template <class E> QAction* OptionMenuEntry(QMenu* menu, E value) {
    for (QAction* action : menu->actions())
        if (action->data().toInt() == static_cast<int>(value))
            return action;
    return nullptr;
}

template <class E> EnumSet<E> ToggledMember(EnumSet<E> set, E value) {
    return set.Contains(value) ? set.Exclude(value) : set.Include(value);
}

// ON sets, OFF clears, anything else (ON/OFF) toggles.
template <class E> EnumSet<E> SwitchedMember(EnumSet<E> set, E value, const QString& how) {
    if (how == QLatin1String("ON"))
        return set.Include(value);
    if (how == QLatin1String("OFF"))
        return set.Exclude(value);
    return ToggledMember(set, value);
}

// The member whose stored name (without its prefix) is name, compared upper-cased; false when
// none is.
template <class E> bool OptionByName(const QString& name, E& value) {
    const std::string wanted = FromQString(name.trimmed().toUpper());
    for (size_t i = 0; i < EnumCount<E>(); ++i)
        if (FromQString(ToQString(GetEnumNameWithoutPrefix(static_cast<E>(i))).toUpper()) ==
            wanted) {
            value = static_cast<E>(i);
            return true;
        }
    return false;
}

} // namespace kestrova
