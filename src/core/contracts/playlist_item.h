#pragma once
// IPlaylistItem: what every entry of a playlist offers, whatever its kind. Operations that only
// a playable or cueable kind can answer are declared here too; the other kinds raise.

#include "core/byte_set.h"
#include "core/contracts/action.h"
#include "core/contracts/audio_source.h"
#include "core/contracts/audio_device_list.h"
#include "core/contracts/configuration.h"
#include "core/contracts/cue_data.h"
#include "core/contracts/envelope.h"
#include "core/contracts/pending_interfaces.h"
#include "core/contracts/strings.h"
#include "core/inline_data.h"
#include "core/item_enums.h"
#include "core/persistent_list_item.h"
#include "core/shared_types.h"

#include <string>

namespace kestrova {

using TRegions = TByteSet;

class IPlaylistItem : public virtual IPersistentListItem {
public:
    KESTROVA_INTERFACE("{3F7CD9B8-D90C-46AC-9373-720A1423AB4C}");
    using S = const std::string&;

    // The live artists list, locked with the item.
    virtual TRef<IStrings> GetArtists() = 0;
    // The non-empty artist lines joined with "/".
    virtual std::string GetArtistsString() = 0;
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(S iValue) = 0;
    virtual std::string GetComment() = 0;
    virtual void SetComment(S iValue) = 0;
    virtual TPlaylistItemType GetItemType() = 0;
    virtual void SetItemType(TPlaylistItemType iValue) = 0;
    virtual TTimeValue GetDuration() = 0;
    virtual void SetDuration(TTimeValue iValue) = 0;
    virtual TTimeValue GetEffectivePlaybackDuration() = 0;
    virtual TTimeValue GetEffectivePlaybackEnd() = 0;
    virtual TTimeValue GetEffectiveDisplayDuration() = 0;
    virtual TTimeValue GetEffectiveDisplayEnd() = 0;
    virtual TTimeValue GetHearableDuration() = 0;
    virtual std::string GetEndType() = 0;
    virtual void SetEndType(S iValue) = 0;
    virtual TColor GetColor() = 0;
    virtual void SetColor(TColor iValue) = 0;
    virtual bool GetColored() = 0;
    virtual void SetColored(bool iValue) = 0;
    virtual std::string GetDatabase() = 0;
    virtual void SetDatabase(S iValue) = 0;
    virtual std::string GetDatabaseID() = 0;
    virtual void SetDatabaseID(S iValue) = 0;
    // The database ID as last loaded or assigned: what the item's XML stores.
    virtual std::string GetPersistentDatabaseID() = 0;
    virtual void SetPersistentDatabaseID(S iValue) = 0;
    virtual std::string GetExternalID() = 0;
    virtual void SetExternalID(S iValue) = 0;
    // The live attributes list (name=value lines), locked with the item.
    virtual TRef<IStrings> GetAttributes() = 0;
    virtual TPlaylistItemCapabilities GetCapabilities() = 0;
    virtual TPlaylistItemOptions GetOptions() = 0;
    virtual void SetOptions(TPlaylistItemOptions iValue) = 0;
    virtual TTiming GetTiming() = 0;
    virtual void SetTiming(TTiming iValue) = 0;
    virtual TDateTime GetFixTime() = 0; // only the time of day counts
    virtual void SetFixTime(TDateTime iValue) = 0;
    // The item's element without the parts in iFilter, as one line of UTF-8 with the declaration.
    virtual std::string GetFilteredXML(TPlaylistItemDataFilter iFilter) = 0;
    // The item's element created in iDocument; the caller appends it where it belongs.
    virtual XmlElement SaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                         TPlaylistItemDataFilter iFilter) = 0;
    virtual bool ErrorCheck() = 0;
    virtual TRef<IEnvelope> GetVolumeEnvelope() = 0;
    virtual std::string GetIconFilename() = 0;
    virtual void SetIconFilename(S iValue) = 0;
    virtual TRef<IInlineData> GetIconData() = 0;
    virtual std::string GetSummary() = 0;
    virtual bool IsPlayable() = 0;
    virtual bool IsCueable() = 0;
    virtual bool IsFile() = 0;
    // Raises EIntfCastError for an item that is no file item.
    virtual TRef<IFilePlaylistItem> AsFile() = 0;
    virtual TRegions GetRegions(TRegion iDefault) = 0;
    virtual TRef<IActionList> GetStartActions() = 0;
    virtual TRef<IActionList> GetStopActions() = 0;
    // Playable kinds only.
    virtual TTimeValue GetFadeDuration() = 0;
    virtual void SetFadeDuration(TTimeValue iValue) = 0;
    virtual float GetAmplification() = 0;
    virtual void SetAmplification(float iValue) = 0;
    virtual TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                           const TRef<IPlaybackDeviceList>& iRegionDevices) = 0;
    // Cueable kinds only.
    virtual TTimeValue GetCuePosition(TCuePositionType iType) = 0;
    virtual void SetCuePosition(TCuePositionType iType, TTimeValue iValue) = 0;
    virtual TRef<ICueData> GetCueData() = 0;
    virtual float GetPitch() = 0;
    virtual void SetPitch(float iValue) = 0;
    virtual float GetTempo() = 0;
    virtual void SetTempo(float iValue) = 0;
    virtual void SetVolumeEnvelope(const TRef<IEnvelope>& iValue) = 0;
    virtual TTimeValue GetFadeEnd() = 0;
    virtual TRef<IMultiPlaylist> GetChildElements() = 0;
    // Kinds that support automatic cueing only.
    virtual void AutoSearchPosition(TCuePositionType iType) = 0;
};

// Items that want to know which source plays them, told before the source starts to sound.
class INotifyItemStarted : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{98DC4C2A-3431-428B-BA0A-AF07C4BCFA59}");
    virtual void ItemStarted(const TRef<IAudioSource>& iSource) = 0;
};

// The title alone, or "title - artists" when the item has artists.
std::string GetItemCaption(const TRef<IPlaylistItem>& iItem);

} // namespace kestrova
