#pragma once
// The option check lists of the configuration pages: one checkable row per shown member of an
// option set, with the member's caption. Reading a list back keeps the members it does not
// show as they were, so a page never changes what it does not offer.

#include "core/enum_names.h"
#include "gui/options/option_sets.h"
#include "gui/qt_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace kestrova {

template <class E> void FillConfigCheckList(QListWidget& list, EnumSet<E> shown) {
    list.clear();
    for (size_t i = 0; i < EnumCount<E>(); ++i) {
        const auto value = static_cast<E>(i);
        if (!shown.Contains(value))
            continue;
        auto* row = new QListWidgetItem(ToQString(EnumCaption(value)), &list);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
    }
}

template <class E> void SetConfigCheckList(QListWidget& list, EnumSet<E> value, EnumSet<E> shown) {
    SetCheckListBits(value.Bits(), shown.Bits(), EnumCount<E>(), list);
}

template <class E>
EnumSet<E> GetConfigCheckList(QListWidget& list, EnumSet<E> shown, EnumSet<E> old) {
    const EnumSet<E> checked =
        EnumSet<E>::FromBits(GetCheckListBits(list, shown.Bits(), EnumCount<E>()));
    return (old - shown) | checked;
}

inline QListWidget* NewConfigCheckList(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setMinimumHeight(80);
    return list;
}

// A check list with a row for each shown member.
template <class E>
QListWidget* NewConfigCheckList(QWidget* parent, const char* name, EnumSet<E> shown) {
    QListWidget* list = NewConfigCheckList(parent, name);
    FillConfigCheckList(*list, shown);
    return list;
}

// Caption and list side by side, a row each from row on; a change of any list runs changed.
// Answers the next free row.
inline int AddConfigCheckListRows(QGridLayout& layout, int row, QWidget* parent,
                                  std::initializer_list<std::pair<std::string, QListWidget*>> lists,
                                  const std::function<void()>& changed = {}) {
    for (const auto& [caption, list] : lists) {
        layout.addWidget(new QLabel(ToQString(caption), parent), row, 0, Qt::AlignTop);
        layout.addWidget(list, row++, 1);
        if (changed)
            QObject::connect(list, &QListWidget::itemChanged, list, [changed] { changed(); });
    }
    return row;
}

} // namespace kestrova
