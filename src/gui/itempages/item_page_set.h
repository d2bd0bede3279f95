#pragma once
// The pages of one item properties dialog, driven the way every page is written against: made
// from the factory's page classes in page order, one tab each; attached to the working copies
// where their class supports the edited item (the other tabs hidden, their pages detached);
// told of the working item's changes and of the preview source control; and stored on OK.
// The dialog owns the tab widget and this set; the pages belong to the tab widget. GUI thread.

#include "gui/itempages/base_edit_playlist_item_page_form.h"

#include <memory>
#include <vector>

class QTabWidget;

namespace kestrova {

class TMessageQueue;

class TItemPageSet {
public:
    TItemPageSet(QTabWidget* tabs, const TInstanceRef& instance);
    ~TItemPageSet();
    TItemPageSet(const TItemPageSet&) = delete;
    TItemPageSet& operator=(const TItemPageSet&) = delete;

    // One page and tab for every registered page class, in page order.
    void CreatePages();
    // Asks each class about the edited item and its metadata; attaches the working copies to the
    // pages that apply, detaches the others and hides their tabs; follows the working item's
    // change messages.
    void Attach(const TRef<IInterface>& sourceItem, const TRef<IInterface>& sourceMetadata,
                const TRef<IPlaylistItem>& workingItem,
                const TRef<IPlaylistItemMetadata>& workingMetadata);
    // Hands the preview source control to every page; null releases it (then
    // SourceControlReleased).
    void SetSourceControl(const TRef<IInterface>& sourceControl);
    // StoreItem of every page that applies to the item.
    void Store();

    size_t Count() const { return m_pages.size(); }
    TBaseEditPlaylistItemPageForm* Page(size_t index) const { return m_pages[index].page; }
    bool Applies(size_t index) const { return m_pages[index].applies; }
    const TRef<IEditPlaylistItemPageClass>& PageClass(size_t index) const {
        return m_pages[index].pageClass;
    }

    // Called by the dialog when a page asks for the preview player.
    std::function<void(TBaseEditPlaylistItemPageForm*)> OnWantSourceControl;

private:
    struct TEntry {
        TRef<IEditPlaylistItemPageClass> pageClass;
        TBaseEditPlaylistItemPageForm* page;
        bool applies;
    };

    QTabWidget* m_tabs;
    TInstanceRef m_instance;
    std::vector<TEntry> m_pages;
    TRef<IPlaylistItem> m_workingItem;
    TMessageQueue* m_itemQueue = nullptr; // owned; freed through ReleaseFromOwner
};

} // namespace kestrova
