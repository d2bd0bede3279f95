/*
 * Checks a playlist item through its value tree, its change reports, its refusals, its captions
 * and its copies. Most tests fill an item, send it through Save and Load or through Assign, and
 * compare the result with the source. The reporting tests call Observe first and then read the
 * masks, directly or by waiting for the recorder. The last two tests look at lifetime and threads:
 * lists changed while another thread saves their item, and lists that outlive their owner.
 */
#include "core/persistent_storage.h"
#include "playlist/cue_data/track_cue_data_item.h"
#include "playlist/envelope_point.h"
#include "playlist_test_support.h"

#include <atomic>
#include <functional>
#include <thread>

namespace kestrova::test {

namespace {

class PlaylistItemTest : public TPlaylistFixture {
protected:
    // Keeps the stored order, so comparing the result also checks the order in which Save() wrote
    // the fields.
    static std::vector<std::string> KeysOf(const TRef<IPersistentObject>& tree) {
        std::vector<std::string> keys;
        for (int32_t i = 0; i < tree->GetCount(); ++i)
            keys.push_back(tree->GetName(i));
        return keys;
    }
};

} // namespace

TEST_F(PlaylistItemTest, ValueTreeHoldsEveryFieldAndLoadsBackTheSame) {
    auto item = NewItem();
    FillEveryField(*item);
    TRef<IPersistentObject> tree = item->Save();
    // This is the exact list: a field that is added, dropped or moved in Save() has to be changed
    // here too.
    EXPECT_EQ(KeysOf(tree),
              (std::vector<std::string>{
                  "Class",    "Title",      "Artists",        "Comment",      "Type",
                  "Duration", "EndType",    "Database",       "ID",           "ExternalID",
                  "Color",    "Attributes", "IconFilename",   "IconData",     "Timing",
                  "FixTime",  "Options",    "VolumeEnvelope", "StartActions", "StopActions"}));
    EXPECT_EQ(tree->FindString("Class", ""), "TestItem");
    EXPECT_EQ(tree->FindNumber("Duration", 0), 215.25);
    EXPECT_EQ(tree->GetValue("Duration")->GetType(), ptNumber);
    EXPECT_EQ(tree->GetValue("Artists")->AsArray()->GetCount(), 3);
    EXPECT_EQ(tree->GetValue("Attributes")->GetType(), ptObject);
    EXPECT_EQ(tree->FindString("Color", ""), "#FF0000");
    EXPECT_EQ(tree->FindString("FixTime", ""), "14:30:00");
    const std::string json = tree->AsJSon(false, false);
    EXPECT_NE(json.find(R"("Options":["NoLogging","Linked","Customized"])"), std::string::npos)
        << json;

    auto loaded = NewItem();
    loaded->Load(tree);
    // Saving the loaded item and comparing the JSON covers the stored fields at once; the two
    // getters after it check the persistent ID and the colour flag, which loading has to derive.
    EXPECT_EQ(loaded->Save()->AsJSon(true, false), tree->AsJSon(true, false));
    EXPECT_EQ(loaded->GetPersistentDatabaseID(), "4711");
    EXPECT_TRUE(loaded->GetColored());
}

TEST_F(PlaylistItemTest, JqReadsTheValueTree) {
    KESTROVA_REQUIRE_TOOL("jq");
    auto item = NewItem();
    FillEveryField(*item);
    TTempFolder folder;
    WriteBytes(folder.File("item.json"), item->Save()->AsJSon(true, false));
    // Reads the tree with an outside JSON parser. With -r the strings come without quotes, one per
    // line; Artists[2] and Items[1] count from 0 and so mean the third artist and the second
    // point.
    TToolResult result =
        RunTool("jq -r '.Title, .Artists[2], .Attributes.Label, .VolumeEnvelope.Items[1].Tag' " +
                ShellQuote(folder.File("item.json")));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "Morning Theme\nThe Placeholders\nKestrova Records\nfade\n");
}

TEST_F(PlaylistItemTest, DatabaseAndIDStandEachOnTheirOwnInTheValueTree) {
    auto item = NewItem();
    // Sets neither the database name nor the persistent ID. The tree still holds the ID, whereas
    // the XML form leaves out the link unless it is complete.
    item->SetDatabaseID("7");
    TRef<IPersistentObject> tree = item->Save();
    EXPECT_EQ(tree->FindString("ID", ""), "7");
    EXPECT_EQ(tree->FindValue("Database"), nullptr);
    EXPECT_EQ(KeysOf(tree), (std::vector<std::string>{"Class", "Title", "ID"}));
    // Loading reads "ID" through the declared properties and makes it the persistent ID too.
    auto loaded = NewItem();
    loaded->Load(tree);
    EXPECT_EQ(loaded->GetDatabaseID(), "7");
    EXPECT_EQ(loaded->GetPersistentDatabaseID(), "7");
}

TEST_F(PlaylistItemTest, EachSetterReportsItsChangeOnce) {
    auto item = NewItem();
    queue->Observe(item.get());
    struct TRow {
        const char* what;
        std::function<void(TPlaylistItem&)> change;
        std::vector<uint32_t> flags;
    };
    // The rows act on one item in order: the second SetTitle("A") stays silent because the first
    // has already stored that text. Several fields share a mask, such as 0x8 for title and timing,
    // or 0x10000 for icon name and bytes. Artists, attributes and icon bytes are changed through
    // the object the getter returns, which must report to its item.
    const TRow rows[] = {
        {"duration", [](auto& i) { i.SetDuration(10); }, {0x1}},
        {"title", [](auto& i) { i.SetTitle("A"); }, {0x8}},
        {"the same title", [](auto& i) { i.SetTitle("A"); }, {}},
        {"item type", [](auto& i) { i.SetItemType(pitNews); }, {0x8}},
        {"options", [](auto& i) { i.SetOptions({pioVBR}); }, {0x8}},
        {"timing", [](auto& i) { i.SetTiming(timSoft); }, {0x8}},
        {"an artist", [](auto& i) { i.GetArtists()->Add("B"); }, {0x8}},
        {"an attribute", [](auto& i) { i.GetAttributes()->SetValue("K", "V"); }, {0x8}},
        {"comment", [](auto& i) { i.SetComment("C"); }, {0x400}},
        {"colour", [](auto& i) { i.SetColor(0x123456); }, {0x1000}},
        {"icon file name", [](auto& i) { i.SetIconFilename("i.png"); }, {0x10000}},
        {"icon bytes", [](auto& i) { i.GetIconData()->SetBase64String("AAEC"); }, {0x10000}},
        {"fixed time", [](auto& i) { i.SetFixTime(TDateTime(0.5)); }, {0xFFFFFFFFu}},
        {"assign",
         [this](auto& i) { i.Assign(TRef<IPersistentListItem>(NewItem().get())); },
         {0xFFFFFFFFu}},
        {"two in one bracket",
         [](auto& i) {
             // Both reports wait for the end of the bracket and come as one: 0x1 for the duration
             // and 0x400 for the comment give 0x401.
             TUpdateBracket bracket(&i);
             i.SetDuration(20);
             i.SetComment("D");
         },
         {0x401}},
    };
    for (const auto& row : rows) {
        row.change(*item);
        EXPECT_EQ(FlagsOf(item.get(), "PLAYLISTITEM_CHANGE"), row.flags) << row.what;
    }
}

TEST_F(PlaylistItemTest, AnEnvelopeChangeReachesTheItemThroughTheDispatcher) {
    auto item = NewItem();
    queue->Observe(item.get());
    item->GetVolumeEnvelope()->AddPoint(1, -3, "");
    bool arrived = false;
    // The report need not be there when AddPoint returns, so the loop waits for n notifications
    // and looks at the last of them, stored at n - 1. It ends on the wanted mask or when WaitFor
    // gives up; other notifications in between are passed over.
    for (size_t n = 1; !arrived && recorder.WaitFor(n); ++n) {
        const TReceived received = recorder.Received()[n - 1];
        arrived =
            received.type == "PLAYLISTITEM_CHANGE" && received.data.back().AsLongWord() == 0x20000u;
    }
    EXPECT_TRUE(arrived);
}

TEST_F(PlaylistItemTest, WhatTheBaseCannotDoRaisesItsText) {
    auto item = NewItem();
    // Reports a failure when the call returns normally. An exception of another type is not caught
    // here and fails the test by itself.
    auto expectMessage = [](const std::function<void()>& call, const std::string& text) {
        try {
            call();
            ADD_FAILURE() << "nothing raised, expected " << text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), text);
        }
    };
    // The split between the two texts is finer than it looks: GetFadeEnd is refused as cueing,
    // GetFadeDuration as playing. The null arguments are fillers, since the refusal has to come
    // whatever is passed.
    const std::string notCueable = "Item is not cueable", notPlayable = "Item is not playable";
    expectMessage([&] { item->GetCuePosition(ptCueIn); }, notCueable);
    expectMessage([&] { item->SetCuePosition(ptOutro, 1); }, notCueable);
    expectMessage([&] { item->GetCueData(); }, notCueable);
    expectMessage([&] { item->SetTempo(1); }, notCueable);
    expectMessage([&] { item->GetPitch(); }, notCueable);
    expectMessage([&] { item->SetVolumeEnvelope(nullptr); }, notCueable);
    expectMessage([&] { item->GetFadeEnd(); }, notCueable);
    expectMessage([&] { item->GetChildElements(); }, notCueable);
    expectMessage([&] { item->GetFadeDuration(); }, notPlayable);
    expectMessage([&] { item->SetAmplification(-3); }, notPlayable);
    expectMessage([&] { item->BuildSource(nullptr, nullptr); }, notPlayable);
    expectMessage([&] { item->AutoSearchPosition(ptCueIn); }, "Item does not support auto cue");
    EXPECT_THROW(item->AsFile(), EIntfCastError);
    EXPECT_FALSE(item->IsFile());
    EXPECT_FALSE(item->IsPlayable());
    EXPECT_FALSE(item->IsCueable());
    EXPECT_TRUE(item->GetCapabilities().Empty());
    EXPECT_TRUE(item->GetRegions(1).none());
    EXPECT_TRUE(item->ErrorCheck());
}

TEST_F(PlaylistItemTest, SummaryCaptionAndArtistsText) {
    auto item = NewItem();
    item->SetTitle("News at Nine");
    EXPECT_EQ(item->GetSummary(), "Test item (News at Nine)");
    TRef<IPlaylistItem> asItem(item.get());
    EXPECT_EQ(GetItemCaption(asItem), "News at Nine");
    item->GetArtists()->Add("");
    // An empty artist must not bring the " - " into the caption.
    EXPECT_EQ(GetItemCaption(asItem), "News at Nine");
    item->GetArtists()->Add("A");
    item->GetArtists()->Add("");
    item->GetArtists()->Add("B");
    // The list now holds "", "A", "", "B". Empty names are skipped together with their slash,
    // hence "A/B" and not "/A//B".
    EXPECT_EQ(item->GetArtistsString(), "A/B");
    EXPECT_EQ(GetItemCaption(asItem), "News at Nine - A/B");
    item->SetDuration(12);
    // The base item has no cue points or fades that could shorten it, so all three give the plain
    // duration.
    EXPECT_EQ(item->GetEffectivePlaybackDuration(), 12);
    EXPECT_EQ(item->GetEffectiveDisplayEnd(), 12);
    EXPECT_EQ(item->GetHearableDuration(), 12);
}

TEST_F(PlaylistItemTest, AssignCopiesEnvelopePointsAndActionsAsNewObjects) {
    auto source = NewItem();
    FillEveryField(*source);
    auto target = NewItem();
    target->Assign(TRef<IPersistentListItem>(source.get()));
    EXPECT_EQ(target->GetXMLUTF8(ofIndent), source->GetXMLUTF8(ofIndent));
    auto targetEnvelope = Supports<TEnvelope>(target->GetVolumeEnvelope());
    ASSERT_EQ(targetEnvelope->GetCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        // Equal text is not enough: the points must be other objects, or a change to one item
        // would show in the other.
        EXPECT_FALSE(targetEnvelope->GetItem(i) == source->GetVolumeEnvelope()->GetItem(i)) << i;
        // A copied point has to share the mutex of the envelope it now belongs to, so that both
        // are guarded by one lock.
        EXPECT_EQ(Supports<TEnvelopePoint>(targetEnvelope->GetListItem(i))->Mutex(),
                  targetEnvelope->Mutex());
    }
    EXPECT_FALSE(target->GetStartActions() == source->GetStartActions());
    EXPECT_FALSE(target->GetStopActions()->GetListItem(0) ==
                 source->GetStopActions()->GetListItem(0));
    // Changing the copy leaves the source alone.
    targetEnvelope->GetItem(0)->SetValue(-1);
    Supports<TTestAction>(target->GetStopActions()->GetListItem(0))->SetCaption("changed");
    EXPECT_EQ(source->GetVolumeEnvelope()->GetItem(0)->GetValue(), -6);
    EXPECT_EQ(Supports<TTestAction>(source->GetStopActions()->GetListItem(0))->GetCaption(),
              "Lights off");
}

TEST_F(PlaylistItemTest, AttributesEditedWhileAnotherThreadSavesTheItem) {
    auto item = NewItem();
    FillEveryField(*item);
    std::atomic<bool> done{false};
    std::thread saver([&] {
        while (!done.load())
            item->GetXMLUTF8(ofNone);
    });
    // Both adapters are fetched once and then used while the saver reads the same lists, so the
    // locking has to happen inside their calls.
    TRef<IStrings> attributes = item->GetAttributes();
    TRef<IStrings> artists = item->GetArtists();
    for (int i = 0; i < 300; ++i) {
        attributes->SetValue("Counter", std::to_string(i));
        attributes->AddValue("Extra" + std::to_string(i % 7), "x");
        // Clear comes after the writes of its round, for the last time at i = 250. Counter is set
        // again from 251 on, so it ends as "299".
        if (i % 50 == 0)
            attributes->Clear();
        artists->Add("Guest " + std::to_string(i));
    }
    // Must be set before the join, which would otherwise wait for ever on the saver's loop.
    done = true;
    saver.join();
    EXPECT_EQ(attributes->GetValue("Counter"), "299");
}

// An adapter handed out lives on its own: kept past its item, it still reads and changes the
// item's last list (freed memory would show under the address sanitizer).
TEST_F(PlaylistItemTest, AListAdapterKeptPastItsItemStaysUsable) {
    struct TCase {
        const char* name;
        // Puts a reference to the new owner into the argument and returns its adapter. The local
        // reference dies on return, so the caller's owner is the last one.
        std::function<TRef<IStrings>(TRef<IInterface>&)> adapterOf;
    };
    const TCase cases[] = {
        {"item artists",
         [this](TRef<IInterface>& owner) {
             auto item = NewItem();
             owner = TRef<IInterface>(static_cast<IPlaylistItem*>(item.get()));
             return item->GetArtists();
         }},
        {"item attributes",
         [this](TRef<IInterface>& owner) {
             auto item = NewItem();
             owner = TRef<IInterface>(static_cast<IPlaylistItem*>(item.get()));
             return item->GetAttributes();
         }},
        {"track artists",
         [this](TRef<IInterface>& owner) {
             auto track = New<TTrackCueDataItem>(Inst());
             owner = TRef<IInterface>(static_cast<ITrackCueDataItem*>(track.get()));
             return track->GetArtists();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRef<IInterface> owner;
        TRef<IStrings> adapter = c.adapterOf(owner);
        adapter->AddValue("Kept", "yes");
        owner.Reset(); // the last reference to the item
        // The list of the new owner was empty, so the count of 1 is the entry added before the
        // release.
        EXPECT_EQ(adapter->GetCount(), 1);
        EXPECT_EQ(adapter->GetValue("Kept"), "yes");
        adapter->Add("after the item");
        EXPECT_EQ(adapter->GetCount(), 2);
        EXPECT_EQ(adapter->GetItem(1), "after the item");
    }
}

} // namespace kestrova::test
