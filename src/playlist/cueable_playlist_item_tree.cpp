// The cueable item's part of the item's value tree: "Tempo", "Pitch", "Markers" (the set
// positions by stored name), "CueData" (the track items) and "Children" (the child elements).

#include "core/enum_names.h"
#include "playlist/cueable_playlist_item.h"

#include <algorithm>

namespace kestrova {

TRef<IPersistentObject> TCueablePlaylistItem::DoSaveFiltered(TPlaylistItemDataFilter iFilter) {
    TRef<IPersistentObject> result = TPlayablePlaylistItem::DoSaveFiltered(iFilter);
    if (m_tempo != 0 && !iFilter.Contains(pidTempo))
        result->SetNumber("Tempo", m_tempo);
    if (m_pitch != 0 && !iFilter.Contains(pidPitch))
        result->SetNumber("Pitch", m_pitch);
    if (std::any_of(m_positions.begin(), m_positions.end(), [](TTimeValue p) { return p > 0; })) {
        TRef<IPersistentObject> markers = result->CreateObject("Markers");
        for (size_t i = 0; i < m_positions.size(); ++i)
            if (m_positions[i] > 0)
                markers->SetNumber(CuePositionTypeToStr(static_cast<TCuePositionType>(i)),
                                   m_positions[i]);
    }
    if (GetCapabilities().Contains(picPersistentCueData) && m_cueData->GetCount() > 0)
        result->SetValue("CueData", m_cueData->Save());
    if (m_childElements->GetCount() > 0)
        result->SetValue("Children", m_childElements->Save());
    return result;
}

// The inherited read loads the cue data in place from "CueData" (empty without it).
void TCueablePlaylistItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    TPlayablePlaylistItem::DoLoad(iSource);
    if (!iSource)
        return;
    m_tempo = static_cast<float>(iSource->FindNumber("Tempo", 0));
    m_pitch = static_cast<float>(iSource->FindNumber("Pitch", 0));
    m_positions.fill(0);
    TRef<IPersistentObject> markers;
    if (iSource->FindObject("Markers", markers))
        for (size_t i = 0; i < m_positions.size(); ++i)
            m_positions[i] =
                markers->FindNumber(CuePositionTypeToStr(static_cast<TCuePositionType>(i)), 0);
    m_childElements->Load(iSource->FindValue("Children"));
}

} // namespace kestrova
