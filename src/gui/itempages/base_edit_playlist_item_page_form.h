#pragma once
// TBaseEditPlaylistItemPageForm: one page of the item properties dialog. The dialog creates a
// page of every class registered under IEditPlaylistItemPageClass, orders them by GetPageOrder
// (OrderItemPages), attaches its working copies of item and metadata to each page whose class
// supports the edited item (the others are detached and their tabs hidden), forwards the item's
// change messages to ItemChanged, shares its preview source control with the pages and, on OK,
// lets every attached page store its values.

#include "core/contracts/playlist_item.h"
#include "core/contracts/playlist_item_metadata.h"
#include "gui/base_instance_form.h"

#include <functional>
#include <vector>

namespace kestrova {

class TBaseEditPlaylistItemPageForm;

class IEditPlaylistItemPageClass : public virtual IInstanceFormClass {
public:
    KESTROVA_INTERFACE("{A749BB09-8EC7-4C7A-BAEA-A26A44185D74}");
    virtual int32_t GetPageOrder() = 0;
    // Asked with the edited item itself and its metadata, not the working copies.
    virtual bool SupportsItem(const TRef<IInterface>& sourceItem,
                              const TRef<IInterface>& sourceMetadata) = 0;
};

class TBaseEditPlaylistItemPageForm : public TBaseInstanceForm {
    KESTROVA_FORM(TBaseEditPlaylistItemPageForm)
public:
    using TBaseInstanceForm::TBaseInstanceForm;

    void FormCreate() override;

    virtual void LoadItem() {}
    virtual void SaveItem() {}
    // The page does not apply (or the item is gone): drop what it holds of the item.
    virtual void ClearItem() {}
    // Null releases it.
    virtual void SetSourceControl(const TRef<IInterface>& sourceControl);
    // Class level: the page's position among the pages (general 0, container 1, playback 2 ...).
    static int32_t GetPageOrder() { return 1; }
    // Class level, every page class answers it: whether the page applies to the item.
    // static bool SupportsItem(const TRef<IInterface>& item, const TRef<IInterface>& metadata);
    virtual void SourceControlReleased() {}
    // Bit 1 of changes: the duration changed.
    virtual void ItemChanged(int32_t changes) {}

    // Stores both, then LoadItem.
    void AttachItem(const TRef<IPlaylistItem>& item, const TRef<IPlaylistItemMetadata>& metadata);
    // Lets go of the item, then ClearItem.
    void DetachItem();
    void StoreItem() { SaveItem(); }

    // The dialog's preview source control, asked for through OnWantSourceControl when there is
    // none yet; raises "WantSourceControl not set" when the dialog gave no way to get one.
    TRef<IInterface> WantSourceControl();

    const TRef<IPlaylistItem>& Item() const { return m_item; }
    const TRef<IPlaylistItemMetadata>& Metadata() const { return m_metadata; }
    const TRef<IInterface>& SourceControl() const { return m_sourceControl; }

    std::function<void(TBaseEditPlaylistItemPageForm*)> OnWantSourceControl;
    std::function<void(TBaseEditPlaylistItemPageForm*, TRef<IInterface>&)> OnGetSourceControl;

private:
    TRef<IPlaylistItem> m_item;
    TRef<IPlaylistItemMetadata> m_metadata;
    TRef<IInterface> m_sourceControl;
};

template <class T>
class TBaseEditPlaylistItemPageAdapter : public TBaseInstanceFormAdapter<T>,
                                         public virtual IEditPlaylistItemPageClass {
public:
    int32_t GetPageOrder() override { return T::GetPageOrder(); }
    bool SupportsItem(const TRef<IInterface>& sourceItem,
                      const TRef<IInterface>& sourceMetadata) override {
        return T::SupportsItem(sourceItem, sourceMetadata);
    }
};

template <class T> TRef<IFactoryClass> GetItemPageFactoryClass() {
    return TRef<IFactoryClass>(static_cast<IEditPlaylistItemPageClass*>(
        new TBaseEditPlaylistItemPageAdapter<T>()));
}

// The page classes in dialog order: each goes before the first one of equal or greater order,
// so pages of equal order stand in the reverse of the factory's order.
std::vector<TRef<IEditPlaylistItemPageClass>>
OrderItemPages(const std::vector<TRef<IEditPlaylistItemPageClass>>& classes);
// The factory's page classes in dialog order.
std::vector<TRef<IEditPlaylistItemPageClass>> OrderedItemPageClasses(const TInstanceRef& instance);

} // namespace kestrova
