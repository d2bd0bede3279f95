#pragma once
// TEventListView: the events of an event list with a check box each (the event's Enabled
// switch) and the columns "Next Execution", "Last Execution", "Description" and "Actions",
// sorted by the next execution with the events that have none first. The box shows the state
// the view last heard of, so an event switched in another thread shows once its change message
// reached the GUI thread.

#include "gui/views/persistent_list_tree_view.h"

namespace kestrova {

class TEventListView : public TPersistentListTreeView {
public:
    enum TEventColumn { ecNextExecution, ecLastExecution, ecDescription, ecActions, ecCount };

    TEventListView(QWidget* parent, const TInstanceRef& instance);

    QVariant NodeData(const TListNode& node, int column, int role) override;
    bool SetNodeData(TListNode& node, int column, const QVariant& value, int role) override;
    Qt::ItemFlags NodeFlags(const TListNode& node, int column) override;
    QVariant HeaderData(int column, int role) override;

    // "ddddd, tt"; the empty text for none (below 0 for the next, 0 for the last execution).
    static QString ExecutionText(double days, bool isNext);
    // Each action's title, or its caption while it has none, joined by ", ".
    static QString ActionsSummary(const TRef<IInterface>& event);

protected:
    QString GetNodeText(const TListNode& node, int column) override;
    int CompareNodes(const TListNode& a, const TListNode& b, int column) override;
    void SetNodeItem(TListNode& node, const TRef<IInterface>& item,
                     const TRef<IInterface>& metadata) override;
    void ItemChanged(const TRef<IInterface>& item, TListNode& node) override;

private:
    static void TakeCheckState(TListNode& node);
};

} // namespace kestrova
