/*
 * Checks how a recycle bin playlist bounds its length: the limit comes from the configuration, and
 * when it is positive, items beyond it leave from the bottom of the list. The tests build a bin
 * through the fixture, fill it inside one update bracket and read back counts and titles.
 */
#include "cueable_test_support.h"
#include "playlist/recycle_bin_playlist.h"
#include "support/memory_configuration.h"

namespace kestrova::test {

namespace {

class RecycleBinTest : public TCueableFixture {
protected:
    // The configuration is attached only while the bin is constructed, so the limit has to be
    // taken from it by then. With nullopt the key is not written and the bin falls back to its
    // default.
    TRef<TRecycleBinPlaylist> BinWithSize(const std::optional<int32_t>& size) {
        auto config = MakeRef<TMemoryConfiguration>();
        if (size)
            config->WriteInteger("Kestrova", "Options", "RecycleBinSize", *size);
        instance->SetConfig(TRef<IConfiguration>(config.get()));
        auto bin = New<TRecycleBinPlaylist>(Inst());
        instance->SetConfig(nullptr);
        return bin;
    }
    // count items titled prefix0, prefix1 ...
    void Fill(TRecycleBinPlaylist& bin, int count, const std::string& prefix, bool atTop) {
        TUpdateBracket bracket(&bin);
        for (int i = 0; i < count; ++i) {
            auto item = NewItem();
            item->SetTitle(prefix + std::to_string(i));
            IBaseList::TItem entry(static_cast<IPlaylistItem*>(item.get()));
            if (atTop)
                bin.Insert(0, entry);
            else
                bin.Add(entry);
        }
    }
    static std::string TitleAt(TRecycleBinPlaylist& bin, int32_t index) {
        return bin.GetItem(index)->GetTitle();
    }
};

} // namespace

TEST_F(RecycleBinTest, NewItemsPushTheOldestOut) {
    auto bin = BinWithSize(std::nullopt);
    EXPECT_EQ(bin->GetMaxSize(), 100);
    Fill(*bin, 100, "old", false);
    // Inserting at 0 reverses the batch: new0 goes in first and ends at index 4. The bin was full,
    // so old95 to old99 drop out.
    Fill(*bin, 5, "new", true);
    ASSERT_EQ(bin->GetCount(), 100);
    EXPECT_EQ(TitleAt(*bin, 0), "new4");
    EXPECT_EQ(TitleAt(*bin, 4), "new0");
    EXPECT_EQ(TitleAt(*bin, 5), "old0");
    EXPECT_EQ(TitleAt(*bin, 99), "old94");

    // Lowering the limit trims at once: five new and five old items stay, so index 9 is old4.
    bin->SetMaxSize(10);
    EXPECT_EQ(bin->GetCount(), 10);
    EXPECT_EQ(TitleAt(*bin, 9), "old4");
    bin->Clear();
}

TEST_F(RecycleBinTest, ASizeOfZeroOrLessKeepsEverything) {
    for (int32_t size : {0, -1}) {
        auto bin = BinWithSize(size);
        EXPECT_EQ(bin->GetMaxSize(), size);
        Fill(*bin, 150, "item", true);
        EXPECT_EQ(bin->GetCount(), 150) << size;
        bin->Clear();
    }
    EXPECT_EQ(BinWithSize(7)->GetMaxSize(), 7);
}

} // namespace kestrova::test
