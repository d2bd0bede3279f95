#pragma once
// TActionListTreeView: an action list in one column "Action": each row the action's title, or
// its caption while the title is empty. A row edited in place gives its action that title.

#include "gui/views/persistent_list_tree_view.h"

namespace kestrova {

class TActionListTreeView : public TPersistentListTreeView {
public:
    TActionListTreeView(QWidget* parent, const TInstanceRef& instance);

    bool SetNodeData(TListNode& node, int column, const QVariant& value, int role) override;
    Qt::ItemFlags NodeFlags(const TListNode& node, int column) override;
    QVariant HeaderData(int column, int role) override;

protected:
    QString GetNodeText(const TListNode& node, int column) override;
};

} // namespace kestrova
