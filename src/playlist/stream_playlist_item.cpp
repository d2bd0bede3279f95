#include "playlist/stream_playlist_item.h"

#include "core/translate.h"
#include "playlist/internal/stream_item_parts.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TStreamPlaylistItem)

std::string TStreamPlaylistItem::GetClassDescription() {
    return _("Stream");
}

void TStreamPlaylistItem::AfterConstruction() {
    TURLPlaylistItem::AfterConstruction();
    TUpdateBracket bracket(this);
    SetItemType(pitStream);
}

TPlaylistItemCapabilities TStreamPlaylistItem::GetCapabilities() {
    return TURLPlaylistItem::GetCapabilities().Include(picEditDuration);
}

TRef<IAudioSource> TStreamPlaylistItem::BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                                    const TRef<IPlaybackDeviceList>&) {
    return BuildFiniteSource(iDevice, StreamURLToOpen(Instance(), *this, GetURL()),
                             GetTimeout());
}

void TStreamPlaylistItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TURLPlaylistItem::DoAssign(iItem);
    if (auto source = Supports<IStreamPlaylistItem>(iItem))
        m_timeout = source->GetTimeout();
}

void TStreamPlaylistItem::DoLoadFromXML(const XmlNode& iXML) {
    TURLPlaylistItem::DoLoadFromXML(iXML);
    m_timeout = LoadStreamTimeout(iXML);
}

void TStreamPlaylistItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    TURLPlaylistItem::DoLoad(iSource);
    m_timeout = LoadStreamTimeout(iSource);
}

XmlElement TStreamPlaylistItem::DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                                    TPlaylistItemDataFilter iFilter) {
    XmlElement element = TURLPlaylistItem::DoSaveAsFilteredXML(iDocument, iFilter);
    SaveStreamTimeout(element, m_timeout);
    return element;
}

TRef<IPersistentObject> TStreamPlaylistItem::DoSaveFiltered(TPlaylistItemDataFilter iFilter) {
    TRef<IPersistentObject> result = TURLPlaylistItem::DoSaveFiltered(iFilter);
    SaveStreamTimeout(result, m_timeout);
    return result;
}

} // namespace kestrova
