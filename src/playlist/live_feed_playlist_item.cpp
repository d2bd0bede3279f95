#include "playlist/live_feed_playlist_item.h"

#include "core/translate.h"
#include "playlist/audio_source_hooks.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TFiniteLiveFeedPlaylistItem)
KESTROVA_CLASS_IMPL(TInfiniteLiveFeedPlaylistItem)

namespace {

template <class T> TPropertyTable LiveFeedProperties(const TPropertyTable* base) {
    return TPropertyTable(base, {Property<T>("RecordDevice", &T::GetRecordDevice,
                                             &T::SetRecordDevice),
                                 Property<T>("Delay", &T::GetDelay, &T::SetDelay)});
}

// The settings of a source of the same kind; none for an item of another kind.
template <class IKind> bool TakeSettings(const TRef<IPersistentListItem>& iItem,
                                         TLiveFeedSettings& oSettings) {
    auto source = Supports<IKind>(iItem);
    if (!source)
        return false;
    oSettings.RecordDevice = source->GetRecordDevice();
    oSettings.Delay = source->GetDelay();
    return true;
}

} // namespace

// The finite kind.

const TPropertyTable& TFiniteLiveFeedPlaylistItem::Properties() {
    static const TPropertyTable table =
        LiveFeedProperties<TFiniteLiveFeedPlaylistItem>(&TCueablePlaylistItem::Properties());
    return table;
}

std::string TFiniteLiveFeedPlaylistItem::GetClassDescription() {
    return _("Live Feed");
}

TRef<IAudioSource> TFiniteLiveFeedPlaylistItem::BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                                            const TRef<IPlaybackDeviceList>&) {
    TUpdateBracket bracket(this);
    const TRef<IPlaylistItem> self(this);
    TRef<IAudioSource> source = m_settings.BuildSource(Instance(), iDevice, self);
    return CreateSlaveAudioSource(Instance(), source, GetDuration(), self);
}

void TFiniteLiveFeedPlaylistItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TCueablePlaylistItem::DoAssign(iItem);
    TakeSettings<IFiniteLiveFeedPlaylistItem>(iItem, m_settings);
}

void TFiniteLiveFeedPlaylistItem::DoLoadFromXML(const XmlNode& iXML) {
    TCueablePlaylistItem::DoLoadFromXML(iXML);
    m_settings.LoadFromXML(Instance(), iXML);
}

void TFiniteLiveFeedPlaylistItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    TCueablePlaylistItem::DoLoad(iSource);
    m_settings.Load(iSource);
}

XmlElement TFiniteLiveFeedPlaylistItem::DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                                            TPlaylistItemDataFilter iFilter) {
    XmlElement element = TCueablePlaylistItem::DoSaveAsFilteredXML(iDocument, iFilter);
    m_settings.SaveToXML(Instance(), element);
    return element;
}

TRef<IPersistentObject>
TFiniteLiveFeedPlaylistItem::DoSaveFiltered(TPlaylistItemDataFilter iFilter) {
    TRef<IPersistentObject> result = TCueablePlaylistItem::DoSaveFiltered(iFilter);
    m_settings.Save(result);
    return result;
}

// The infinite kind.

const TPropertyTable& TInfiniteLiveFeedPlaylistItem::Properties() {
    static const TPropertyTable table =
        LiveFeedProperties<TInfiniteLiveFeedPlaylistItem>(&TPlaylistItem::Properties());
    return table;
}

std::string TInfiniteLiveFeedPlaylistItem::GetClassDescription() {
    return _("Live Feed (infinite)");
}

TRef<IAudioSource>
TInfiniteLiveFeedPlaylistItem::BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                           const TRef<IPlaybackDeviceList>&) {
    TUpdateBracket bracket(this);
    return m_settings.BuildSource(Instance(), iDevice, TRef<IPlaylistItem>(this));
}

void TInfiniteLiveFeedPlaylistItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPlayablePlaylistItem::DoAssign(iItem);
    TakeSettings<IInfiniteLiveFeedPlaylistItem>(iItem, m_settings);
}

void TInfiniteLiveFeedPlaylistItem::DoLoadFromXML(const XmlNode& iXML) {
    TPlayablePlaylistItem::DoLoadFromXML(iXML);
    m_settings.LoadFromXML(Instance(), iXML);
}

void TInfiniteLiveFeedPlaylistItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    TPlayablePlaylistItem::DoLoad(iSource);
    m_settings.Load(iSource);
}

XmlElement TInfiniteLiveFeedPlaylistItem::DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                                              TPlaylistItemDataFilter iFilter) {
    XmlElement element = TPlayablePlaylistItem::DoSaveAsFilteredXML(iDocument, iFilter);
    m_settings.SaveToXML(Instance(), element);
    return element;
}

TRef<IPersistentObject>
TInfiniteLiveFeedPlaylistItem::DoSaveFiltered(TPlaylistItemDataFilter iFilter) {
    TRef<IPersistentObject> result = TPlayablePlaylistItem::DoSaveFiltered(iFilter);
    m_settings.Save(result);
    return result;
}

} // namespace kestrova
