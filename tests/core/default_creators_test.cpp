#include "core/factory.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

class TFakeRecycleBin final : public TRefCounted, public IRecycleBinPlaylist {
public:
    explicit TFakeRecycleBin(int generation) : generation(generation) {}
    int generation;
};

int MadeBy(TFactory& factory) {
    TRef<IRecycleBinPlaylist> bin = factory.CreateRecycleBinPlaylist();
    auto* fake = dynamic_cast<TFakeRecycleBin*>(bin.get());
    return fake ? fake->generation : 0;
}

TEST(DefaultCreatorsTest, EveryNewFactoryStartsWithTheLibrariesCreators) {
    TRef<TTestInstance> instance = NewTestInstance();
    auto installer = [](int generation) {
        return [generation](TStandardCreators& creators) {
            creators.CreateRecycleBinPlaylist = [generation](const TInstanceRef&) {
                return TRef<IRecycleBinPlaylist>(new TFakeRecycleBin(generation));
            };
        };
    };

    EXPECT_EQ(MadeBy(*std::make_unique<TFactory>(*instance)), 0) << "no recycle bin, no error";

    AddDefaultCreators("test library", installer(1));
    auto first = std::make_unique<TFactory>(*instance);
    EXPECT_EQ(MadeBy(*first), 1);

    // A library registering again replaces its creators instead of adding a second set.
    AddDefaultCreators("test library", installer(2));
    EXPECT_EQ(MadeBy(*std::make_unique<TFactory>(*instance)), 2);
    EXPECT_EQ(MadeBy(*first), 1) << "a factory keeps the creators it was made with";

    RemoveDefaultCreators("test library");
    EXPECT_EQ(MadeBy(*std::make_unique<TFactory>(*instance)), 0);
    first.reset();
    EXPECT_TRUE(instance->WaitUntilSoleReference());
}

} // namespace
} // namespace kestrova::test
