// Silence, stream and live-feed items: what they hand the device, how they wrap its source,
// and their stored forms.
#include "core/audio_device_list.h"
#include "playable_items_fixture.h"
#include "playlist/virtual_wav_file.h"
#include "support/fake_record_device.h"

#include <climits>
#include <limits>

namespace kestrova::test {
namespace {

class PlayableItemsTest : public TPlayableItemsFixture {
protected:
    // A fatal assertion cannot be used in a function that returns a value, so a wrong source is
    // recorded as a failure and an empty reference comes back. Callers therefore assert the result
    // before they dereference it.
    TRef<TFakeSlaveSource> Slave(const TRef<IAudioSource>& source) {
        auto slave = Supports<TFakeSlaveSource>(source);
        EXPECT_TRUE(slave) << "no slave source";
        return slave;
    }
    std::string InnerXML(IPlaylistItem& item) { return Inner(ElementOf(item, {})); }
};

TEST_F(PlayableItemsTest, SilenceItemsBuildTheirSources) {
    auto silence = NewSilence(30);
    EXPECT_EQ(silence->GetTitle(), "Silence");
    EXPECT_EQ(silence->GetItemType(), pitSilence);
    EXPECT_TRUE(silence->GetCapabilities().Contains(picEditDuration));
    EXPECT_TRUE(silence->GetCapabilities().Contains(picCueable));
    // The finite silence goes through the device: it hands over a silence stream as a virtual
    // file, together with itself as the item.
    auto source = silence->BuildSource(Device(), nullptr);
    ASSERT_EQ(device->Calls.size(), 1u);
    EXPECT_EQ(device->Calls[0].Operation, "VirtualFile");
    EXPECT_EQ(device->Calls[0].Item.get(), static_cast<IPlaylistItem*>(silence.get()));
    auto stream = Supports<TSilenceStream>(device->Calls[0].File);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Duration(), 30);
    // The size is a fixed 84 plus 176400 for each second, so 30 s give 84 + 5292000 = 5292084.
    EXPECT_EQ(stream->GetSize(), 84 + 30 * 176400);

    auto infinite = New<TInfiniteSilencePlaylistItem>(Inst());
    EXPECT_EQ(infinite->GetTitle(), "Silence (infinite)");
    EXPECT_EQ(infinite->GetItemType(), pitSilence);
    // The second round passes an empty device reference. The infinite silence comes from its hook,
    // so it has to build without a device; the cast gives both list entries the same pointer type.
    for (auto* anyDevice : {device.get(), static_cast<TFakePlaybackDevice*>(nullptr)}) {
        auto built = Fake(infinite->BuildSource(TRef<IPlaybackDevice>(anyDevice), nullptr));
        ASSERT_TRUE(built);
        EXPECT_EQ(built->Label, "infinite silence");
    }
    EXPECT_EQ(device->Calls.size(), 1u) << "the infinite silence asks no device";
}

TEST_F(PlayableItemsTest, StreamItemsOpenTheirURLs) {
    // This is the value that %R{mount} stands for once expansion is switched on.
    instance->SetRuntimeData("mount", "live");
    auto stream = New<TStreamPlaylistItem>(Inst());
    EXPECT_EQ(stream->GetTitle(), "Stream");
    EXPECT_EQ(stream->GetItemType(), pitStream);
    EXPECT_EQ(stream->GetTimeout(), 0);
    EXPECT_TRUE(stream->GetCapabilities().Contains(picEditDuration));
    stream->SetURL("http://127.0.0.1/%R{mount}");
    stream->SetDuration(600);
    stream->SetTimeout(15);
    EXPECT_EQ(stream->GetSummary(), "http://127.0.0.1/%R{mount}");

    // The finite stream is built in two layers: the device opens the URL with the timeout, then
    // the slave hook wraps that source and gets the item's duration and the item itself.
    auto slave = Slave(stream->BuildSource(Device(), nullptr));
    ASSERT_TRUE(slave);
    EXPECT_EQ(slave->Duration, 600);
    EXPECT_EQ(slave->Item.get(), static_cast<IPlaylistItem*>(stream.get()));
    ASSERT_EQ(device->Calls.size(), 1u);
    // Without pioExpandVariables the URL reaches the device as it was typed, placeholder included.
    EXPECT_EQ(device->Calls[0].URL, "http://127.0.0.1/%R{mount}");
    EXPECT_EQ(device->Calls[0].Timeout, 15);
    EXPECT_EQ(device->Calls[0].Delay, 0);
    ASSERT_EQ(slave->Sources.size(), 1u);
    EXPECT_EQ(Fake(slave->Sources[0])->Label, "Main:NetworkStream");

    // The option is read when the source is built, so the same item gives the expanded URL on its
    // next build, with no need to set the URL again.
    stream->SetOptions(TPlaylistItemOptions{pioExpandVariables});
    stream->BuildSource(Device(), nullptr);
    EXPECT_EQ(device->Calls.back().URL, "http://127.0.0.1/live");

    auto infinite = New<TInfiniteStreamPlaylistItem>(Inst());
    EXPECT_EQ(infinite->GetTitle(), "Stream (infinite)");
    EXPECT_EQ(infinite->GetItemType(), pitStream);
    infinite->SetURL("http://127.0.0.1/%R{mount}");
    infinite->SetTimeout(5);
    auto source = Fake(infinite->BuildSource(Device(), nullptr));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Label, "Main:NetworkStream") << "the device source itself, no slave";
    EXPECT_EQ(device->Calls.back().URL, "http://127.0.0.1/%R{mount}");
    EXPECT_EQ(device->Calls.back().Timeout, 5);
    // Expansion does not depend on the slave: the infinite kind, which has none, follows the same
    // option.
    infinite->SetOptions(TPlaylistItemOptions{pioExpandVariables});
    infinite->BuildSource(Device(), nullptr);
    EXPECT_EQ(device->Calls.back().URL, "http://127.0.0.1/live");
}

TEST_F(PlayableItemsTest, StreamItemsStoreURLAndTimeout) {
    auto stream = New<TStreamPlaylistItem>(Inst());
    stream->SetURL("http://127.0.0.1/a");
    EXPECT_TRUE(Has(InnerXML(*stream), "<URL>http://127.0.0.1/a</URL>"));
    // A timeout of 0 is left out of both the XML and the value tree, so a reader has to take a
    // missing entry as 0.
    EXPECT_FALSE(Has(InnerXML(*stream), "Timeout"));
    EXPECT_FALSE(stream->Save()->FindValue("Timeout"));
    stream->SetTimeout(30);
    EXPECT_TRUE(Has(InnerXML(*stream), "<Timeout>30</Timeout>"));
    EXPECT_EQ(stream->Save()->FindNumber("Timeout", 0), 30);

    auto loaded = New<TStreamPlaylistItem>(Inst());
    // A value unlike both the default 0 and the stored 30 shows that the load really replaces it.
    loaded->SetTimeout(9);
    loaded->LoadFromXML(LoadXMLString(ElementOf(*stream, {}))->DocumentElement());
    EXPECT_EQ(loaded->GetURL(), "http://127.0.0.1/a");
    EXPECT_EQ(loaded->GetTimeout(), 30);
    // The two fields differ when their element is missing: the 30 from the load before falls back
    // to 0, while the URL from that load survives.
    loaded->LoadFromXML(LoadXMLString("<PlaylistItem Class=\"Stream\"/>")->DocumentElement());
    EXPECT_EQ(loaded->GetTimeout(), 0) << "a missing Timeout resets it";
    EXPECT_EQ(loaded->GetURL(), "http://127.0.0.1/a") << "a missing URL keeps it";
    // Text that is no number is an error and not quietly read as 0.
    EXPECT_THROW(loaded->LoadFromXML(
                     LoadXMLString("<PlaylistItem Class=\"Stream\"><Timeout>x</Timeout></PlaylistItem>")
                         ->DocumentElement()),
                 EConvertError);

    auto tree = New<TStreamPlaylistItem>(Inst());
    tree->Load(stream->Save());
    EXPECT_EQ(tree->GetURL(), "http://127.0.0.1/a");
    EXPECT_EQ(tree->GetTimeout(), 30);
    // The finite and the infinite kind are different classes, yet Assign carries URL and timeout
    // from one to the other.
    auto copy = New<TInfiniteStreamPlaylistItem>(Inst());
    copy->Assign(TRef<IPersistentListItem>(stream.get()));
    EXPECT_EQ(copy->GetURL(), "http://127.0.0.1/a");
    EXPECT_EQ(copy->GetTimeout(), 30);

    auto infinite = New<TInfiniteStreamPlaylistItem>(Inst());
    infinite->SetURL("http://127.0.0.1/b");
    // Unlike the finite kind above, this one loses its old URL when the element is missing.
    infinite->LoadFromXML(
        LoadXMLString("<PlaylistItem Class=\"InfiniteStream\"/>")->DocumentElement());
    EXPECT_EQ(infinite->GetURL(), "") << "the infinite kind starts its load empty";
}

// A tree made by code may hold any number: what is no finite number counts as no timeout.
TEST_F(PlayableItemsTest, AStreamTimeoutFromATreeIsAlwaysAnInteger) {
    // Fractions are cut off, not rounded: 30.7 gives 30. Finite numbers beyond the range of
    // int32_t stop at its nearest end, so 1e12 gives 2147483647. A plain cast would not do, since
    // converting NaN or an out-of-range double to an integer is undefined in C++.
    const std::vector<std::pair<double, int32_t>> cases = {
        {30.7, 30},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {1e12, INT32_MAX},
        {-1e12, INT32_MIN},
    };
    auto stream = New<TStreamPlaylistItem>(Inst());
    stream->SetURL("http://127.0.0.1/a");
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        TRef<IPersistentObject> tree = stream->Save();
        // Save leaves out the stream's timeout of 0, so the test puts the number into the tree
        // itself.
        tree->SetNumber("Timeout", stored);
        auto loaded = New<TStreamPlaylistItem>(Inst());
        // 9 is none of the expected results, so a load that skipped the number would show.
        loaded->SetTimeout(9);
        loaded->Load(tree);
        EXPECT_EQ(loaded->GetTimeout(), expected);
    }
}

// A new URL reaches the observers of both kinds; the same one again reaches nobody.
TEST_F(PlayableItemsTest, SettingTheURLNotifies) {
    TRef<IStreamPlaylistItem> items[] = {
        TRef<IStreamPlaylistItem>(New<TStreamPlaylistItem>(Inst()).get()),
        TRef<IStreamPlaylistItem>(New<TInfiniteStreamPlaylistItem>(Inst()).get())};
    for (const auto& item : items) {
        // Both rounds share one recorder and one queue; clearing the recorder here and removing
        // the observer at the end of the round keep the counts apart.
        recorder.Clear();
        item->AddObserver(queue->Handle());
        item->SetURL("http://127.0.0.1/x");
        item->SetURL("http://127.0.0.1/x");
        // Delivery does not happen inside SetURL, so the test first waits for one message. Settle
        // then gives a wrongly sent second one time to arrive before the count is checked.
        ASSERT_TRUE(recorder.WaitFor(1));
        Settle();
        EXPECT_EQ(recorder.Count(), 1u);
        EXPECT_EQ(recorder.Received()[0].type, "PLAYLISTITEM_CHANGE");
        item->RemoveObserver(queue->Handle());
    }
}

// Adds two record devices, IN1 and IN2, to the instance, from which live feeds look up their
// device by ID. The inherited SetUp has to run first, because the list is made with Inst() and
// stored in instance.
class LiveFeedTest : public PlayableItemsTest {
protected:
    void SetUp() override {
        PlayableItemsTest::SetUp();
        auto records = New<TRecordDeviceList>(Inst());
        for (const char* id : {"IN1", "IN2"})
            records->Add(TRef<IInterface>(MakeRef<TFakeRecordDevice>(id).get()));
        instance->SetRecordDevices(records);
    }
};

TEST_F(LiveFeedTest, BuildingNeedsAKnownRecordDevice) {
    auto finite = New<TFiniteLiveFeedPlaylistItem>(Inst());
    EXPECT_EQ(finite->GetTitle(), "Live Feed");
    EXPECT_EQ(finite->GetItemType(), pitUnknown);
    EXPECT_EQ(finite->GetRecordDevice(), "");
    EXPECT_EQ(finite->GetDelay(), 0);
    auto infinite = New<TInfiniteLiveFeedPlaylistItem>(Inst());
    EXPECT_EQ(infinite->GetTitle(), "Live Feed (infinite)");

    // The two kinds are separate classes, so the casts to their shared interface let one loop
    // check the same errors on both.
    for (ILiveFeedPlaylistItem* item : {static_cast<ILiveFeedPlaylistItem*>(finite.get()),
                                        static_cast<ILiveFeedPlaylistItem*>(infinite.get())}) {
        item->SetRecordDevice("");
        // An empty ID and an unknown ID give different messages, and the unknown one is named in
        // the text.
        ExpectThrowWithMessage([&] { item->BuildSource(Device(), nullptr); },
                               "Record device is not set.");
        item->SetRecordDevice("GONE");
        ExpectThrowWithMessage([&] { item->BuildSource(Device(), nullptr); },
                               "Invalid record device: GONE");
    }
    // Both errors are raised before the playback device is asked for a source, so a failed build
    // leaves no call behind.
    EXPECT_TRUE(device->Calls.empty());

    // IN2 is the second entry of the list, so taking simply the first device would fail here. The
    // delay goes to the playback device, while the duration goes to the slave source.
    finite->SetRecordDevice("IN2");
    finite->SetDelay(1.5);
    finite->SetDuration(120);
    auto slave = Slave(finite->BuildSource(Device(), nullptr));
    ASSERT_TRUE(slave);
    EXPECT_EQ(slave->Duration, 120);
    ASSERT_EQ(device->Calls.size(), 1u);
    EXPECT_EQ(device->Calls[0].Operation, "RecordDevice");
    EXPECT_EQ(device->Calls[0].RecordDevice->GetID(), "IN2");
    EXPECT_EQ(device->Calls[0].Delay, 1.5);
    EXPECT_EQ(device->Calls[0].Item.get(), static_cast<IPlaylistItem*>(finite.get()));

    infinite->SetRecordDevice("IN1");
    // As with streams, the infinite kind returns the device's source without a slave around it.
    auto source = Fake(infinite->BuildSource(Device(), nullptr));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Label, "Main:RecordDevice");
    EXPECT_EQ(device->Calls.back().RecordDevice->GetID(), "IN1");
}

TEST_F(LiveFeedTest, StoredForms) {
    auto item = New<TFiniteLiveFeedPlaylistItem>(Inst());
    item->SetRecordDevice("IN1");
    EXPECT_TRUE(Has(InnerXML(*item), "<RecordDevice>IN1</RecordDevice>"));
    // A delay of 0 is not written; other values are written with three decimals, so 1.25 becomes
    // 1.250.
    EXPECT_FALSE(Has(InnerXML(*item), "RecordDelay"));
    item->SetDelay(1.25);
    EXPECT_TRUE(Has(InnerXML(*item), "<RecordDelay>1.250</RecordDelay>"));
    EXPECT_EQ(item->Save()->FindNumber("RecordDelay", 0), 1.25);
    // The two stored forms part ways for a negative delay: the XML keeps it, the value tree does
    // not, so it is lost on a trip through the tree.
    item->SetDelay(-2);
    EXPECT_TRUE(Has(InnerXML(*item), "<RecordDelay>-2.000</RecordDelay>"));
    EXPECT_FALSE(item->Save()->FindValue("RecordDelay")) << "a negative delay stays out of the tree";

    auto loaded = New<TFiniteLiveFeedPlaylistItem>(Inst());
    loaded->SetRecordDevice("OLD");
    loaded->SetDelay(3);
    // The missing elements act the other way round than in a stream: here the text field is
    // emptied and the number is kept.
    loaded->LoadFromXML(LoadXMLString("<PlaylistItem Class=\"LiveFeed\"/>")->DocumentElement());
    EXPECT_EQ(loaded->GetRecordDevice(), "");
    EXPECT_EQ(loaded->GetDelay(), 3) << "without RecordDelay the delay stays";
    // The item still holds -2 from above, so the delay is set again before the round trip.
    item->SetDelay(1.25);
    loaded->LoadFromXML(LoadXMLString(ElementOf(*item, {}))->DocumentElement());
    EXPECT_EQ(loaded->GetRecordDevice(), "IN1");
    EXPECT_EQ(loaded->GetDelay(), 1.25);

    auto copy = New<TFiniteLiveFeedPlaylistItem>(Inst());
    copy->Assign(TRef<IPersistentListItem>(item.get()));
    EXPECT_EQ(copy->GetRecordDevice(), "IN1");
    EXPECT_EQ(copy->GetDelay(), 1.25);
    auto infinite = New<TInfiniteLiveFeedPlaylistItem>(Inst());
    // A tree saved by the finite kind loads into the infinite one, so both have to use the same
    // entry names.
    infinite->Load(item->Save());
    EXPECT_EQ(infinite->GetRecordDevice(), "IN1");
    EXPECT_EQ(infinite->GetDelay(), 1.25);
}

} // namespace
} // namespace kestrova::test
