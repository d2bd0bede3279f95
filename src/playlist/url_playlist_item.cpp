#include "playlist/url_playlist_item.h"

#include "core/contracts/audio_device.h"
#include "core/persistent_storage.h"
#include "core/translate.h"
#include "playlist/audio_source_hooks.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TURLPlaylistItem)

std::string TURLPlaylistItem::GetClassDescription() {
    return _("Stream");
}

TRef<IAudioSource> TURLPlaylistItem::BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                                 const TRef<IPlaybackDeviceList>&) {
    return BuildFiniteSource(iDevice, GetURL(), 0);
}

TRef<IAudioSource> TURLPlaylistItem::BuildFiniteSource(const TRef<IPlaybackDevice>& iDevice,
                                                       const std::string& iURL,
                                                       int32_t iTimeout) {
    const TRef<IPlaylistItem> self(this);
    TRef<IAudioSource> source = iDevice->BuildNetworkStreamSource(self, iURL, 0, iTimeout);
    return CreateSlaveAudioSource(Instance(), source, GetDuration(), self);
}

void TURLPlaylistItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TCueablePlaylistItem::DoAssign(iItem);
    if (auto source = Supports<IURLPlaylistItem>(iItem))
        m_url = source->GetURL();
}

void TURLPlaylistItem::DoLoadFromXML(const XmlNode& iXML) {
    TCueablePlaylistItem::DoLoadFromXML(iXML);
    for (const XmlElement& child : iXML.ChildElements())
        if (child.NodeName() == "URL")
            m_url = child.Text();
}

void TURLPlaylistItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    TCueablePlaylistItem::DoLoad(iSource);
    m_url = iSource ? iSource->FindString("URL", "") : std::string();
}

XmlElement TURLPlaylistItem::DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                                 TPlaylistItemDataFilter iFilter) {
    XmlElement element = TCueablePlaylistItem::DoSaveAsFilteredXML(iDocument, iFilter);
    XMLAddTextElement(element, "URL", m_url);
    return element;
}

TRef<IPersistentObject> TURLPlaylistItem::DoSaveFiltered(TPlaylistItemDataFilter iFilter) {
    TRef<IPersistentObject> result = TCueablePlaylistItem::DoSaveFiltered(iFilter);
    result->SetString("URL", m_url);
    return result;
}

} // namespace kestrova
