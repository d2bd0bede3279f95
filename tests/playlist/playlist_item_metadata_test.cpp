/*
 * Checks item metadata alone and inside a list. The tests change a fresh object through its
 * setters, by loading XML or by assigning, then compare the getters or the XML text. Where
 * notifications matter, the object is handed to the queue's Observe before the change, and the
 * received bit masks are compared with fixed numbers. The last test hangs the metadata under a
 * small persistent list defined here, to follow a state change up to that list.
 */
#include "playlist/playlist_item_metadata.h"
#include "playlist_test_support.h"

#include <functional>

namespace kestrova::test {

namespace {

class PlaylistItemMetadataTest : public TPlaylistFixture {
protected:
    TRef<TPlaylistItemMetadata> NewMetadata() { return New<TPlaylistItemMetadata>(Inst()); }
    static std::string XMLOf(TPersistentListItem& metadata) { return metadata.GetXMLUTF8(ofNone); }
    static constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
};

// A persistent list whose entries carry playlist item metadata.
class TMetadataTestList : public TPersistentList {
    KESTROVA_CLASS(TMetadataTestList)
public:
    using TPersistentList::TPersistentList;
    std::string ClassXMLNodeName() const override { return "TestList"; }
    TGUID ClassGUID() const override {
        return TGUID::Parse("{2A9D0C55-6E1F-4B8A-9C3D-7F5E4B2A1C60}");
    }
    TGUID ClassItemGUID() const override { return kTestActionCategory; }

protected:
    // Hands the list itself to the new metadata, unlike NewMetadata(), which passes no owner. The
    // last test depends on this link: a state set on the metadata has to come out as a change of
    // the list.
    TItem CreateItemMetadata(const TItem&) override {
        return TItem(New<TPlaylistItemMetadata>(Instance(), this).get());
    }
};
KESTROVA_CLASS_IMPL(TMetadataTestList)

} // namespace

TEST_F(PlaylistItemMetadataTest, NewMetadataHasNoStartTimesAndNoDurations) {
    auto metadata = NewMetadata();
    // Unset start times read -1.0, whereas unset durations read 0.0, so the two need different
    // checks.
    for (size_t i = 0; i < EnumCount<TStartTimeType>(); ++i)
        EXPECT_EQ(metadata->GetStartTime(static_cast<TStartTimeType>(i)).Value, -1.0) << i;
    for (size_t i = 0; i < EnumCount<TCalculatedDurationType>(); ++i)
        EXPECT_EQ(metadata->GetCalculatedDuration(static_cast<TCalculatedDurationType>(i)), 0.0)
            << i;
    EXPECT_EQ(metadata->GetOffset(), 0.0);
    EXPECT_TRUE(metadata->GetStatusFlags().Empty());
    EXPECT_EQ(metadata->GetState(), pisNormal);
    EXPECT_TRUE(metadata->GetFlags().Empty());
    EXPECT_EQ(metadata->GetUniqueID(), "");
}

TEST_F(PlaylistItemMetadataTest, ChangesAreReportedOnlyWhenValuesDiffer) {
    auto metadata = NewMetadata();
    queue->Observe(metadata.get());
    struct TStep {
        const char* what;
        std::function<void(TPlaylistItemMetadata&)> change;
        std::vector<uint32_t> flags;
    };
    // The steps share one object and their order matters, as a step is judged against the value an
    // earlier one left. After offset 100, the value 100.00000000001 is 1e-11 away and counts as
    // equal, while 100.000001 is 1e-6 away and is reported. An empty list of flags means that the
    // step must stay silent.
    const TStep steps[] = {
        {"the start time it has",
         [](auto& m) { m.SetStartTime(sttCalculated, TDateTime(-1.0)); },
         {}},
        {"another start time",
         [](auto& m) { m.SetStartTime(sttCalculated, TDateTime(45000.5)); },
         {0x2}},
        {"offset 100", [](auto& m) { m.SetOffset(100); }, {0x40}},
        {"offset within rounding", [](auto& m) { m.SetOffset(100.00000000001); }, {}},
        {"offset beyond rounding", [](auto& m) { m.SetOffset(100.000001); }, {0x40}},
        {"equal status flags", [](auto& m) { m.SetStatusFlags({}); }, {}},
        {"status flags", [](auto& m) { m.SetStatusFlags({pisfError}); }, {0x40}},
        {"a duration", [](auto& m) { m.SetCalculatedDuration(cdtUnderrun, 5); }, {0x40}},
        {"a tiny duration next to 0",
         [](auto& m) { m.SetCalculatedDuration(cdtTotal, 1e-13); },
         {}},
        {"state", [](auto& m) { m.SetState(pisHistory); }, {0x4}},
        {"flags", [](auto& m) { m.SetFlags({pifDummy}); }, {0x10}},
        {"unique ID", [](auto& m) { m.SetUniqueID("{ID}"); }, {0xFFFFFFFFu}},
        {"start time and offset in one bracket",
         [](auto& m) {
             // The bracket holds back both reports until it goes out of scope and merges them: 0x2
             // for the start time and 0x40 for the offset arrive as one 0x42.
             TUpdateBracket bracket(&m);
             m.SetStartTime(sttReal, TDateTime(45000.0));
             m.SetOffset(7);
         },
         {0x42}},
    };
    for (const auto& step : steps) {
        step.change(*metadata);
        EXPECT_EQ(FlagsOf(metadata.get(), "METADATA_CHANGE"), step.flags) << step.what;
    }
}

// The allowed gap grows with the values but has a floor near zero: 1e-11 passes beside 100, yet
// 2e-12 is already too much beside 0, where 1e-12 still passes.
TEST_F(PlaylistItemMetadataTest, SameCalculatedValueToleratesRoundingOfTheSmallerMagnitude) {
    EXPECT_TRUE(SameCalculatedValue(100, 100.00000000001));
    EXPECT_FALSE(SameCalculatedValue(100, 100.000001));
    EXPECT_TRUE(SameCalculatedValue(0, 1e-12));
    EXPECT_FALSE(SameCalculatedValue(0, 2e-12));
    EXPECT_FALSE(SameCalculatedValue(-1, 1));
}

TEST_F(PlaylistItemMetadataTest, XMLHoldsIDStateAndFlags) {
    auto metadata = NewMetadata();
    // State is written even at its default, while ID and Flags are left out as long as they are
    // empty.
    EXPECT_EQ(XMLOf(*metadata),
              std::string(kDeclaration) + "<Metadata><State>Normal</State></Metadata>");
    metadata->SetFlags({pifDummy});
    EXPECT_EQ(
        XMLOf(*metadata),
        std::string(kDeclaration) +
            "<Metadata><State>Normal</State><Flags><Flag Name=\"Dummy\"/></Flags></Metadata>");
    // Set after the flags, yet expected before them: the elements come in the order ID, State,
    // Flags whatever the order of the calls.
    metadata->SetUniqueID("{A}");
    metadata->SetState(pisHistory);
    EXPECT_EQ(XMLOf(*metadata),
              std::string(kDeclaration) +
                  "<Metadata><ID>{A}</ID><State>History</State><Flags><Flag Name=\"Dummy\"/>"
                  "</Flags></Metadata>");
}

TEST_F(PlaylistItemMetadataTest, LoadingResetsFirstAndIgnoresUnknownNames) {
    struct TCase {
        const char* xml;
        std::string id;
        TPlaylistItemState state;
        TPlaylistItemFlags flags;
    };
    // State names are matched with their case, so "history" falls back to pisNormal just as
    // "Bogus" does. An unknown flag is skipped alone: the Dummy after Nope is still read.
    const TCase cases[] = {
        {"<Metadata/>", "", pisNormal, {}},
        {"<Metadata><ID>{B}</ID><State>Playing</State></Metadata>", "{B}", pisPlaying, {}},
        {"<Metadata><State>Bogus</State></Metadata>", "", pisNormal, {}},
        {"<Metadata><State>history</State></Metadata>", "", pisNormal, {}},
        {"<Metadata><Flags><Flag Name=\"Nope\"/><Flag Name=\"Dummy\"/></Flags></Metadata>",
         "",
         pisNormal,
         {pifDummy}},
    };
    for (const auto& c : cases) {
        auto metadata = NewMetadata();
        // These leftovers make the reset visible. Without them an empty element would give the
        // expected defaults even if loading cleared nothing.
        metadata->SetUniqueID("{old}");
        metadata->SetState(pisHistory);
        metadata->SetFlags({pifDummy});
        metadata->LoadFromXML(LoadXMLString(c.xml)->DocumentElement());
        EXPECT_EQ(metadata->GetUniqueID(), c.id) << c.xml;
        EXPECT_EQ(metadata->GetState(), c.state) << c.xml;
        EXPECT_EQ(metadata->GetFlags(), c.flags) << c.xml;
    }
}

TEST_F(PlaylistItemMetadataTest, AssignCopiesIdentityAndOnlyTheRealStart) {
    auto source = NewMetadata();
    source->SetUniqueID("{S}");
    source->SetState(pisHistory);
    source->SetFlags({pifDummy});
    source->SetOffset(12);
    source->SetStatusFlags({pisfWasStarted});
    for (size_t i = 0; i < EnumCount<TStartTimeType>(); ++i)
        source->SetStartTime(static_cast<TStartTimeType>(i),
                             TDateTime(45000.0 + static_cast<double>(i)));
    source->SetCalculatedDuration(cdtTotal, 99);
    auto target = NewMetadata();
    target->Assign(TRef<IPersistentListItem>(source.get()));
    EXPECT_EQ(target->GetUniqueID(), "{S}");
    EXPECT_EQ(target->GetState(), pisHistory);
    EXPECT_EQ(target->GetFlags(), TPlaylistItemFlags{pifDummy});
    // The loop above stored 45000 plus the index, so 45000.0 is the value at index 0. The start
    // that is copied is sttStarted; sttReal stays unset at -1.0.
    EXPECT_EQ(target->GetStartTime(sttStarted).Value, 45000.0);
    EXPECT_EQ(target->GetStartTime(sttCalculated).Value, -1.0);
    EXPECT_EQ(target->GetStartTime(sttReal).Value, -1.0);
    EXPECT_EQ(target->GetStartTime(sttSinceLastBreak).Value, -1.0);
    EXPECT_EQ(target->GetOffset(), 0.0);
    EXPECT_TRUE(target->GetStatusFlags().Empty());
    EXPECT_EQ(target->GetCalculatedDuration(cdtTotal), 0.0);
}

TEST_F(PlaylistItemMetadataTest, AStateChangeReachesTheListAsTheItemsMetadataChange) {
    auto list = New<TMetadataTestList>(Inst());
    auto action = New<TTestAction>(Inst());
    list->Add(TRef<IInterface>(action.get()));
    auto metadata = Supports<IPlaylistItemMetadata>(list->GetListItemMetadata(0));
    ASSERT_NE(metadata, nullptr);
    queue->Observe(list.get());
    metadata->SetState(pisPlaying);
    bool found = false;
    // The list may have reported other changes too, so the loop picks by type, and the found flag
    // makes the test fail when no such entry came.
    for (const auto& received : ChangesOf(list.get()))
        if (received.type == "LIST_METADATACHANGE") {
            ASSERT_EQ(received.data.size(), 2u);
            // The first value names the item, not its metadata; the second is the same 0x4 mask
            // that a state change reports on the metadata itself.
            EXPECT_EQ(received.data[0].AsInt64(), action->GetObjectID());
            EXPECT_EQ(received.data[1].AsLongWord(), 0x4u);
            found = true;
        }
    EXPECT_TRUE(found);
}

} // namespace kestrova::test
