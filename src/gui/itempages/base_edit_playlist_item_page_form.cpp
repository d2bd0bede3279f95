/*
 * Keeps the state an item page works on (the edited item, its metadata and the preview source
 * control) and sorts the page classes for the dialog. Attaching stores both references before
 * LoadItem runs, and detaching clears them before ClearItem, so overrides read the right state
 * through Item() and Metadata(). The source control is fetched on demand and kept until
 * SetSourceControl replaces it.
 */
#include "gui/itempages/base_edit_playlist_item_page_form.h"

#include "core/contracts/factory.h"

#include <algorithm>

namespace kestrova {

void TBaseEditPlaylistItemPageForm::FormCreate() {
    setAutoFillBackground(false); // the page blends into its tab
    TBaseInstanceForm::FormCreate();
}

void TBaseEditPlaylistItemPageForm::SetSourceControl(const TRef<IInterface>& sourceControl) {
    m_sourceControl = sourceControl;
}

void TBaseEditPlaylistItemPageForm::AttachItem(const TRef<IPlaylistItem>& item,
                                               const TRef<IPlaylistItemMetadata>& metadata) {
    m_item = item;
    m_metadata = metadata;
    LoadItem();
}

void TBaseEditPlaylistItemPageForm::DetachItem() {
    m_item = nullptr;
    m_metadata = nullptr;
    ClearItem();
}

TRef<IInterface> TBaseEditPlaylistItemPageForm::WantSourceControl() {
    if (!m_sourceControl) {
        if (!OnWantSourceControl)
            throw Exception("WantSourceControl not set");
        // The callback returns nothing: it has to call SetSourceControl on this page, or the null
        // member is returned below.
        OnWantSourceControl(this);
    }
    return m_sourceControl;
}

std::vector<TRef<IEditPlaylistItemPageClass>>
OrderItemPages(const std::vector<TRef<IEditPlaylistItemPageClass>>& classes) {
    std::vector<TRef<IEditPlaylistItemPageClass>> ordered;
    std::vector<int32_t> orders;
    for (const auto& pageClass : classes) {
        const int32_t order = pageClass->GetPageOrder();
        const auto at = std::find_if(orders.begin(), orders.end(),
                                     [order](int32_t other) { return other >= order; });
        // Taken before the insertion, which invalidates the iterator. The two vectors stay
        // parallel, so one index serves both. Classes A(2), B(0), C(2) give A, then B A, then B C
        // A.
        const auto index = at - orders.begin();
        orders.insert(at, order);
        ordered.insert(ordered.begin() + index, pageClass);
    }
    return ordered;
}

std::vector<TRef<IEditPlaylistItemPageClass>> OrderedItemPageClasses(const TInstanceRef& instance) {
    std::vector<TRef<IEditPlaylistItemPageClass>> classes;
    for (const TRef<IFactoryClass>& factoryClass :
         instance->GetFactory()->GetClasses(IEditPlaylistItemPageClass::IID))
        if (auto pageClass = Supports<IEditPlaylistItemPageClass>(factoryClass))
            classes.push_back(pageClass);
    return OrderItemPages(classes);
}

} // namespace kestrova
