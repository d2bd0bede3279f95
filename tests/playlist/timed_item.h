#pragma once
// The items of the time calculation tests.

#include "playlist/playlist_item.h"

#include <map>

namespace kestrova::test {

// A cueable item with a duration, an optional anchor and an effective end of its own; it keeps
// the cue positions set on it. Made not cueable it stands for an item whose end is unknown.
class TTimedItem : public TPlaylistItem {
    KESTROVA_CLASS(TTimedItem)
public:
    using TPlaylistItem::TPlaylistItem;
    static std::string GetClassID() { return "TimedItem"; }

    bool cueable = true;
    TTimeValue effectiveEnd = -1; // -1: the duration
    bool raiseOnCue = false;
    std::map<TCuePositionType, TTimeValue> cues;

    TPlaylistItemCapabilities GetCapabilities() override {
        return cueable ? TPlaylistItemCapabilities{picPlayable, picCueable}
                       : TPlaylistItemCapabilities{picPlayable};
    }
    TTimeValue GetEffectivePlaybackEnd() override {
        return effectiveEnd < 0 ? GetDuration() : effectiveEnd;
    }
    TTimeValue GetCuePosition(TCuePositionType type) override {
        if (!cueable || raiseOnCue)
            RaiseNotCueable();
        auto found = cues.find(type);
        return found == cues.end() ? 0 : found->second;
    }
    void SetCuePosition(TCuePositionType type, TTimeValue value) override {
        if (!cueable)
            RaiseNotCueable();
        cues[type] = value;
    }
};
inline KESTROVA_CLASS_IMPL(TTimedItem)

} // namespace kestrova::test
