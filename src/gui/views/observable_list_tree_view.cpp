/*
 * Narrows a change message down to one row and passes it to a virtual handler. The message's first
 * value is an object id, which the observable list resolves to an object, and that object is then
 * looked for among the top-level rows. Messages of other types get the base class's handling
 * alone.
 */
#include "gui/views/observable_list_tree_view.h"

namespace kestrova {

TObservableListTreeView::TObservableListTreeView(QWidget* parent, const TInstanceRef& instance)
    : TBaseListTreeView(parent, instance) {}

void TObservableListTreeView::DoSetList(const TRef<IBaseList>& list) {
    TBaseListTreeView::DoSetList(list);
    // Null for a list without this interface, which switches the per-item handling off.
    m_observableList = Supports<IObservableList>(list);
}

void TObservableListTreeView::HandleMessage(const TMessageRef& message) {
    TBaseListTreeView::HandleMessage(message);
    if (!m_observableList || message->GetDataCount() < 1)
        return;
    const std::string type = message->GetMessageType();
    const bool itemChange = type == m_listItemChangeMessage;
    if (!itemChange && type != m_listMetadataChangeMessage)
        return;
    TReadBracket<IObservableList> read(m_observableList.get());
    const TRef<IObservable> object = m_observableList->FindByID(message->GetData(0).AsInt64());
    if (!object)
        return;
    for (auto& child : Model().Root()->children) {
        // Both sides are compared as IObservable pointers, since pointers to different interfaces
        // of one object may differ.
        if (child->kind != kNodeKindItem || Supports<IObservable>(child->item).get() != object.get())
            continue;
        if (itemChange)
            ItemChanged(child->item, *child);
        else
            MetadataChanged(child->item, *child);
        return;
    }
}

void TObservableListTreeView::ItemChanged(const TRef<IInterface>&, TListNode& node) {
    Model().NodeChanged(&node, true);
}

} // namespace kestrova
