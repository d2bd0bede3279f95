#pragma once
// TPlaylistItemMetadata: a playlist entry's place in time as the time calculation works it out.
// The setters only store; the outermost bracket compares with what it began with, so writing
// the same values again (within rounding) notifies nobody.

#include "playlist/persistent_playlist_item_metadata.h"

#include <array>

namespace kestrova {

class TPlaylistItemMetadata : public TPersistentPlaylistItemMetadata,
                              public virtual IPlaylistItemMetadata {
    KESTROVA_CLASS(TPlaylistItemMetadata)
public:
    explicit TPlaylistItemMetadata(const TInstanceRef& iInstance, TPersistentList* iList = nullptr);

    TTimeValue GetOffset() override { return LockedGet(m_values.Offset); }
    void SetOffset(TTimeValue iValue) override;
    TPlaylistItemStatusFlags GetStatusFlags() override { return LockedGet(m_values.StatusFlags); }
    void SetStatusFlags(TPlaylistItemStatusFlags iValue) override;
    TDateTime GetStartTime(TStartTimeType iType) override;
    void SetStartTime(TStartTimeType iType, TDateTime iValue) override;
    TTimeValue GetCalculatedDuration(TCalculatedDurationType iType) override;
    void SetCalculatedDuration(TCalculatedDurationType iType, TTimeValue iValue) override;

    static constexpr TChangeFlags kStartTimeChanged = 0x2;
    static constexpr TChangeFlags kCalculationChanged = 0x40;

protected:
    void UpdateStarted() override;
    void UpdateFinishing() override;
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;

private:
    struct TCalculatedValues {
        TTimeValue Offset = 0;
        TPlaylistItemStatusFlags StatusFlags;
        std::array<TDateTime, 4> StartTimes{TDateTime(-1.0), TDateTime(-1.0), TDateTime(-1.0),
                                            TDateTime(-1.0)};
        std::array<TTimeValue, 3> Durations{};
    };

    TCalculatedValues m_values;
    TCalculatedValues m_snapshot; // as the outermost bracket found them
};

// Equal within 10^-12 of the smaller magnitude, and at least within 10^-12.
bool SameCalculatedValue(double a, double b);

} // namespace kestrova
