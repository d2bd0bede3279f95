#pragma once
// TConfigObjectListTreeView: a list of configured objects, each row its caption with a check
// box bound to the object's Enabled switch. The box shows the state the view last heard of, so
// a switch turned in another thread shows once its change message reached the GUI thread.

#include "gui/views/observable_list_tree_view.h"

namespace kestrova {

class TConfigObjectListTreeView : public TObservableListTreeView {
public:
    // live: the page edits the running objects rather than copies of them.
    TConfigObjectListTreeView(QWidget* parent, const TInstanceRef& instance, bool live);

    bool Live() const { return m_live; }

    QVariant NodeData(const TListNode& node, int column, int role) override;
    bool SetNodeData(TListNode& node, int column, const QVariant& value, int role) override;
    Qt::ItemFlags NodeFlags(const TListNode& node, int column) override;

protected:
    virtual void SetupHeader();
    QString GetNodeText(const TListNode& node, int column) override;
    void SetNodeItem(TListNode& node, const TRef<IInterface>& item,
                     const TRef<IInterface>& metadata) override;
    void ItemChanged(const TRef<IInterface>& item, TListNode& node) override;

private:
    static void TakeCheckState(TListNode& node);

    bool m_live;
};

} // namespace kestrova
