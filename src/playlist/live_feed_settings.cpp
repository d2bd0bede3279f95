/*
 * Stores the settings shared by both live feed kinds as XML and as a persistent tree, and builds
 * the relaying source from them. Nothing here locks, so callers must hold the item's lock. A delay
 * missing from a stored form leaves the current one in place.
 */
#include "core/contracts/audio_device.h"
#include "core/contracts/audio_device_list.h"
#include "core/format.h"
#include "core/persistent_storage.h"
#include "core/time_text.h"
#include "core/translate.h"
#include "playlist/live_feed_playlist_item.h"

namespace kestrova {

void TLiveFeedSettings::SaveToXML(const TInstanceRef& iInstance,
                                  const XmlElement& ioElement) const {
    XMLAddTextElement(ioElement, "RecordDevice", RecordDevice);
    // Leaving out 0 reads back correctly only into settings whose Delay is still 0, as in a new
    // object.
    if (Delay != 0)
        XMLAddTextElement(ioElement, "RecordDelay", TimeValueToStr(iInstance, Delay));
}

void TLiveFeedSettings::LoadFromXML(const TInstanceRef& iInstance, const XmlNode& iXML) {
    // Cleared first so that an element without a device does not keep the one from an earlier
    // load.
    RecordDevice.clear();
    for (const XmlElement& child : iXML.ChildElements()) {
        const std::string name = child.NodeName();
        if (name == "RecordDevice")
            RecordDevice = child.Text();
        else if (name == "RecordDelay")
            Delay = StrToTimeValue(iInstance, child.Text());
    }
}

void TLiveFeedSettings::Save(const TRef<IPersistentObject>& ioTree) const {
    ioTree->SetString("RecordDevice", RecordDevice);
    if (Delay > 0)
        ioTree->SetNumber("RecordDelay", Delay);
}

void TLiveFeedSettings::Load(const TRef<IPersistentObject>& iTree) {
    RecordDevice = iTree ? iTree->FindString("RecordDevice", "") : std::string();
    // The current Delay is the default, so a missing number changes nothing; a null tree empties
    // the device but also keeps Delay.
    if (iTree)
        Delay = iTree->FindNumber("RecordDelay", Delay);
}

TRef<IAudioSource> TLiveFeedSettings::BuildSource(const TInstanceRef& iInstance,
                                                  const TRef<IPlaybackDevice>& iDevice,
                                                  const TRef<IPlaylistItem>& iItem) const {
    if (RecordDevice.empty())
        throw Exception(_("Record device is not set."));
    TRef<IRecordDeviceList> devices = iInstance->GetRecordDevices();
    // A missing list counts as index -1 and ends in the same error as an unknown ID, so devices is
    // not null once the check below is passed.
    const int32_t index = devices ? devices->IndexOfID(RecordDevice) : -1;
    if (index < 0)
        throw Exception(Format(_("Invalid record device: %s"), RecordDevice));
    return iDevice->BuildRecordDeviceSource(iItem, devices->GetItem(index), Delay);
}

} // namespace kestrova
