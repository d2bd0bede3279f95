/*
 * Wraps content in a new container item and walks item trees depth first. Both public walks start
 * at level 0 and rely on VisitItem and VisitPlaylist calling each other. The level rises only on
 * entering a container's content, not from one sibling to the next.
 */
#include "core/container_items.h"

#include "core/exceptions.h"
#include "core/translate.h"

namespace kestrova {

namespace {

constexpr int kMaxContainerNesting = 32;

void VisitPlaylist(const TRef<IPlaylist>& iPlaylist, const TItemVisitor& iVisit, int iLevel);

void VisitItem(const TRef<IPlaylistItem>& iItem, const TItemVisitor& iVisit, int iLevel) {
    iVisit(iItem);
    auto container = Supports<IContainerPlaylistItem>(iItem);
    auto regionContainer = Supports<IRegionContainerPlaylistItem>(iItem);
    if (!container && !regionContainer)
        return;
    // The visitor has already seen this container when the limit raises. Level 32 is reached after
    // entering 32 containers, and even an empty container raises there.
    if (iLevel >= kMaxContainerNesting)
        throw Exception(_("Containers are nested too deeply."));
    // An item supporting both interfaces is walked as a plain container only.
    if (container) {
        VisitPlaylist(container->GetPlaylist(), iVisit, iLevel + 1);
        return;
    }
    // An int counter can reach 256 and end the loop, where an 8-bit one would wrap to 0.
    for (int region = 1; region <= 255; ++region)
        if (regionContainer->HasContent(static_cast<TRegion>(region)))
            VisitPlaylist(regionContainer->GetContent(static_cast<TRegion>(region)), iVisit,
                          iLevel + 1);
}

void VisitPlaylist(const TRef<IPlaylist>& iPlaylist, const TItemVisitor& iVisit, int iLevel) {
    // The lock stays held during visitor calls and nested walks, so locks of the enclosing
    // playlists add up with depth.
    TReadBracket<IPlaylist> lock(iPlaylist.get());
    for (int32_t i = 0, count = iPlaylist->GetCount(); i < count; ++i)
        VisitItem(iPlaylist->GetItem(i), iVisit, iLevel);
}

} // namespace

TRef<IContainerPlaylistItem> CreateContainerItem(const TInstanceRef& iInstance,
                                                 const TRef<IInterface>& iContent,
                                                 bool iIsPlaylist) {
    TRef<IContainerPlaylistItem> container = iInstance->GetFactory()->CreateContainerPlaylistItem();
    container->SetTitle(_("Container"));
    if (iIsPlaylist) {
        // Content without the expected interface raises nothing here; the container is returned
        // without it.
        if (auto playlist = Supports<IPersistentList>(iContent))
            container->GetPlaylist()->Copy(playlist, false);
    } else if (auto item = Supports<IPlaylistItem>(iContent)) {
        container->GetPlaylist()->Add(TRef<IInterface>(item.get()));
    }
    return container;
}

void ForEachItem(const TRef<IPlaylistItem>& iItem, const TItemVisitor& iVisit) {
    VisitItem(iItem, iVisit, 0);
}

void ForEachPlaylistItem(const TRef<IPlaylist>& iPlaylist, const TItemVisitor& iVisit) {
    VisitPlaylist(iPlaylist, iVisit, 0);
}

} // namespace kestrova
