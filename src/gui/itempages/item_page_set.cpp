/*
 * Runs the item pages of one dialog from creation to storing. CreatePages comes first, since the
 * other calls only walk the entries it made; Attach then decides per entry whether the page
 * applies, and Store relies on that decision. One message queue, made on the first Attach, watches
 * the working item and passes its change bits on to the pages.
 */
#include "gui/itempages/item_page_set.h"

#include "core/vcl_message_queue.h"
#include "gui/qt_text.h"

#include <QTabWidget>

namespace kestrova {

TItemPageSet::TItemPageSet(QTabWidget* tabs, const TInstanceRef& instance)
    : m_tabs(tabs), m_instance(instance) {}

TItemPageSet::~TItemPageSet() {
    // The queue's callback captures this set, so the queue must be let go here. It exists only
    // once Attach has run.
    if (m_itemQueue) {
        if (m_workingItem)
            m_itemQueue->StopObserving(m_workingItem.get());
        m_itemQueue->ReleaseFromOwner();
    }
}

void TItemPageSet::CreatePages() {
    for (const TRef<IEditPlaylistItemPageClass>& pageClass : OrderedItemPageClasses(m_instance)) {
        // The cast is unchecked: a class registered under this interface must create a
        // TBaseEditPlaylistItemPageForm descendant.
        auto* page = static_cast<TBaseEditPlaylistItemPageForm*>(
            pageClass->CreateForm(m_tabs, m_instance));
        page->EmbedIn(m_tabs);
        // The set's own callback is looked up at call time, so the dialog may assign it after
        // CreatePages.
        page->OnWantSourceControl = [this](TBaseEditPlaylistItemPageForm* sender) {
            if (OnWantSourceControl)
                OnWantSourceControl(sender);
        };
        m_tabs->addTab(page, ToQString(pageClass->GetClassDescription()));
        // Attach uses the entry's index as the tab index, so the tab widget must start empty and
        // keep its order.
        m_pages.push_back({pageClass, page, false});
    }
}

void TItemPageSet::Attach(const TRef<IInterface>& sourceItem,
                          const TRef<IInterface>& sourceMetadata,
                          const TRef<IPlaylistItem>& workingItem,
                          const TRef<IPlaylistItemMetadata>& workingMetadata) {
    for (size_t i = 0; i < m_pages.size(); ++i) {
        TEntry& entry = m_pages[i];
        entry.applies = entry.pageClass->SupportsItem(sourceItem, sourceMetadata);
        m_tabs->setTabVisible(static_cast<int>(i), entry.applies);
        if (entry.applies)
            entry.page->AttachItem(workingItem, workingMetadata);
        else
            entry.page->DetachItem();
    }
    if (!m_itemQueue) {
        auto* queue = new TVCLMessageQueue(m_instance, this);
        queue->SetOnMessage([this](const TMessageRef& message) {
            if (message->GetMessageType() != "PLAYLISTITEM_CHANGE" || !m_workingItem ||
                message->GetDataCount() < 1)
                return;
            const auto changes = static_cast<int32_t>(message->GetData(0).AsInt64());
            // Detached pages get the message too, so an ItemChanged override must cope with a null
            // Item().
            for (TEntry& entry : m_pages)
                entry.page->ItemChanged(changes);
        });
        m_itemQueue = queue;
    } else if (m_workingItem) {
        // The old item has to be dropped before m_workingItem is overwritten, as its pointer is
        // needed to stop observing.
        m_itemQueue->StopObserving(m_workingItem.get());
    }
    m_workingItem = workingItem;
    if (m_workingItem)
        m_itemQueue->Observe(m_workingItem.get());
}

void TItemPageSet::SetSourceControl(const TRef<IInterface>& sourceControl) {
    for (TEntry& entry : m_pages) {
        // The page's reference is already null when SourceControlReleased runs.
        entry.page->SetSourceControl(sourceControl);
        if (!sourceControl)
            entry.page->SourceControlReleased();
    }
}

void TItemPageSet::Store() {
    for (TEntry& entry : m_pages)
        if (entry.applies)
            entry.page->StoreItem();
}

} // namespace kestrova
