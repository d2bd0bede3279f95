#include "playlist/infinite_stream_playlist_item.h"

#include "core/contracts/audio_device.h"
#include "core/persistent_storage.h"
#include "core/translate.h"
#include "playlist/internal/stream_item_parts.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TInfiniteStreamPlaylistItem)

std::string TInfiniteStreamPlaylistItem::GetClassDescription() {
    return _("Stream (infinite)");
}

void TInfiniteStreamPlaylistItem::AfterConstruction() {
    TPlayablePlaylistItem::AfterConstruction();
    TUpdateBracket bracket(this);
    SetItemType(pitStream);
}

TRef<IAudioSource> TInfiniteStreamPlaylistItem::BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                                            const TRef<IPlaybackDeviceList>&) {
    return iDevice->BuildNetworkStreamSource(
        TRef<IPlaylistItem>(this), StreamURLToOpen(Instance(), *this, GetURL()), 0, GetTimeout());
}

void TInfiniteStreamPlaylistItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPlayablePlaylistItem::DoAssign(iItem);
    if (auto source = Supports<IStreamPlaylistItem>(iItem)) {
        m_url = source->GetURL();
        m_timeout = source->GetTimeout();
    }
}

void TInfiniteStreamPlaylistItem::DoLoadFromXML(const XmlNode& iXML) {
    TPlayablePlaylistItem::DoLoadFromXML(iXML);
    m_url.clear();
    for (const XmlElement& child : iXML.ChildElements())
        if (child.NodeName() == "URL")
            m_url = child.Text();
    m_timeout = LoadStreamTimeout(iXML);
}

void TInfiniteStreamPlaylistItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    TPlayablePlaylistItem::DoLoad(iSource);
    m_url = iSource ? iSource->FindString("URL", "") : std::string();
    m_timeout = LoadStreamTimeout(iSource);
}

XmlElement TInfiniteStreamPlaylistItem::DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                                            TPlaylistItemDataFilter iFilter) {
    XmlElement element = TPlayablePlaylistItem::DoSaveAsFilteredXML(iDocument, iFilter);
    XMLAddTextElement(element, "URL", m_url);
    SaveStreamTimeout(element, m_timeout);
    return element;
}

TRef<IPersistentObject>
TInfiniteStreamPlaylistItem::DoSaveFiltered(TPlaylistItemDataFilter iFilter) {
    TRef<IPersistentObject> result = TPlayablePlaylistItem::DoSaveFiltered(iFilter);
    result->SetString("URL", m_url);
    SaveStreamTimeout(result, m_timeout);
    return result;
}

} // namespace kestrova
