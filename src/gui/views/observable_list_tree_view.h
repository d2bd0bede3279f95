#pragma once
// TObservableListTreeView: a list view that also hears the changes of single items and of their
// metadata, and repaints just what changed instead of resynchronising the rows.

#include "core/observable_list.h"
#include "gui/views/base_list_tree_view.h"

namespace kestrova {

class TObservableListTreeView : public TBaseListTreeView {
public:
    TObservableListTreeView(QWidget* parent, const TInstanceRef& instance);

    const TRef<IObservableList>& ObservableList() const { return m_observableList; }
    void SetListItemChangeMessage(std::string value) { m_listItemChangeMessage = std::move(value); }
    void SetListMetadataChangeMessage(std::string value) {
        m_listMetadataChangeMessage = std::move(value);
    }

protected:
    void HandleMessage(const TMessageRef& message) override;
    void DoSetList(const TRef<IBaseList>& list) override;
    // Repaints the node and every row below it: a changed item may move the times after it.
    virtual void ItemChanged(const TRef<IInterface>& item, TListNode& node);
    virtual void MetadataChanged(const TRef<IInterface>& item, TListNode& node) {}

private:
    TRef<IObservableList> m_observableList;
    std::string m_listItemChangeMessage = "LIST_ITEMCHANGE";
    std::string m_listMetadataChangeMessage = "LIST_METADATACHANGE";
};

} // namespace kestrova
