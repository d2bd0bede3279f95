/*
 * Checks how a cueable playlist item works out its ends from cue positions, and how its state
 * survives XML, the value tree and Assign. FullItem builds an item with every part set, which the
 * round-trip tests save, load into an empty item and save again, comparing the two texts.
 * CueableFromXML does the reverse for hand-written fragments, and the last test watches the change
 * messages through the fixture's queue and recorder.
 */
#include "core/locale_guard.h"
#include "cueable_test_support.h"

namespace kestrova::test {

namespace {

class CueableItemTest : public TCueableFixture {
protected:
    // Wraps the fragment in an item element and loads it into an item of duration 0, so a test
    // needs to write only the children it is about.
    TRef<TTestCueableItem> CueableFromXML(const std::string& children) {
        auto item = NewCueable();
        item->LoadFromXML(
            LoadXMLString("<PlaylistItem Class=\"TestCueable\">" + children + "</PlaylistItem>")
                ->DocumentElement());
        return item;
    }
    // Every part of a cueable item set, with a track and a child element.
    TRef<TTestCueableItem> FullItem() {
        auto item = NewCueable(200);
        FillEveryField(*item);
        item->SetFadeDuration(1.5);
        item->SetAmplification(-2.5f);
        item->SetTempo(1.1f);
        item->SetPitch(-0.5f);
        // Each position gets its own value, 10 plus its ordinal, so that two mixed-up positions
        // show. TheValueTree relies on this: StartNext has ordinal 8 and is expected at 18, Anchor
        // has ordinal 11 and is expected at 21.
        for (size_t i = 0; i < EnumCount<TCuePositionType>(); ++i)
            item->SetCuePosition(static_cast<TCuePositionType>(i), 10.0 + static_cast<double>(i));
        item->GetCueData()->Add(IBaseList::TItem(NewTrack(12.5, {"A", "B"}, "T").get()));
        // Offset 5 and region 2 differ from the defaults, so AssignCopiesEverythingCueable can
        // tell that the metadata came along.
        item->GetChildElements()->AddItem(TRef<IPlaylistItem>(NewCueable(30).get()), 5, false, 2, 0);
        return item;
    }
};

} // namespace

TEST_F(CueableItemTest, EffectiveEnds) {
    struct TCase {
        const char* what;
        std::vector<std::pair<TCuePositionType, TTimeValue>> positions;
        TTimeValue playbackEnd;
        TTimeValue displayEnd[3]; // no options, goStartNextEffectiveEnd, goFadeOutEffectiveEnd
    };
    // All items last 200 s. In the first row playback ends at the fade out, while the display end
    // moves to 90 or 80 only with the matching option. In the second, the Cue Out lies before the
    // Cue In: playback ignores it and runs to 200, a duration of 200 - 50 = 150, yet the display
    // still ends at 30.
    const TCase cases[] = {
        {"fade out before start next", {{ptFadeOut, 80}, {ptStartNext, 90}}, 80, {200, 90, 80}},
        {"cue out before cue in", {{ptCueIn, 50}, {ptCueOut, 30}}, 200, {30, 30, 30}},
        {"none", {}, 200, {200, 200, 200}},
    };
    const TGlobalOptions options[] = {{}, {goStartNextEffectiveEnd}, {goFadeOutEffectiveEnd}};
    for (const auto& c : cases) {
        auto item = NewCueable(200);
        for (const auto& [type, value] : c.positions)
            item->SetCuePosition(type, value);
        EXPECT_EQ(item->GetEffectivePlaybackEnd(), c.playbackEnd) << c.what;
        EXPECT_EQ(item->GetEffectivePlaybackDuration(),
                  std::max(c.playbackEnd - item->GetCuePosition(ptCueIn), 0.0))
            << c.what;
        for (size_t i = 0; i < 3; ++i) {
            instance->SetOptions(options[i]);
            EXPECT_EQ(item->GetEffectiveDisplayEnd(), c.displayEnd[i]) << c.what << " " << i;
        }
        // The options belong to the instance, which all rows share; without the reset the next
        // row's playback end would be read under goFadeOutEffectiveEnd.
        instance->SetOptions({});
    }
}

TEST_F(CueableItemTest, FadeEndAndHearableDuration) {
    auto item = NewCueable(200);
    item->SetCuePosition(ptCueIn, 10);
    item->SetCuePosition(ptFadeOut, 100);
    item->SetFadeDuration(3);
    // The fade runs on from the fade out position, 100 + 3, and the hearable part counts from the
    // Cue In: 103 - 10 = 93.
    EXPECT_EQ(item->GetFadeEnd(), 103.0);
    EXPECT_EQ(item->GetHearableDuration(), 93.0);
    item->SetFadeDuration(0); // the instance's default fade of 5 s
    EXPECT_EQ(item->GetFadeEnd(), 105.0);
}

TEST_F(CueableItemTest, PositionsAreWrittenAsMarkersOfTheCueData) {
    auto item = NewCueable(200);
    EXPECT_FALSE(Has(Element(*item), "CueData")) << Element(*item);
    item->SetCuePosition(ptStartNext, 190.25);
    // A position of 0 counts as not set: no marker is written for it, and loading gives 0 again.
    item->SetCuePosition(ptCueIn, 0);
    const std::string element = Element(*item);
    EXPECT_TRUE(Has(element, "<CueData><CueDataItem Class=\"Marker\" Type=\"StartNext\" "
                             "Position=\"190.250\"/></CueData>"))
        << element;
    EXPECT_FALSE(Has(element, "CueIn")) << element;
    EXPECT_FALSE(Has(Element(*item, {pidCueData}), "CueData"));

    auto loaded = CueableFromXML(Inner(element));
    EXPECT_EQ(loaded->GetCuePosition(ptStartNext), 190.25);
    EXPECT_EQ(loaded->GetCuePosition(ptCueIn), 0.0);
    // Markers share the CueData element with real cue data, but loading turns them into positions
    // and adds no list items.
    EXPECT_EQ(loaded->GetCueData()->GetCount(), 0);
}

TEST_F(CueableItemTest, OldAndLocaleTexts) {
    EXPECT_EQ(CueableFromXML("<Ramp><Value>4.5</Value></Ramp>")->GetCuePosition(ptRamp1), 4.5);
    // With several values in one element the last one wins.
    EXPECT_EQ(CueableFromXML("<Outro><Value>1</Value><Value>2</Value></Outro>")
                  ->GetCuePosition(ptOutro),
              2.0);
    EXPECT_EQ(CueableFromXML("<Tempo>1,25</Tempo>")->GetTempo(), 1.25f);
    // Text that is no number is an error here, unlike an envelope point's value, which is left as
    // it was.
    EXPECT_THROW(CueableFromXML("<Pitch>x</Pitch>"), EConvertError);
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // The guard lives for one pass of the loop, so each locale is in force while the item is
        // written. The text must be the same in both, with a dot.
        TLocaleGuard guard(locale);
        KESTROVA_REQUIRE_LOCALE(guard);
        auto item = NewCueable();
        item->SetTempo(1.1f);
        item->SetPitch(-2);
        EXPECT_TRUE(Has(Element(*item), "<Tempo>1.1</Tempo><Pitch>-2</Pitch>"))
            << locale << Element(*item);
        EXPECT_FALSE(Has(Element(*item, {pidTempo}), "Tempo"));
    }
}

TEST_F(CueableItemTest, SaveLoadSaveGivesTheSameBytes) {
    auto item = FullItem();
    const std::string saved = item->GetXMLUTF8(ofIndent);
    ExpectGolden("full_cueable_item.xml", saved);
    auto loaded = NewCueable();
    loaded->LoadFromXML(LoadXMLString(saved)->DocumentElement());
    EXPECT_EQ(loaded->GetXMLUTF8(ofIndent), saved);
    // The element held twelve markers and one track; only the track may end up in the list.
    EXPECT_EQ(loaded->GetCueData()->GetCount(), 1);
    EXPECT_EQ(loaded->GetChildElements()->GetCount(), 1);
}

TEST_F(CueableItemTest, TheValueTree) {
    auto item = FullItem();
    TRef<IPersistentObject> tree = item->Save();
    TRef<IPersistentObject> markers;
    ASSERT_TRUE(tree->FindObject("Markers", markers));
    EXPECT_EQ(markers->GetCount(), 12);
    EXPECT_EQ(markers->FindNumber("StartNext", 0), 18.0);
    TRef<IPersistentObject> cueData;
    ASSERT_TRUE(tree->FindObject("CueData", cueData));
    TRef<IPersistentObject> children;
    ASSERT_TRUE(tree->FindObject("Children", children));

    auto loaded = NewCueable();
    loaded->Load(tree);
    EXPECT_EQ(loaded->Save()->AsJSon(false, false), tree->AsJSon(false, false));
    EXPECT_EQ(loaded->GetCuePosition(ptAnchor), 21.0);
    EXPECT_EQ(loaded->GetTempo(), 1.1f);
    ASSERT_EQ(loaded->GetCueData()->GetCount(), 1);
    EXPECT_EQ(loaded->GetCueData()->GetItem(0)->GetParameters(), "A/B - T");

    // Loading replaces the whole state: what the tree lacks is cleared, not kept from the load
    // before.
    loaded->Load(NewCueable(10)->Save()); // no "Markers", no "CueData"
    for (size_t i = 0; i < EnumCount<TCuePositionType>(); ++i)
        EXPECT_EQ(loaded->GetCuePosition(static_cast<TCuePositionType>(i)), 0.0);
    EXPECT_EQ(loaded->GetCueData()->GetCount(), 0);
}

TEST_F(CueableItemTest, AssignCopiesEverythingCueable) {
    auto source = FullItem();
    auto copy = NewCueable();
    copy->Assign(TRef<IPersistentListItem>(source.get()));
    EXPECT_EQ(copy->GetXMLUTF8(ofIndent), source->GetXMLUTF8(ofIndent));
    // Copies, not the source's own items.
    EXPECT_NE(copy->GetCueData()->GetListItem(0).get(), source->GetCueData()->GetListItem(0).get());
    EXPECT_EQ(copy->GetChildElements()->GetMetadata(0)->GetRegion(), 2);
    EXPECT_EQ(copy->GetChildElements()->GetMetadata(0)->GetOffset(), 5.0);

    auto plain = NewCueable();
    plain->SetTempo(2);
    // The source is a plain item without a tempo of its own, so the cueable part of the target
    // stays as it is.
    plain->Assign(TRef<IPersistentListItem>(NewItem().get()));
    EXPECT_EQ(plain->GetTempo(), 2.0f);
}

TEST_F(CueableItemTest, ChangesAndTheirFlags) {
    auto item = NewCueable(100);
    queue->Observe(item.get());
    item->SetTempo(1.5f);
    item->SetPitch(1);
    item->SetCuePosition(ptOutro, 12);
    EXPECT_EQ(FlagsOf(item.get(), "PLAYLISTITEM_CHANGE"),
              (std::vector<uint32_t>{cdPITempo, cdPIPitch, cdPIPositionValue}));

    item->GetCueData()->Add(IBaseList::TItem(NewTrack(1, {}, "T").get()));
    bool cueDataChange = false;
    // The change of the list may bring other messages too, so each one is looked at in turn, from
    // the first recorded, until the flag turns up or WaitFor gives up.
    for (size_t n = 1; !cueDataChange && recorder.WaitFor(n); ++n) {
        const TReceived received = recorder.Received()[n - 1];
        // The type is tested first so that the last data value is read only from an item change,
        // where it holds the flags.
        cueDataChange = received.type == "PLAYLISTITEM_CHANGE" &&
                        received.sender == item->GetObjectID() &&
                        received.data.back().AsLongWord() == cdPICueData;
    }
    EXPECT_TRUE(cueDataChange);
}

} // namespace kestrova::test
