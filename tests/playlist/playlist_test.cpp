/*
 * Drives playlists through their public calls and checks the messages they post, the fields that
 * copying carries over, the history and neighbour lookups, the error marks and the refusal of
 * unsuitable items. Messages travel from the playlist to an observer queue and from there into a
 * recorder shared by the whole fixture. A test therefore notes the recorder's count, makes its
 * change and reads on from that count up to a marker. Leftovers of an earlier step have to be
 * drained first, or they are counted for the next one.
 */
#include "playlist/only_cueable_playlist.h"
#include "playlist_fixture.h"

#include <functional>

namespace kestrova::test {
namespace {

class PlaylistTest : public TPlaylistLibraryFixture {
protected:
    // The messages delivered from the first `from` on, up to the first of that type from sender
    // (included); none when it never comes.
    std::vector<TReceived> MessagesUntil(size_t from, const std::string& type, TObjectID sender) {
        // n is a count and n - 1 the index of the newest message in it: with from = 4 the loop
        // first waits for five messages and looks at index 4. Each message is thus examined once,
        // in order of arrival.
        for (size_t n = from + 1; recorder.WaitFor(n); ++n) {
            auto received = recorder.Received();
            if (received[n - 1].type == type && received[n - 1].sender == sender)
                return {received.begin() + static_cast<std::ptrdiff_t>(from),
                        received.begin() + static_cast<std::ptrdiff_t>(n)};
        }
        // This failure does not end the test, so the caller carries on with an empty vector and
        // must check for that before calling back().
        ADD_FAILURE() << "no " << type;
        return {};
    }
    // What object posted from `from` on until a marker posted now: delivery keeps posting order.
    std::vector<TReceived> PostedSince(size_t from, TUpdateObject* object) {
        // The object posts the marker itself, so the marker queues up behind the object's earlier
        // messages and carries the sender that MessagesUntil looks for.
        object->Notify("TEST_MARKER");
        auto messages = MessagesUntil(from, "TEST_MARKER", object->GetObjectID());
        // The last message is the marker. Without one the vector is empty, and pop_back on an
        // empty vector is undefined.
        if (!messages.empty())
            messages.pop_back();
        // The recorder also holds what other senders posted in between, so those messages are
        // dropped here.
        std::erase_if(messages,
                      [&](const TReceived& r) { return r.sender != object->GetObjectID(); });
        return messages;
    }
};

TEST_F(PlaylistTest, ItemAndMetadataChangesReachTheObservers) {
    auto playlist = NewPlaylist();
    AddItems(*playlist, {"First", "Second"});
    TRef<IPlaylistItem> item = playlist->GetItem(1);
    const TObjectID itemID = Supports<IObservable>(item)->GetObjectID();
    const TObjectID playlistID = playlist->GetObjectID();
    playlist->AddObserver(queue->Handle());
    // The result is dropped on purpose: the call waits until messages already under way have been
    // recorded, so they cannot be taken for the effect of the rename.
    PostedSince(recorder.Count(), playlist.get());

    // The item's own change arrives through the dispatcher, so wait for the list's message.
    item->SetTitle("Renamed");
    auto messages = MessagesUntil(recorder.Count(), "PLAYLIST_ITEMCHANGE", playlistID);
    ASSERT_FALSE(messages.empty());
    // The data holds the item's ID first and the change flags second. The size is asserted because
    // the next lines index into it.
    ASSERT_EQ(messages.back().data.size(), 2u);
    EXPECT_EQ(messages.back().data[0].AsInt64(), itemID);
    EXPECT_EQ(messages.back().data[1].AsLongWord(), 8u);
    // Drains again, so that the metadata step starts with nothing pending from the rename.
    PostedSince(recorder.Count(), playlist.get());

    // A state change is passed on and makes the playlist recalculate.
    const int32_t state = playlist->GetUpdateState();
    size_t from = recorder.Count();
    playlist->GetMetadata(1)->SetState(pisHistory);
    // The update state moves on by exactly one step, so the metadata change and the recalculation
    // together count as a single update.
    EXPECT_EQ(playlist->GetUpdateState(), NextUpdateState(state));
    std::vector<TVariantArray> metadataChanges;
    for (const auto& received : PostedSince(from, playlist.get()))
        if (received.type == "PLAYLIST_METADATACHANGE")
            metadataChanges.push_back(received.data);
    // Exactly one message is expected; a second one from the recalculation would fail here.
    ASSERT_EQ(metadataChanges.size(), 1u);
    ASSERT_EQ(metadataChanges[0].size(), 2u);
    EXPECT_EQ(metadataChanges[0][0].AsInt64(), itemID);
    EXPECT_EQ(metadataChanges[0][1].AsLongWord(), 4u);

    // Start times alone only mark the playlist.
    from = recorder.Count();
    playlist->GetMetadata(0)->SetStartTime(sttCalculated, TDateTime(0.25));
    std::vector<std::string> types;
    std::vector<uint32_t> changeFlags;
    for (const auto& received : PostedSince(from, playlist.get())) {
        types.push_back(received.type);
        changeFlags.push_back(received.data.back().AsLongWord());
    }
    // Comparing the complete list also proves that no PLAYLIST_METADATACHANGE was posted for the
    // new start time.
    EXPECT_EQ(types, std::vector<std::string>{"PLAYLIST_CHANGE"});
    EXPECT_EQ(changeFlags, std::vector<uint32_t>{2u});
    playlist->RemoveObserver(queue->Handle());
}

TEST_F(PlaylistTest, OwnFieldsChangeOnlyWithANewValue) {
    auto playlist = NewPlaylist();
    playlist->AddObserver(queue->Handle());
    struct TCase {
        const char* name;
        std::function<void()> setNew, setSame;
    };
    const std::vector<TCase> cases = {
        {"Title", [&] { playlist->SetTitle("News"); }, [&] { playlist->SetTitle("News"); }},
        {"Tag", [&] { playlist->SetTag(4); }, [&] { playlist->SetTag(4); }},
        {"BaseTime", [&] { playlist->SetBaseTime(TDateTime(0.375)); },
         [&] { playlist->SetBaseTime(TDateTime(0.375)); }},
    };
    // Takes away what was recorded up to now, so the first FlagsOf below sees nothing but the
    // first setter's message.
    ChangesOf(playlist.get());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.setNew();
        // 4294967295 is 0xFFFFFFFF, a change with all 32 flag bits set. FlagsOf consumes what it
        // reads, so the check after setSame starts from nothing.
        EXPECT_EQ(FlagsOf(playlist.get(), "PLAYLIST_CHANGE"), std::vector<uint32_t>{4294967295u});
        c.setSame();
        EXPECT_EQ(FlagsOf(playlist.get(), "PLAYLIST_CHANGE"), std::vector<uint32_t>{});
    }
    // A base time alone gives no end time: without items it stays at -1.
    EXPECT_EQ(playlist->GetEndTime().Value, -1.0);
    playlist->RemoveObserver(queue->Handle());
}

TEST_F(PlaylistTest, CopyAssignAndCloneTakeTheRightFields) {
    auto source = NewPlaylist();
    AddItems(*source, {"One", "Two"});
    source->SetTitle("Source");
    source->SetBaseTime(TDateTime(0.5));
    source->SetTag(5);

    auto copied = NewPlaylist();
    // A tag unlike the source's 5 shows whether the call overwrites it: Copy must leave the 1,
    // while Assign further down must replace it.
    copied->SetTag(1);
    copied->Copy(TRef<IPersistentList>(source.get()), false);
    EXPECT_EQ(copied->GetTitle(), "Source");
    EXPECT_EQ(copied->GetBaseTime().Value, 0.5);
    EXPECT_EQ(copied->GetTag(), 1) << "Copy leaves the tag";
    EXPECT_EQ(Titles(*copied), Titles(*source));
    EXPECT_NE(copied->GetItem(0).get(), source->GetItem(0).get()) << "Copy clones the items";

    auto assigned = NewPlaylist();
    assigned->SetTag(1);
    assigned->Assign(TRef<IBaseList>(source.get()));
    EXPECT_EQ(assigned->GetTitle(), "Source");
    EXPECT_EQ(assigned->GetBaseTime().Value, 0.5);
    EXPECT_EQ(assigned->GetTag(), 5);

    TRef<IPersistentList> clone = source->Clone(true);
    auto clonePlaylist = Supports<TPlaylist>(clone);
    // Clone returns the list interface, so the cast is asserted before the pointer is used.
    ASSERT_TRUE(clonePlaylist);
    EXPECT_EQ(Titles(*clonePlaylist), Titles(*source));
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_NE(clonePlaylist->GetItem(i).get(), source->GetItem(i).get());
}

TEST_F(PlaylistTest, HistoryNextAndForeignItems) {
    auto playlist = NewPlaylist();
    AddItems(*playlist, {"A", "B", "C"});
    playlist->GetMetadata(0)->SetState(pisHistory);
    playlist->GetMetadata(2)->SetState(pisHistory);
    // A and C are history but B between them is not: the history count stops at the first other
    // entry and gives 1, while the item count takes in both.
    EXPECT_EQ(playlist->GetHistoryCount(), 1);
    EXPECT_EQ(playlist->GetHistoryItemCount(), 2);

    EXPECT_EQ(playlist->GetNext(playlist->GetItem(0)).get(), playlist->GetItem(1).get());
    // The last entry has no successor, and an item that was never added has neither successor nor
    // metadata. Both cases give an empty reference, not an error.
    EXPECT_FALSE(playlist->GetNext(playlist->GetItem(2)));
    TRef<IPlaylistItem> foreign = FileItem("Elsewhere");
    EXPECT_FALSE(playlist->GetNext(foreign));
    EXPECT_FALSE(playlist->GetMetadataOfItem(foreign));
    EXPECT_EQ(playlist->GetMetadataOfItem(playlist->GetItem(1)).get(),
              playlist->GetMetadata(1).get());
}

TEST_F(PlaylistTest, ErrorCheckMarksTheFailingEntries) {
    auto playlist = NewPlaylist();
    EXPECT_TRUE(playlist->ErrorCheck()) << "an empty playlist passes";

    AddItems(*playlist, {"fine", "broken", "also fine"});
    auto flags = playlist->GetMetadata(0)->GetStatusFlags();
    // The good first entry gets the error flag by hand. The expected false for it below shows that
    // ErrorCheck also clears an outdated mark, besides setting the one on "broken".
    playlist->GetMetadata(0)->SetStatusFlags(flags.Include(pisfError));
    EXPECT_FALSE(playlist->ErrorCheck());
    const std::vector<bool> marked = {false, true, false};
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(playlist->GetMetadata(i)->GetStatusFlags().Contains(pisfError),
                  marked[static_cast<size_t>(i)])
            << i;
}

TEST_F(PlaylistTest, OnlyCueableItemsEnterAnOnlyCueablePlaylist) {
    auto playlist = New<TOnlyCueablePlaylist>(Inst());
    TRef<IPlaylistItem> plain = FileItem("Plain");
    EXPECT_EQ(ErrorOf([&] { playlist->Add(IBaseList::TItem(plain.get())); }),
              "The item '" + plain->GetSummary() +
                  "' has an invalid type and cannot be added to this playlist.");
    // The refused item must not stay behind in the list after the error.
    EXPECT_EQ(playlist->GetCount(), 0);

    auto cueable = New<TCueableItem>(Inst());
    playlist->Add(IBaseList::TItem(cueable.get()));
    EXPECT_EQ(playlist->GetCount(), 1);
}

} // namespace
} // namespace kestrova::test
