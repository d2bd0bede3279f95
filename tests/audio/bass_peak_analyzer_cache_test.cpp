// The peak analyzer and the waveform peak cache: keys and file dates, blocks served before any
// decoding, which computed blocks are written, and the failures that leave the worker standing.
#include "core/date_time.h"
#include "core/memory_stream.h"
#include "peak_analyzer_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

namespace kestrova::test {
namespace {

// With all values equal, the mean over a run of them is that same value at each zoom, so a test
// can tell a block it supplied from one decoded out of the file.
TPeakData PeakCacheBlock(float value) {
    TPeakData data;
    data.fill(value);
    return data;
}

// A 10-minute item; blocks of finer levels go to the cache from 120 s per chunk on.
class BassPeakAnalyzerCacheTest : public TPeakAnalyzerFixture {
protected:
    void SetUp() override {
        TPeakAnalyzerFixture::SetUp();
        KESTROVA_REQUIRE_TOOL("sox");
        path = MakeSoxSine("long.wav", 600);
        // Written out by hand rather than asked of an analyzer, so that comparisons with CacheKey
        // check the form of the key as well.
        key = "file://" + path;
    }
    std::string path, key;
};

TEST_F(BassPeakAnalyzerCacheTest, ALocalFileLoadsItsBlocksUnderItsPathAndModificationTime) {
    // touch reads this as local time, and the expected date below is built from the same fields,
    // so the date handed to the cache has to be local time too.
    ASSERT_EQ(RunTool({"touch", "-d", "2025-06-01 12:34:56", path}), 0);
    auto item = NewPeakItem(path, 600);
    auto analyzer = NewAnalyzer(item);
    const auto loads = cache->Loads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].Url, key);
    EXPECT_EQ(loads[0].Analyzer, static_cast<IPeakAnalyzer*>(analyzer.get()));
    const TDateTime expected = EncodeDateTime({2025, 6, 1, 12, 34, 56, 0});
    EXPECT_NEAR(loads[0].FileDate.Value, expected.Value, 1e-9);
    EXPECT_EQ(analyzer->CacheKey(), key);
}

TEST_F(BassPeakAnalyzerCacheTest, ServedBlocksAnswerAtOnceWithoutOpeningTheFile) {
    // The block must be in place before NewAnalyzer, because the load request to the cache goes
    // out while the analyzer is set up, as the single entry in Loads shows in the test above.
    cache->PutBlock(key, 0, 0, PeakCacheBlock(0.25f));
    auto item = NewPeakItem(path, 600);
    auto analyzer = NewAnalyzer(item);
    bool exact = false;
    const TSingleArray data = Values(analyzer, 0, 1.0, 600, &exact);
    EXPECT_TRUE(exact);
    // One value per second over 600 s makes N 600, which level 0 with its 4096 values covers; 4096
    // / 600 is 6.83, rounded up to Ratio 7. Seven equal values divided by 7 give 0.25 again.
    EXPECT_FLOAT_EQ(data[10], 0.25f * 7 / 7); // Ratio 7 of equal values
    Notifications();
    EXPECT_EQ(item->Opens.load(), 0);
    EXPECT_TRUE(cache->Writes().empty());
    EXPECT_EQ(analyzer->GetState(), pasUninitialized);
}

// The requests go from coarse to fine over the whole item, each drained before the next. The
// level-2 block is put into the cache only after the analyzer exists, so it is the worker that has
// to find it when it reaches that chunk.
TEST_F(BassPeakAnalyzerCacheTest, CoarseBlocksAreWrittenAndFineOnesAreNot) {
    auto item = NewPeakItem(path, 600);
    auto analyzer = NewAnalyzer(item);
    // A block the cache holds for level 2, chunk 1, is read instead of decoded.
    cache->PutBlock(key, 2, 1, PeakCacheBlock(0.125f));
    Values(analyzer, 0, 1.0, 600); // level 0
    Notifications();               // a new request replaces the order
    Values(analyzer, 0, 20.0, 12000); // N 12000: level 2, 150 s per chunk
    Notifications();
    Values(analyzer, 0, 40.0, 24000); // N 24000: level 3, 75 s per chunk
    Notifications();
    std::vector<std::pair<int32_t, int32_t>> written;
    for (const auto& w : cache->Writes()) {
        EXPECT_EQ(w.Url, key);
        written.emplace_back(w.Level, w.Index);
    }
    // Level 0 is one chunk of 600 s and level 2 has chunks of 150 s, both above the 120 s limit,
    // while the 75 s chunks of level 3 fall below it. Chunk 1 of level 2 is absent because it came
    // from the cache. The order counts too: front() below relies on level 0 being written first.
    EXPECT_EQ(written, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {2, 0}, {2, 2}, {2, 3}}));
    // The level-0 block holds the peaks of a sine at half scale; 16-bit samples.
    const TPeakData level0 = cache->WrittenData().front();
    EXPECT_TRUE(std::all_of(level0.begin(), level0.end(), [](float v) { return v > 0.49f && v < 0.51f; }));
    // Chunk 1 of level 2 shows the block read from the cache.
    bool exact = false;
    // At 20 values a second N is 12000 again, hence level 2. The 100 values run from 150 s to 155
    // s and so lie wholly in chunk 1, which spans 150 s to 300 s.
    const TSingleArray level2 = Values(analyzer, 150.0, 20.0, 100, &exact);
    EXPECT_TRUE(exact);
    EXPECT_FLOAT_EQ(level2[50], 0.125f);
    // All chunks computed on the three levels share one opened stream.
    EXPECT_EQ(item->Opens.load(), 1);
}

// The URL is used unchanged, with no file prefix, and the date stays at its default value because
// there is no local file to take it from.
TEST_F(BassPeakAnalyzerCacheTest, UrlsAreTheirOwnKeyWithoutADate) {
    auto item = NewPeakItem("http://127.0.0.1/a.mp3", 600);
    auto analyzer = NewAnalyzer(item);
    EXPECT_EQ(analyzer->CacheKey(), "http://127.0.0.1/a.mp3");
    EXPECT_EQ(analyzer->FileDate(), TDateTime());
    ASSERT_EQ(cache->Loads().size(), 1u);
    EXPECT_EQ(cache->Loads()[0].Url, "http://127.0.0.1/a.mp3");
    EXPECT_EQ(cache->Loads()[0].FileDate, TDateTime());
}

// An empty key switches the cache off for the item: nothing is loaded, read or written, and
// ClearCache sends no delete either. The peaks themselves are computed as for a file.
TEST_F(BassPeakAnalyzerCacheTest, ItemsInMemoryHaveNoKey) {
    auto data = MakeRef<TMemoryStream>();
    const std::string bytes = ReadBytes(WriteRamp());
    data->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    auto item = NewPeakItem("ram:ramp", 10.0);
    item->SetFileData(TRef<IStream>(data.get()));
    auto analyzer = NewAnalyzer(item);
    EXPECT_EQ(analyzer->CacheKey(), "");
    bool exact = false;
    Values(analyzer, 0, 409.6, 4096);
    Notifications();
    const TSingleArray values = Values(analyzer, 0, 409.6, 4096, &exact);
    EXPECT_TRUE(exact);
    // 409.6 values a second over 10 s is N 4096, so Ratio is 1 and each value is the peak of one
    // run of 216 samples. Dividing the spike's sample index by 216 therefore gives its place in
    // the array.
    EXPECT_EQ(values[kPeakSpike / 216], 0.95f) << "decoded from memory";
    analyzer->ClearCache();
    EXPECT_TRUE(cache->Loads().empty());
    EXPECT_TRUE(cache->Reads().empty());
    EXPECT_TRUE(cache->Writes().empty());
    EXPECT_TRUE(cache->Deletes().empty());
}

// The module is switched off before the analyzer is made, so the load at setup is covered as well
// as the later reads, writes and deletes.
TEST_F(BassPeakAnalyzerCacheTest, WithoutTheCueingModuleNothingIsReadOrWritten) {
    SetCacheLoaded(false);
    auto item = NewPeakItem(path, 600);
    auto analyzer = NewAnalyzer(item);
    Values(analyzer, 0, 1.0, 600);
    Notifications();
    bool exact = false;
    Values(analyzer, 0, 1.0, 600, &exact);
    EXPECT_TRUE(exact);
    analyzer->ClearCache();
    EXPECT_TRUE(cache->Loads().empty());
    EXPECT_TRUE(cache->Reads().empty());
    EXPECT_TRUE(cache->Writes().empty());
    EXPECT_TRUE(cache->Deletes().empty());
}

TEST_F(BassPeakAnalyzerCacheTest, ClearCacheDeletesTheKeyAndKeepsThePeaksInMemory) {
    auto item = NewPeakItem(path, 600);
    auto analyzer = NewAnalyzer(item);
    Values(analyzer, 0, 1.0, 600);
    Notifications();
    // Without a block in the cache to begin with, the check after ClearCache would pass even if
    // nothing had been deleted.
    ASSERT_TRUE(cache->HasBlock(key, 0, 0));
    analyzer->ClearCache();
    EXPECT_EQ(cache->Deletes(), std::vector<std::string>{key});
    EXPECT_FALSE(cache->HasBlock(key, 0, 0));
    bool exact = false;
    // There is no draining between ClearCache and this request, so an exact answer can only come
    // from peaks still held in memory.
    Values(analyzer, 0, 1.0, 600, &exact);
    EXPECT_TRUE(exact);
}

// The hook runs inside the worker's cache read and stores a block for the very chunk being worked
// on. The decoded sine peaks at about 0.5, so the 0.75 of that block shows which of the two was
// kept.
TEST_F(BassPeakAnalyzerCacheTest, ABlockTheCacheDeliversWhileTheChunkIsComputedStays) {
    auto item = NewPeakItem(path, 600);
    auto analyzer = NewAnalyzer(item);
    // The cache's loader delivers chunk 0 of level 0 between the worker's check and its store.
    cache->OnRead = [&](const TFakeGraphicalCueingModule::TBlockCall& call) {
        if (call.Level == 0 && call.Index == 0) analyzer->SetCacheData(0, 0, PeakCacheBlock(0.75f));
    };
    Values(analyzer, 0, 1.0, 600);
    Notifications();
    // The hook holds the analyzer by reference, so it is taken off before that variable goes out
    // of scope.
    cache->OnRead = nullptr;
    EXPECT_EQ(item->Opens.load(), 1) << "the chunk was computed";
    bool exact = false;
    const TSingleArray data = Values(analyzer, 0, 1.0, 600, &exact);
    EXPECT_TRUE(exact);
    EXPECT_FLOAT_EQ(data[100], 0.75f) << "the cached block stays";
    EXPECT_TRUE(cache->Writes().empty()) << "the computed block is dropped, not written";
}

// A failed open still ends in a notification, so a waiting display is told to ask again. From then
// on chunks are filled with 1.0 without another try at the file, and these blocks stay out of the
// cache, where they would outlast the failure.
TEST_F(BassPeakAnalyzerCacheTest, AnUndecodableFileGivesFullScaleBlocksUntilTheNextInitialize) {
    const std::string bad = folder.File("text.mp3");
    WriteBytes(bad, std::string(5000, 'x') + "this is no audio\n");
    auto item = NewPeakItem(bad, 600);
    auto analyzer = NewAnalyzer(item);
    bool exact = true;
    Values(analyzer, 0, 1.0, 600, &exact);
    EXPECT_FALSE(exact);
    EXPECT_EQ(DataReadyCount(), 1);
    EXPECT_EQ(analyzer->GetState(), pasError);
    // The two resolutions need different levels: N 600 takes level 0 and N 12000 takes level 2,
    // whose chunks are first ordered after the failure.
    for (double resolution : {1.0, 20.0}) {
        Values(analyzer, 0, resolution, 600);
        Notifications();
        const TSingleArray data = Values(analyzer, 0, resolution, 600, &exact);
        EXPECT_TRUE(exact) << resolution;
        EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](float v) { return v == 1.0f; })) << resolution;
    }
    EXPECT_TRUE(cache->Writes().empty());
    EXPECT_EQ(item->Opens.load(), 1) << "the failure lasts: the file is not opened again";
    analyzer->Initialize(item);
    EXPECT_EQ(analyzer->GetState(), pasUninitialized);
}

// Initialize only notes the item and its date; the file is opened when the first chunk is ordered.
// Deleting it in between therefore shows up in the worker, as a state and not as an exception.
TEST_F(BassPeakAnalyzerCacheTest, AFileDeletedAfterInitializeGivesTheErrorState) {
    auto item = NewPeakItem(path, 600);
    auto analyzer = NewAnalyzer(item);
    std::filesystem::remove(path);
    Values(analyzer, 0, 1.0, 600);
    Notifications();
    EXPECT_EQ(analyzer->GetState(), pasError);
    EXPECT_TRUE(cache->Writes().empty());
}

TEST_F(BassPeakAnalyzerCacheTest, AnItemThatIsNoFileIsRefused) {
    auto analyzer = New<TBassPeakAnalyzer>(Inst());
    analyzers.push_back(analyzer);
    TRef<IPlaylistItem> plain = NewPlainItem();
    try {
        analyzer->Initialize(plain);
        // FAIL records the failure and returns from the test, so it does not end up in the catch
        // below.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "BassPeakAnalyzer: Invalid item class: " + plain->GetObjectClassID());
    }
    // The class of the item is checked before the cache is asked for anything.
    EXPECT_TRUE(cache->Loads().empty());
}

TEST_F(BassPeakAnalyzerCacheTest, VariablesInTheNameAreExpandedAtTheInstancesTime) {
    // The manual clock's local time is 2026-03-02.
    std::filesystem::rename(path, folder.File("2026.wav"));
    // The item claims 1 s although the file lasts 600 s, so the duration checked at the end can
    // only come from decoding the expanded file.
    auto item = NewPeakItem(folder.File("%Y.wav"), 1.0);
    TPlaylistItemOptions options = item->GetOptions();
    options.Include(pioExpandVariables);
    item->SetOptions(options);
    auto analyzer = NewAnalyzer(item);
    EXPECT_EQ(analyzer->CacheKey(), "file://" + folder.File("2026.wav"));
    EXPECT_NE(analyzer->FileDate(), TDateTime());
    Values(analyzer, 0, 1.0, 100);
    Notifications();
    EXPECT_EQ(analyzer->GetState(), pasReady);
    EXPECT_DOUBLE_EQ(item->GetDuration(), 600.0);
}

// One hour of 8 kHz mono: the level-0 chunk is the whole file.
TEST_F(BassPeakAnalyzerCacheTest, ReleasingTheAnalyzerWhileItDecodesStopsAfterOneRead) {
    const std::string hour = MakeSoxSine("hour.wav", 3600);
    const auto fileSize = static_cast<int64_t>(std::filesystem::file_size(hour));
    auto item = NewPeakItem(hour, 3000);
    item->Watch = true;
    auto analyzer = NewAnalyzer(item);
    // The fixture's list holds a reference as well; without clearing it, setting the variable to
    // null below would not release the analyzer.
    analyzers.clear();
    Values(analyzer, 0, 1.0, 600);
    // Opening counts the packets of the whole file; the chunk is scanned after that.
    ASSERT_TRUE(WaitUntil([&] { return item->GetDuration() == 3600.0; }, 30000));
    const int64_t atOpen = item->BytesRead->load();
    // Two million bytes beyond the opening show that the chunk scan is under way, so the release
    // falls in the middle of it.
    ASSERT_TRUE(WaitUntil([&] { return item->BytesRead->load() > atOpen + 2'000'000; }, 20000));
    const int64_t atRelease = item->BytesRead->load();
    // Dropping the last reference has to stop the worker before it returns, which is why the
    // checks that follow do not wait.
    analyzer = nullptr;
    const int64_t afterRelease = item->BytesRead->load();
    EXPECT_TRUE(item->StreamFreed->load()) << "the stream is freed";
    EXPECT_LT(afterRelease - atRelease, 1'000'000) << "reading stops after the block being read";
    EXPECT_LT(afterRelease - atOpen, fileSize / 2);
    // The kernel cuts thread names to 15 characters and ends the comm entry with a newline, hence
    // the shortened name compared here.
    int workers = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        workers += ReadBytes(entry.path().string() + "/comm") == "PeakAnalyzerWor\n";
    EXPECT_EQ(workers, 0) << "no worker is left";
    EXPECT_EQ(DataReadyCount(), 0);
}

// Requests at changing zooms, cached blocks and the worker at once (run under ThreadSanitizer).
TEST_F(BassPeakAnalyzerCacheTest, RequestsAndCachedBlocksFromOtherThreadsMeetTheWorkerSafely) {
    auto item = NewPeakItem(path, 600);
    auto analyzer = NewAnalyzer(item);
    std::atomic<bool> stop{false};
    std::thread requests([&] {
        // Over 600 s these give N 600, 4200, 12000, 24000, 48000 and 3000, thus levels 0, 1, 2, 3,
        // 4 and 0; the other thread supplies blocks for the same five levels.
        const double zooms[] = {1.0, 7.0, 20.0, 40.0, 80.0, 5.0};
        TSingleArray data(300);
        for (int round = 0; round < 200 && !stop; ++round)
            analyzer->GetData(round % 50, zooms[round % 6], data);
    });
    std::thread blocks([&] {
        std::mt19937 random(67);
        for (int round = 0; round < 400 && !stop; ++round) {
            const int32_t level = static_cast<int32_t>(random() % 5);
            // Level L has 2 to the power L chunks, so the index stays in range: level 0 allows
            // only 0, level 4 allows 0 to 15.
            analyzer->SetCacheData(level, static_cast<int32_t>(random() % (1u << level)),
                                   PeakCacheBlock(0.5f));
        }
    });
    requests.join();
    blocks.join();
    // What the threads left in the queue is drained first, so that the order made next is the last
    // one and its answer must be exact.
    Notifications();
    Values(analyzer, 0, 1.0, 600);
    Notifications();
    bool exact = false;
    Values(analyzer, 0, 1.0, 600, &exact);
    EXPECT_TRUE(exact);
    EXPECT_NE(analyzer->GetState(), pasError);
}

} // namespace
} // namespace kestrova::test
