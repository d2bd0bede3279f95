#pragma once
// Drags delivered to a list view's viewport as the events a real drag and drop sends (GUI tests
// only: Qt has no drag session on the offscreen platform).

#include "gui/views/base_list_tree_view.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace kestrova::test {

// Enters and moves over the view as a drag does; answers whether the view took it.
inline bool SendListDragOver(TBaseListTreeView& view, const QMimeData& data, QPoint pos,
                             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const auto actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(pos, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(pos, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(view.viewport(), &move);
    return move.isAccepted();
}

// Drags over and drops when the view takes the drag; answers whether it did.
inline bool SendListDrop(TBaseListTreeView& view, const QMimeData& data, QPoint pos,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (!SendListDragOver(view, data, pos, modifiers))
        return false;
    QDropEvent drop(QPointF(pos), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    modifiers);
    QApplication::sendEvent(view.viewport(), &drop);
    return drop.isAccepted();
}

} // namespace kestrova::test
