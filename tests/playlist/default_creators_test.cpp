// Creators that libraries above the core hand to every new factory, shown with the playlist
// library's recycle bin (the instance takes its recycle bin from that slot).
#include "core/factory.h"
#include "core/known_classes.h"
#include "core/standard_creators.h"
#include "playlist/cue_data/track_cue_data_item.h"
#include "playlist/playlist_registration.h"
#include "playlist/recycle_bin_playlist.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

// The recycle bin a factory makes, told apart by the size its installer gave it; 0 for none.
int32_t MadeBy(TFactory& factory) {
    TRef<IRecycleBinPlaylist> bin = factory.CreateRecycleBinPlaylist();
    return bin ? bin->GetMaxSize() : 0;
}

TCreatorsInstaller Installer(int32_t size) {
    return [size](TStandardCreators& creators) {
        creators.CreateRecycleBinPlaylist = [size](const TInstanceRef& instance) {
            auto bin = New<TRecycleBinPlaylist>(instance);
            bin->SetMaxSize(size);
            return TRef<IRecycleBinPlaylist>(bin.get());
        };
    };
}

TEST(DefaultCreatorsTest, EveryNewFactoryStartsWithTheLibrariesCreators) {
    TRef<TTestInstance> instance = NewTestInstance();
    RemoveDefaultCreators("playlist");
    EXPECT_EQ(MadeBy(*std::make_unique<TFactory>(*instance)), 0) << "no recycle bin, no error";

    AddDefaultCreators("test library", Installer(1));
    auto first = std::make_unique<TFactory>(*instance);
    EXPECT_EQ(MadeBy(*first), 1);

    // A library registering again replaces its creators instead of adding a second set.
    AddDefaultCreators("test library", Installer(2));
    EXPECT_EQ(MadeBy(*std::make_unique<TFactory>(*instance)), 2);
    EXPECT_EQ(MadeBy(*first), 1) << "a factory keeps the creators it was made with";

    RemoveDefaultCreators("test library");
    EXPECT_EQ(MadeBy(*std::make_unique<TFactory>(*instance)), 0);
    first.reset();
    EXPECT_TRUE(instance->WaitUntilSoleReference());
}

TEST(DefaultCreatorsTest, ThePlaylistLibraryGivesEveryFactoryItsRecycleBinAndItsClassesByName) {
    TRef<TTestInstance> instance = NewTestInstance();
    RegisterPlaylistLibrary();
    RegisterPlaylistLibrary(); // twice changes nothing
    {
        auto factory = std::make_unique<TFactory>(*instance);
        TRef<IRecycleBinPlaylist> bin = factory->CreateRecycleBinPlaylist();
        ASSERT_TRUE(bin);
        EXPECT_NE(dynamic_cast<TRecycleBinPlaylist*>(bin.get()), nullptr);
        EXPECT_EQ(bin->GetMaxSize(), 100);
        TRef<IFactoryClass> track = TKnownClasses::Create("TTrackCueDataItem");
        ASSERT_TRUE(track);
        EXPECT_EQ(track->GetClassID(), TTrackCueDataItem::Class().GetClassID());
    }
    RemoveDefaultCreators("playlist");
    TKnownClasses::Remove("TTrackCueDataItem");
    EXPECT_TRUE(instance->WaitUntilSoleReference());
}

} // namespace
} // namespace kestrova::test
