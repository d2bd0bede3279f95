// An item's icon data and action lists are made when first asked for or loaded. Whatever was made
// or not, loading, assigning and saving give what they gave when every item made them at once: a
// part the new content lacks is emptied, and a loaded playlist saves to the same bytes.

#include "playlist_fixture.h"

#include <atomic>
#include <functional>
#include <thread>

namespace kestrova::test {
namespace {

// Runs the same five combinations of parts through assigning, loading and saving, to show that a
// part not yet made behaves like an empty one.
class PlaylistItemPartsTest : public TPlaylistLibraryFixture {
protected:
    // The parts a case gives an item: none, some or all.
    struct TPartsCase {
        const char* label;
        bool icon;
        bool startActions;
        bool stopActions;
    };
    static std::vector<TPartsCase> PartsCases() {
        return {{"none", false, false, false},
                {"icon", true, false, false},
                {"start actions", false, true, false},
                {"stop actions", false, false, true},
                {"all", true, true, true}};
    }
    // Calls a getter just for the parts wanted, because asking is what makes a part: the case
    // "none" must leave the item without having asked for one.
    void GiveParts(IPlaylistItem& item, const TPartsCase& parts) {
        if (parts.icon)
            item.GetIconData()->SetBase64String("iVBORw0KGgo=");
        if (parts.startActions)
            AddAction(item.GetStartActions(), "Lights on");
        // Two stop actions against one start action, so that lists swapped by mistake give a wrong
        // count.
        if (parts.stopActions) {
            AddAction(item.GetStopActions(), "Lights off");
            AddAction(item.GetStopActions(), "Next hour");
        }
    }
    TRef<IPlaylistItem> ItemWith(const std::string& title, const TPartsCase& parts) {
        TRef<IPlaylistItem> item = FileItem(title);
        GiveParts(*item, parts);
        return item;
    }
    static std::string Element(IPlaylistItem& item) { return item.GetXMLUTF8(ofIndent); }
};

// Runs all 25 pairs, so the target meets both a part it must empty ("none" onto "all") and a part
// it has yet to make ("all" onto "none").
TEST_F(PlaylistItemPartsTest, AssignGivesTheSourcesPartsWhateverEitherHad) {
    for (const TPartsCase& from : PartsCases())
        for (const TPartsCase& onto : PartsCases()) {
            SCOPED_TRACE(std::string(from.label) + " onto " + onto.label);
            TRef<IPlaylistItem> source = ItemWith("Source", from);
            TRef<IPlaylistItem> target = ItemWith("Target", onto);
            target->Assign(TRef<IPersistentListItem>(source.get()));
            // Compared before the getters below, which would make the missing parts. The titles
            // differ at first, so equal text also proves that the title came across.
            EXPECT_EQ(Element(*target), Element(*source));
            EXPECT_EQ(target->GetIconData()->HasData(), from.icon);
            EXPECT_EQ(target->GetStartActions()->GetCount(), from.startActions ? 1 : 0);
            EXPECT_EQ(target->GetStopActions()->GetCount(), from.stopActions ? 2 : 0);
        }
}

TEST_F(PlaylistItemPartsTest, LoadingAnElementEmptiesThePartsItLacks) {
    for (const TPartsCase& from : PartsCases())
        for (const TPartsCase& onto : PartsCases()) {
            SCOPED_TRACE(std::string(from.label) + " onto " + onto.label);
            TRef<IPlaylistItem> source = ItemWith("Source", from);
            TRef<IPlaylistItem> target = ItemWith("Target", onto);
            // Here the content travels as the source's XML instead of as an object. The target has
            // to notice that an element is absent and empty its own part.
            target->LoadFromXML(LoadXMLString(Element(*source))->DocumentElement());
            EXPECT_EQ(Element(*target), Element(*source));
            EXPECT_EQ(target->GetStopActions()->GetCount(), from.stopActions ? 2 : 0);
        }
}

TEST_F(PlaylistItemPartsTest, ALoadedPlaylistSavesTheBytesItWasLoadedFrom) {
    auto playlist = NewPlaylist();
    {
        TUpdateBracket bracket(playlist.get());
        for (const TPartsCase& parts : PartsCases())
            playlist->Add(IBaseList::TItem(ItemWith(parts.label, parts).get()));
        // The sixth entry has its other fields filled too, beyond the parts that the five cases
        // vary.
        TRef<IPlaylistItem> full = FileItem("");
        FillEveryField(*full);
        playlist->Add(IBaseList::TItem(full.get()));
    }
    auto reloaded = SaveLoadAndSaveAgain(*playlist);
    const std::string first = ReadBytes(folder.File("first.kvp"));
    EXPECT_EQ(ReadBytes(folder.File("second.kvp")), first);
    ASSERT_EQ(reloaded->GetCount(), 6);
    const std::vector<TPartsCase> cases = PartsCases();
    // Stops at 5 because the sixth item has no TPartsCase. The getters called here also make the
    // parts that loading left unmade, which gives the third save its meaning.
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[static_cast<size_t>(i)].label);
        TRef<IPlaylistItem> item = reloaded->GetItem(i);
        EXPECT_EQ(item->GetIconData()->HasData(), cases[static_cast<size_t>(i)].icon);
        EXPECT_EQ(item->GetStartActions()->GetCount(),
                  cases[static_cast<size_t>(i)].startActions ? 1 : 0);
        EXPECT_EQ(item->GetStopActions()->GetCount(),
                  cases[static_cast<size_t>(i)].stopActions ? 2 : 0);
    }
    // Asking an item of the loaded playlist for its parts changes nothing that is saved.
    reloaded->SaveToFile(folder.File("third.kvp"));
    EXPECT_EQ(ReadBytes(folder.File("third.kvp")), first);
}

TEST_F(PlaylistItemPartsTest, ActionsFirstAskedForWhenTheFactoryIsGoneRaise) {
    TRef<IPlaylistItem> item = FileItem("Late");
    TRef<IPlaylistItem> withActions = ItemWith("Early", PartsCases().back());
    // Both items must exist by now: one has not been asked for its actions yet, the other already
    // has them.
    instance->SetFactory(nullptr);
    EXPECT_THROW(item->GetStartActions(), ELogicError);
    EXPECT_THROW(item->GetStopActions(), ELogicError);
    EXPECT_EQ(withActions->GetStopActions()->GetCount(), 2) << "made before: still there";
    instance->SetFactory(factory.get());
    // The failed calls above must leave nothing half made behind, or this one could not return an
    // empty list.
    EXPECT_EQ(item->GetStartActions()->GetCount(), 0) << "made once the factory is back";
}

TEST_F(PlaylistItemPartsTest, ThreadsAskingAtOnceGetOnePartEach) {
    // A race shows up by chance, so it is tried 20 times, with a new item in each round since a
    // part is made once.
    for (int round = 0; round < 20; ++round) {
        TRef<IPlaylistItem> item = FileItem("Shared");
        std::atomic<int> ready{0};
        // Each thread writes to its own index, so the vectors need no lock; they are read after
        // the joins.
        std::vector<IInterface*> icons(4), starts(4), stops(4);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                // Spins until all four threads have started, so that their first calls fall as
                // close together as possible.
                while (ready.load() < 4) {
                }
                icons[t] = const_cast<IInterface*>(item->GetIconData().Identity());
                starts[t] = const_cast<IInterface*>(item->GetStartActions().Identity());
                stops[t] = const_cast<IInterface*>(item->GetStopActions().Identity());
            });
        for (std::thread& thread : threads)
            thread.join();
        for (size_t t = 1; t < 4; ++t) {
            EXPECT_EQ(icons[t], icons[0]) << round;
            EXPECT_EQ(starts[t], starts[0]) << round;
            EXPECT_EQ(stops[t], stops[0]) << round;
        }
        // The equal pointers above would also pass if both getters shared one list or if they
        // returned null.
        EXPECT_NE(starts[0], stops[0]);
        EXPECT_NE(icons[0], nullptr);
    }
}

} // namespace
} // namespace kestrova::test
