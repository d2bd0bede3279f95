/*
 * Shows and edits actions through the hooks of the generic list tree. GetNodeText supplies the
 * text of a row, NodeFlags decides whether it can be edited, and SetNodeData stores the edited
 * text as the title and then reports the node as changed to the model.
 */
#include "editors/action_list_tree_view.h"

#include "core/contracts/action.h"
#include "core/translate.h"
#include "gui/qt_text.h"

#include <QHeaderView>

namespace kestrova {

TActionListTreeView::TActionListTreeView(QWidget* parent, const TInstanceRef& instance)
    : TPersistentListTreeView(parent, instance) {
    Model().SetColumnCount(1);
    header()->setStretchLastSection(true);
    header()->resizeSection(0, 120);
    // Double clicks are not among the triggers, so they do not open the in-place editor.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

QString TActionListTreeView::GetNodeText(const TListNode& node, int) {
    auto action = Supports<IAction>(node.item);
    if (!action)
        return {};
    const std::string title = action->GetTitle();
    return ToQString(title.empty() ? action->GetCaption() : title);
}

bool TActionListTreeView::SetNodeData(TListNode& node, int column, const QVariant& value,
                                      int role) {
    auto action = Supports<IAction>(node.item);
    // ReadOnly is tested here as well as in NodeFlags, since a call need not come from the
    // in-place editor.
    if (role != Qt::EditRole || column != 0 || !action || ReadOnly())
        return TPersistentListTreeView::SetNodeData(node, column, value, role);
    // Clearing the text stores an empty title, after which GetNodeText shows the caption again.
    action->SetTitle(FromQString(value.toString()));
    Model().NodeChanged(&node);
    return true;
}

Qt::ItemFlags TActionListTreeView::NodeFlags(const TListNode& node, int column) {
    Qt::ItemFlags flags = TPersistentListTreeView::NodeFlags(node, column);
    if (column == 0 && node.kind == kNodeKindItem && !ReadOnly())
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant TActionListTreeView::HeaderData(int column, int role) {
    if (column == 0 && role == Qt::DisplayRole)
        return ToQString(_("Action"));
    return {};
}

} // namespace kestrova
