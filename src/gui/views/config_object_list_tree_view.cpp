/*
 * Shows configured objects as rows with a caption and a check box for their enabled state. The box
 * is drawn from a copy in the node's word1, taken when the item is set or reported as changed; a
 * click by the user goes through SetNodeData to both the copy and the object.
 */
#include "gui/views/config_object_list_tree_view.h"

#include "core/contracts/config_object.h"
#include "gui/qt_text.h"

#include <QHeaderView>

namespace kestrova {
namespace {
// word1 of an item node: the check box as last shown.
constexpr uint32_t kChecked = 1;
} // namespace

TConfigObjectListTreeView::TConfigObjectListTreeView(QWidget* parent,
                                                     const TInstanceRef& instance, bool live)
    : TObservableListTreeView(parent, instance), m_live(live) {
    SetupHeader();
}

void TConfigObjectListTreeView::SetupHeader() { header()->setVisible(false); }

void TConfigObjectListTreeView::TakeCheckState(TListNode& node) {
    // An item that is not a configured object, or no item at all, counts as unchecked.
    auto object = Supports<IConfigObject>(node.item);
    node.word1 = object && object->GetEnabled() ? kChecked : 0;
}

void TConfigObjectListTreeView::SetNodeItem(TListNode& node, const TRef<IInterface>& item,
                                            const TRef<IInterface>& metadata) {
    // The base goes first because TakeCheckState reads the item from the node.
    TObservableListTreeView::SetNodeItem(node, item, metadata);
    TakeCheckState(node);
}

void TConfigObjectListTreeView::ItemChanged(const TRef<IInterface>& item, TListNode& node) {
    // Here the copy is renewed first, so that the base handles the change with the new state in
    // place.
    TakeCheckState(node);
    TObservableListTreeView::ItemChanged(item, node);
}

QString TConfigObjectListTreeView::GetNodeText(const TListNode& node, int) {
    auto object = Supports<IConfigObject>(node.item);
    return object ? ToQString(object->GetCaption()) : QString();
}

QVariant TConfigObjectListTreeView::NodeData(const TListNode& node, int column, int role) {
    if (role == Qt::CheckStateRole && column == 0 && node.kind == kNodeKindItem)
        return node.word1 == kChecked ? Qt::Checked : Qt::Unchecked;
    return TObservableListTreeView::NodeData(node, column, role);
}

bool TConfigObjectListTreeView::SetNodeData(TListNode& node, int column, const QVariant& value,
                                            int role) {
    auto object = Supports<IConfigObject>(node.item);
    if (role != Qt::CheckStateRole || column != 0 || !object)
        return TObservableListTreeView::SetNodeData(node, column, value, role);
    // Qt passes the state as a number, and only Qt::Checked enables the object; a partly checked
    // value counts as off.
    const bool checked = value.toInt() == Qt::Checked;
    node.word1 = checked ? kChecked : 0;
    object->SetEnabled(checked);
    return true;
}

Qt::ItemFlags TConfigObjectListTreeView::NodeFlags(const TListNode& node, int column) {
    Qt::ItemFlags flags = TObservableListTreeView::NodeFlags(node, column);
    // Without this flag Qt would show the box but not let the user toggle it.
    if (column == 0 && node.kind == kNodeKindItem)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

} // namespace kestrova
