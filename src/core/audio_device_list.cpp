/*
 * Finds, fetches and compares audio devices held in a list of general interface items. Each
 * accessor takes the stored item and asks it for the device interface its caller needs, so the
 * typed lists differ only in the interface they ask for.
 */
#include "core/audio_device_list.h"

#include "core/interface_cast.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TAudioDeviceList)
KESTROVA_CLASS_IMPL(TPlaybackDeviceList)
KESTROVA_CLASS_IMPL(TRecordDeviceList)

int32_t TAudioDeviceList::IndexOfID(const std::string& iID) {
    TReadBracket bracket(this);
    for (int32_t i = 0; i < Count(); ++i)
        if (TRef<IAudioDevice> device = Supports<IAudioDevice>(ItemAt(i));
            device && device->GetID() == iID)
            return i;
    return -1;
}

TRef<IAudioDevice> TAudioDeviceList::GetAudioDevice(int32_t iIndex) {
    return Supports<IAudioDevice>(GetListItem(iIndex));
}

// Order counts: the same devices in another sequence are not equal. A null list equals nothing.
bool TAudioDeviceList::Equals(const TRef<IAudioDeviceList>& iValue) {
    if (!iValue)
        return false;
    // Copies of the other list's items first: holding both locks at once could deadlock with a
    // caller comparing the other way round.
    std::vector<TItem> others;
    {
        TReadBracket bracket(iValue.get());
        for (int32_t i = 0, n = iValue->GetCount(); i < n; ++i)
            others.push_back(iValue->GetListItem(i));
    }
    // Opened only after the other list's bracket has ended; from here on just the copies are
    // compared with this list's items.
    TReadBracket bracket(this);
    if (static_cast<int32_t>(others.size()) != Count())
        return false;
    for (int32_t i = 0; i < Count(); ++i)
        if (!(ItemAt(i) == others[static_cast<size_t>(i)]))
            return false;
    return true;
}

TRef<IPlaybackDevice> TPlaybackDeviceList::GetItem(int32_t iIndex) {
    return Supports<IPlaybackDevice>(GetListItem(iIndex));
}

TRef<IRecordDevice> TRecordDeviceList::GetItem(int32_t iIndex) {
    return Supports<IRecordDevice>(GetListItem(iIndex));
}

} // namespace kestrova
