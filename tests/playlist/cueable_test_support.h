#pragma once
// Doubles of the cue data, cueable item and multi-playlist tests: a cueable item kind, and a
// fixture whose factory knows it, the base test item and the track cue data item.

#include "playlist/cue_data/track_cue_data_item.h"
#include "playlist/cueable_playlist_item.h"
#include "playlist_test_support.h"

namespace kestrova::test {

class TTestCueableItem : public TCueablePlaylistItem {
    KESTROVA_CLASS(TTestCueableItem)
public:
    using TCueablePlaylistItem::TCueablePlaylistItem;
    static std::string GetClassID() { return "TestCueable"; }
    static std::string GetClassDescription() { return "Test cueable"; }
};
inline KESTROVA_CLASS_IMPL(TTestCueableItem)

class TTestPlayableItem : public TPlayablePlaylistItem {
    KESTROVA_CLASS(TTestPlayableItem)
public:
    using TPlayablePlaylistItem::TPlayablePlaylistItem;
    static std::string GetClassID() { return "TestPlayable"; }
    static std::string GetClassDescription() { return "Test playable"; }
};
inline KESTROVA_CLASS_IMPL(TTestPlayableItem)

class TCueableFixture : public TPlaylistFixture {
protected:
    void SetUp() override {
        TPlaylistFixture::SetUp();
        factory->RegisterClass(ICueDataItem::IID, GetFactoryClass(TTrackCueDataItem::Class()), 0);
        for (const TInstanceObjectClass* itemClass :
             {&TTestPlaylistItem::Class(), &TTestCueableItem::Class(), &TTestPlayableItem::Class()})
            factory->RegisterClass(IPlaylistItem::IID, GetFactoryClass(*itemClass), 0);
    }

    TRef<TTestCueableItem> NewCueable(TTimeValue duration = 0) {
        auto item = New<TTestCueableItem>(Inst());
        item->SetDuration(duration);
        return item;
    }
    TRef<TTrackCueDataItem> NewTrack(TTimeValue position, std::vector<std::string> artists,
                                     const std::string& title) {
        auto track = New<TTrackCueDataItem>(Inst(), position);
        for (const auto& artist : artists)
            track->GetArtists()->Add(artist);
        track->SetTitle(title);
        return track;
    }
    // The element of an item without the declaration, in one line.
    template <class TItem> static std::string Element(TItem& item, TPlaylistItemDataFilter f = {}) {
        return ElementOf(item, f);
    }
    // What an item element holds inside it.
    static std::string Inner(const std::string& element) {
        const size_t start = element.find('>') + 1;
        return element.substr(start, element.rfind('<') - start);
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

} // namespace kestrova::test
