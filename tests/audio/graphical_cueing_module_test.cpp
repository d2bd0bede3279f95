// The graphical cueing module and its waveform peak cache, on a real "peakdata.db" in a temporary
// root folder: rows read back with the sqlite3 tool, blobs made and checked with python3's zlib,
// a lock held by the sqlite3 tool in a second process, and the manual clock for the times.
#include "audio/graphical_cueing_module.h"
#include "core/audio_device_config.h"
#include "core/contracts/audio_device.h"
#include "core/module_list.h"
#include "db/sqlite_tool_session.h"
#include "support/instance_fixture.h"
#include "support/test_files.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <tuple>
#include <vector>

namespace kestrova::test {
namespace {

// Records the blocks the cache hands over.
class TCueingRecordingAnalyzer : public TUpdateObject, public virtual IPeakAnalyzer {
    KESTROVA_CLASS(TCueingRecordingAnalyzer)
public:
    using TUpdateObject::TUpdateObject;
    void Initialize(const TRef<IPlaylistItem>&) override {}
    // Ready from the start, so loading cached blocks into it needs no analysis to have run first.
    TPeakAnalyzerState GetState() override { return pasReady; }
    bool GetData(TTimeValue, double, TSingleArray&) override { return true; }
    // The block is copied into the record, so it keeps its values when the caller reuses its
    // buffer. The lock covers the append, while the tests read Handed without it and so look there
    // after LoadPeakData has returned.
    void SetCacheData(int32_t iLevel, int32_t iIndex, const TPeakData& iData) override {
        std::lock_guard guard(m_lock);
        Handed.emplace_back(iLevel, iIndex, iData);
    }
    void ClearCache() override {}
    // Level, index and a copy of the block, in the order of arrival;
    // ABrokenRowStopsTheLoadWithOneWarningAndKeepsWhatWasHanded relies on that order.
    std::vector<std::tuple<int32_t, int32_t, TPeakData>> Handed;

private:
    std::mutex m_lock;
};
inline KESTROVA_CLASS_IMPL(TCueingRecordingAnalyzer)

// A block whose values differ from those of every other seed.
TPeakData CueingBlock(float seed) {
    TPeakData data;
    // The values climb from seed to seed + 0.096 and start again at index 97. Seed 0.1 thus covers
    // 0.1 to 0.196 and seed 0.2 covers 0.2 to 0.296, so seeds at least 0.1 apart share no value
    // and a mixed-up block shows.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = seed + static_cast<float>(i % 97) / 1000.0f;
    return data;
}

// The block's memory as a string, so that comparisons are exact to the bit and the same value can
// be held against the bytes python3 inflates from the file.
std::string CueingBlockBytes(const TPeakData& data) {
    return std::string(reinterpret_cast<const char*>(data.data()), sizeof data);
}

// Each test gets its own temporary root and so its own peakdata.db. The module and the outside
// tools meet in that file alone: what one side stores, the other reads back.
class GraphicalCueingModuleTest : public TInstanceFixture {
protected:
    void RegisterCreators(TFactory&) override {}
    void SetUp() override {
        TInstanceFixture::SetUp();
        KESTROVA_REQUIRE_TOOLS("sqlite3", "python3");
        // The root is set before the module is made. A test that wants another root sets it and
        // then makes a second module, as ARootThatIsAFileLogsForReadsLoadsAndWritesAndDeleteRaises
        // does.
        instance->SetRootFolder(root.Path());
        module = New<TGraphicalCueingModule>(Inst());
    }
    // The module was made on the fixture's instance, so its reference is dropped before the base
    // class takes that instance down.
    void TearDown() override {
        module = nullptr;
        TInstanceFixture::TearDown();
    }

    std::string Db() const { return root.File("peakdata.db"); }
    // The sqlite3 tool's answer to one statement, "|" between columns, one line per row.
    std::string Sql(const std::string& statement) {
        // Every call is a new process with its own connection, so it sees what has been committed
        // to the file and nothing the module might still hold in memory. Each row ends in a
        // newline, which is why the expected texts do too; no rows give an empty string.
        return RunTool("sqlite3 " + ShellQuote(Db()) + " " + ShellQuote(statement)).output;
    }
    // Runs a python3 program with the database file as its first argument.
    int Python(const std::string& program) {
        // The script is written anew for each call. An uncaught Python exception, from sqlite3 or
        // from zlib, ends the program with a non-zero exit code, which callers check against 0.
        const std::string script = root.File("helper.py");
        WriteBytes(script, program);
        return RunTool("python3 " + ShellQuote(script) + " " + ShellQuote(Db())).exitCode;
    }
    // Stores a blob made by python3 (an expression over the modules zlib and os) as block (u,0,0).
    void PutPythonBlob(const std::string& expression, const std::string& lastaccess = "2026-03-02 08:00:00") {
        module->ReadPeakData("x", 0, 0, TDateTime(), scratch); // makes the file and its table
        // The expression is pasted in as Python source, so a case can build whole, cut or
        // oversized streams. INSERT OR REPLACE together with the primary key lets a loop of cases
        // store one blob after another under the same key.
        ASSERT_EQ(Python("import sqlite3, sys, zlib, os\n"
                         "c = sqlite3.connect(sys.argv[1])\n"
                         "c.execute('INSERT OR REPLACE INTO peakdata VALUES (?,?,?,?,?)', ('u', 0, 0, '" +
                         lastaccess + "', " + expression + "))\n"
                         "c.commit()\n"),
                  0);
    }
    // The warnings since the start of the test, oldest first. They add up, so a test with several
    // steps compares the count before and after a step. Entries of other categories are left out.
    std::vector<std::string> Warnings() {
        std::vector<std::string> texts;
        for (const auto& entry : instance->Logger().Entries())
            if (entry.category == lcWarning)
                texts.push_back(entry.message);
        return texts;
    }
    // A time on the day the manual clock starts; the clock itself starts at 08:00:00, as the times
    // stored by a first write show.
    static TDateTime At(int hour, int minute, int second, int ms = 0) {
        return EncodeDateTime({2026, 3, 2, hour, minute, second, ms});
    }

    // Declared before the module, and members are destroyed in reverse order, so the folder
    // outlasts it.
    TTempFolder root;
    TRef<TGraphicalCueingModule> module;
    TPeakData scratch{};
};

TEST_F(GraphicalCueingModuleTest, AReadOnANewRootMissesQuietlyAndMakesTheTable) {
    EXPECT_FALSE(module->ReadPeakData("file:///a.wav", 0, 0, TDateTime(), scratch));
    // The whole log must be empty, not just its warnings: a cache that does not exist yet is an
    // ordinary miss.
    EXPECT_TRUE(instance->Logger().Entries().empty());
    // The tool prints the statements as the database keeps them, so this pins the exact text of
    // the table and its index, spaces included.
    EXPECT_EQ(Sql(".schema"),
              "CREATE TABLE peakdata (url VARCHAR NOT NULL, level INT NOT NULL, idx INT NOT NULL, lastaccess "
              "TIMESTAMP NOT NULL, data BLOB, PRIMARY KEY (url,level,idx));\n"
              "CREATE INDEX peakdata_lastaccess ON peakdata(lastaccess);\n");
}

TEST_F(GraphicalCueingModuleTest, AWrittenBlockReadsBackAndIsAZlibStreamOfItsBytes) {
    const TPeakData block = CueingBlock(0.5f);
    module->WritePeakData("u", 0, 0, block);
    // A separate block that starts as zeros, so a read that reported a hit without filling it
    // would fail the comparison below.
    TPeakData read{};
    ASSERT_TRUE(module->ReadPeakData("u", 0, 0, TDateTime(), read));
    EXPECT_EQ(CueingBlockBytes(read), CueingBlockBytes(block));
    // The time is stored as text in whole seconds and comes from the manual clock.
    EXPECT_EQ(Sql("SELECT url, level, idx, lastaccess FROM peakdata"), "u|0|0|2026-03-02 08:00:00\n");
    const std::string out = root.File("inflated.bin");
    // zlib.decompress raises on a damaged or incomplete stream, so exit code 0 already shows a
    // whole zlib stream, and the file it writes is then compared with the block. No WHERE is
    // needed as the table holds one row.
    ASSERT_EQ(Python("import sqlite3, sys, zlib\n"
                     "blob = sqlite3.connect(sys.argv[1]).execute('SELECT data FROM peakdata').fetchone()[0]\n"
                     "open('" + out + "', 'wb').write(zlib.decompress(blob))\n"),
              0);
    EXPECT_EQ(ReadBytes(out), CueingBlockBytes(block));
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(GraphicalCueingModuleTest, AReadHitRefreshesEveryBlockOfItsUrlOnly) {
    for (auto [url, level, index] : {std::tuple{"u", 0, 0}, {"u", 1, 0}, {"u", 1, 1}, {"v", 0, 0}})
        module->WritePeakData(url, level, index, CueingBlock(0.1f));
    // One hour in milliseconds, from 08:00:00 to 09:00:00, so a refreshed row can be told from an
    // untouched one.
    clock.Advance(3600 * 1000);
    ASSERT_TRUE(module->ReadPeakData("u", 1, 1, TDateTime(), scratch));
    // The url is the unit of refreshing: the read named u, 1, 1, yet u, 0, 0 and u, 1, 0 move to
    // 09:00:00 with it. The row of v has the same level and index as one of u and keeps its time.
    EXPECT_EQ(Sql("SELECT url, level, idx, lastaccess FROM peakdata ORDER BY url, level, idx"),
              "u|0|0|2026-03-02 09:00:00\n"
              "u|1|0|2026-03-02 09:00:00\n"
              "u|1|1|2026-03-02 09:00:00\n"
              "v|0|0|2026-03-02 08:00:00\n");
}

TEST_F(GraphicalCueingModuleTest, ABlockOlderThanTheSecondOfTheFilesChangeIsAMiss) {
    module->WritePeakData("u", 0, 0, CueingBlock(0.2f)); // at 08:00:00.000
    struct TCase {
        const char* name;
        TDateTime since;
        bool hit;
    };
    // The stored time has no fraction, so a limit with one counts as the next full second:
    // 08:00:00.400 becomes 08:00:01, which is later than the stored 08:00:00, and the block is a
    // miss. A limit of exactly 08:00:00 still hits.
    for (const TCase& c : {TCase{"since the same second", At(8, 0, 0), true},
                           TCase{"since long before", TDateTime(), true},
                           TCase{"since within the same second", At(8, 0, 0, 400), false},
                           TCase{"since one second later", At(8, 0, 1), false}}) {
        // A hit refreshes the row, but the clock stands still, so the row keeps 08:00:00 and the
        // cases do not influence one another.
        EXPECT_EQ(module->ReadPeakData("u", 0, 0, c.since, scratch), c.hit) << c.name;
        // A new analyzer for each case, so the count below holds this case's blocks alone. The
        // load has to apply the same limit as the single read.
        auto analyzer = New<TCueingRecordingAnalyzer>(Inst());
        module->LoadPeakData("u", TRef<IPeakAnalyzer>(analyzer.get()), c.since);
        EXPECT_EQ(analyzer->Handed.size(), c.hit ? 1u : 0u) << c.name;
    }
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(GraphicalCueingModuleTest, ABlobOfTheWrongSizeOrNoZlibStreamIsAMissWithAWarning) {
    struct TCase {
        std::string blob;
        std::string warning;
    };
    // A block is 16384 bytes, so the first two cases miss it by one byte on either side. The text
    // case fails at its first two bytes: "no" is 0x6E6F, or 28271, which leaves 30 when divided by
    // 31, where a zlib header must leave 0. Cutting 9 bytes takes the 4-byte checksum and 5 bytes
    // of compressed data.
    const std::vector<TCase> cases = {
        {"zlib.compress(bytes(16383))", "Error reading peak data for u: Invalid peak data size: 16383"},
        {"zlib.compress(bytes(16385))", "Error reading peak data for u: Invalid peak data size: 16385"},
        // Inflating 16 MB counts them through one buffer instead of holding them.
        {"zlib.compress(bytes(16 << 20), 9)", "Error reading peak data for u: Invalid peak data size: 16777216"},
        {"b'no zlib stream at all'", "Error reading peak data for u: incorrect header check"},
        {"zlib.compress(bytes(16384))[:-9]", "Error reading peak data for u: unexpected end of stream"},
    };
    for (const TCase& c : cases) {
        PutPythonBlob(c.blob);
        // Counted after the blob is planted, so the one new warning belongs to the read that
        // follows.
        const size_t before = Warnings().size();
        EXPECT_FALSE(module->ReadPeakData("u", 0, 0, TDateTime(), scratch)) << c.blob;
        const std::vector<std::string> warnings = Warnings();
        // Exactly one more warning, which also makes sure that back() below has an element to
        // return.
        ASSERT_EQ(warnings.size(), before + 1) << c.blob;
        EXPECT_EQ(warnings.back(), c.warning);
    }
    // The miss does not touch the row.
    EXPECT_EQ(Sql("SELECT lastaccess FROM peakdata WHERE url='u'"), "2026-03-02 08:00:00\n");
}

TEST_F(GraphicalCueingModuleTest, WritingAKeyAgainReplacesItsDataAndTime) {
    module->WritePeakData("u", 2, 5, CueingBlock(0.1f));
    // 90 seconds, so the second write is due to store 08:01:30.
    clock.Advance(90 * 1000);
    module->WritePeakData("u", 2, 5, CueingBlock(0.7f));
    // A count of 1 shows that the second write took the place of the first row instead of adding
    // one beside it.
    EXPECT_EQ(Sql("SELECT count(*), max(lastaccess) FROM peakdata"), "1|2026-03-02 08:01:30\n");
    ASSERT_TRUE(module->ReadPeakData("u", 2, 5, TDateTime(), scratch));
    EXPECT_EQ(CueingBlockBytes(scratch), CueingBlockBytes(CueingBlock(0.7f)));
}

TEST_F(GraphicalCueingModuleTest, LoadHandsOverTheRecentBlocksWithoutTouchingThem) {
    module->WritePeakData("u", 0, 0, CueingBlock(0.1f));
    module->WritePeakData("u", 1, 0, CueingBlock(0.2f));
    module->WritePeakData("u", 1, 1, CueingBlock(0.3f));
    module->WritePeakData("u", 2, 0, CueingBlock(0.4f));
    module->WritePeakData("other", 0, 0, CueingBlock(0.5f));
    // Ages the level 2 block to the day before, behind the limit of 07:00:00 on 2 March that the
    // load is given. The other rows stay at 08:00:00.
    Sql("UPDATE peakdata SET lastaccess='2026-03-01 12:00:00' WHERE level=2");
    const std::string before = Sql("SELECT * FROM peakdata ORDER BY url, level, idx");
    auto analyzer = New<TCueingRecordingAnalyzer>(Inst());
    module->LoadPeakData("u", TRef<IPeakAnalyzer>(analyzer.get()), At(7, 0, 0));
    // The bytes stand in for the blocks so that the tuples can be sorted and compared exactly.
    // Sorting leaves the order of handing over out of this test.
    std::vector<std::tuple<int32_t, int32_t, std::string>> handed;
    for (const auto& [level, index, data] : analyzer->Handed)
        handed.emplace_back(level, index, CueingBlockBytes(data));
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(handed, (std::vector<std::tuple<int32_t, int32_t, std::string>>{
                          {0, 0, CueingBlockBytes(CueingBlock(0.1f))},
                          {1, 0, CueingBlockBytes(CueingBlock(0.2f))},
                          {1, 1, CueingBlockBytes(CueingBlock(0.3f))}}));
    // The clock has not moved, so the aged row is the one that would give a refresh away: touching
    // the rows of u would lift it from 1 March 12:00:00 to 2 March 08:00:00.
    EXPECT_EQ(Sql("SELECT * FROM peakdata ORDER BY url, level, idx"), before);
}

TEST_F(GraphicalCueingModuleTest, ABrokenRowStopsTheLoadWithOneWarningAndKeepsWhatWasHanded) {
    module->WritePeakData("u", 0, 0, CueingBlock(0.1f));
    module->WritePeakData("u", 0, 1, CueingBlock(0.2f));
    module->WritePeakData("u", 1, 0, CueingBlock(0.3f));
    module->WritePeakData("u", 1, 1, CueingBlock(0.4f));
    // Four bytes that fail the zlib header check: 0x0011 is 17, no multiple of 31. The row stays
    // in the table with its time, so the load still comes across it.
    Sql("UPDATE peakdata SET data=x'00112233' WHERE level=1 AND idx=0");
    // The order the database gives them in is the one they are handed over in.
    const std::string order = Sql("SELECT level, idx FROM peakdata WHERE url='u' AND lastaccess >= '2026-03-02 07:00:00'");
    // The broken row has to come third for the counts below to mean anything: two whole blocks
    // before it and one after it. Another order stops the test here.
    ASSERT_EQ(order, "0|0\n0|1\n1|0\n1|1\n");
    auto analyzer = New<TCueingRecordingAnalyzer>(Inst());
    module->LoadPeakData("u", TRef<IPeakAnalyzer>(analyzer.get()), At(7, 0, 0));
    ASSERT_EQ(analyzer->Handed.size(), 2u);
    // The second block handed over is level 0, index 1. The whole block at level 1, index 1 comes
    // after the broken row and is not reached.
    EXPECT_EQ(std::get<1>(analyzer->Handed[1]), 1);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Error reading peak data for u: incorrect header check"});
}

TEST_F(GraphicalCueingModuleTest, DeleteRemovesTheBlocksOfOneUrl) {
    module->WritePeakData("u", 0, 0, CueingBlock(0.1f));
    module->WritePeakData("u", 3, 1, CueingBlock(0.1f));
    module->WritePeakData("v", 0, 0, CueingBlock(0.1f));
    // The row of v shares level 0 and index 0 with one of u, so a deletion that ignored the url
    // would show.
    module->DeletePeakData("u");
    EXPECT_EQ(Sql("SELECT url, level, idx FROM peakdata"), "v|0|0\n");
}

TEST_F(GraphicalCueingModuleTest, ARootThatIsAFileLogsForReadsLoadsAndWritesAndDeleteRaises) {
    const std::string file = root.File("plain");
    // With a plain file as the root, no peakdata.db can be opened beneath it.
    WriteBytes(file, "x");
    instance->SetRootFolder(file);
    auto other = New<TGraphicalCueingModule>(Inst());
    EXPECT_FALSE(other->ReadPeakData("u", 0, 0, TDateTime(), scratch));
    auto analyzer = New<TCueingRecordingAnalyzer>(Inst());
    other->LoadPeakData("u", TRef<IPeakAnalyzer>(analyzer.get()), TDateTime());
    other->WritePeakData("u", 0, 0, CueingBlock(0.1f));
    EXPECT_TRUE(analyzer->Handed.empty());
    // One line per call, in the order read, load, write. These calls turn the failure into a
    // warning and go on, while the deletion passes it to its caller as an exception.
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"Error reading peak data for u: unable to open database file",
                                                    "Error reading peak data for u: unable to open database file",
                                                    "Error writing peak data for u: unable to open database file"}));
    EXPECT_THROW(other->DeletePeakData("u"), Exception);
    EXPECT_EQ(ReadBytes(file), "x");
}

TEST_F(GraphicalCueingModuleTest, ADamagedFileIsMovedAsideOnceAndANewCacheStarts) {
    std::string noise(64 * 1024, '\0');
    // A fixed start value gives the same noise in each run. The unsigned product wraps at 32 bits,
    // which is well defined, and the top byte is taken because the low bits of such a generator
    // repeat after a short period.
    uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    // Put in place before the module's first call, so the write below is the first to meet the
    // damage.
    WriteBytes(Db(), noise);
    module->WritePeakData("u", 0, 0, CueingBlock(0.6f));
    const std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(Db() + ".bad"), std::string::npos) << warnings[0];
    // The damaged file is kept byte for byte under its new name.
    EXPECT_EQ(ReadBytes(Db() + ".bad"), noise);
    // The write that found the damage is not lost: its block is in the new file.
    ASSERT_TRUE(module->ReadPeakData("u", 0, 0, TDateTime(), scratch));
    EXPECT_EQ(CueingBlockBytes(scratch), CueingBlockBytes(CueingBlock(0.6f)));
    // A second write finds the new file in order, so the count of warnings stays at 1 and both
    // blocks are stored.
    module->WritePeakData("u", 0, 1, CueingBlock(0.6f));
    EXPECT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Sql("SELECT count(*) FROM peakdata"), "2\n");
}

TEST_F(GraphicalCueingModuleTest, AWriteWhileAnotherProcessHoldsTheFileFailsThenTheNextOneStores) {
    module->WritePeakData("u", 0, 0, CueingBlock(0.1f));
    TSQLiteToolSession tool;
    ASSERT_TRUE(tool.Start(Db()));
    // The tool waits for our probe's brief locks instead of failing on them.
    ASSERT_TRUE(tool.Send(".timeout 10000"));
    // EXCLUSIVE takes the lock at once, instead of waiting for the first statement that needs it.
    ASSERT_TRUE(tool.Send("BEGIN EXCLUSIVE;"));
    // Matches no row, since the one block stored has level 0, so the data is the same after the
    // tool has gone.
    ASSERT_TRUE(tool.Send("DELETE FROM peakdata WHERE level=99;"));
    // Held once a read of our own is refused.
    ASSERT_TRUE(WaitUntil([&] {
        // Sending a line does not mean the tool has carried it out, so the test reads again and
        // again until a warning shows that the lock is held. Reads before that moment may still
        // hit.
        module->ReadPeakData("u", 0, 0, TDateTime(), scratch);
        return !Warnings().empty();
    }, 10000));
    const size_t before = Warnings().size();
    module->WritePeakData("u", 0, 1, CueingBlock(0.2f));
    const std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), before + 1);
    // The write gives up with a warning instead of an exception, and the block is not stored.
    EXPECT_EQ(warnings.back(), "Error writing peak data for u: database is locked");
    // The lock goes with the tool's process, so the same write can succeed afterwards.
    EXPECT_EQ(tool.Finish(), 0);
    module->WritePeakData("u", 0, 1, CueingBlock(0.2f));
    EXPECT_EQ(Warnings().size(), before + 1);
    EXPECT_EQ(Sql("SELECT level, idx FROM peakdata ORDER BY idx"), "0|0\n0|1\n");
}

TEST_F(GraphicalCueingModuleTest, OnlyAWritePurgesAndAtMostOnceAnHour) {
    module->ReadPeakData("x", 0, 0, TDateTime(), scratch); // makes the table
    // Rows with a time of the test's choosing. Their one-byte blob is no peak data, which does not
    // matter because the test never reads these urls through the module.
    auto plant = [&](const std::string& url, const std::string& lastaccess) {
        Sql("INSERT INTO peakdata VALUES ('" + url + "', 0, 0, '" + lastaccess + "', x'00')");
    };
    plant("old", "2026-02-16 07:59:59");  // 14 days and a second ago
    plant("kept", "2026-02-16 09:00:00"); // 13 days 23 hours ago
    module->ReadPeakData("y", 0, 0, TDateTime(), scratch);
    EXPECT_EQ(Sql("SELECT count(*) FROM peakdata WHERE url='old'"), "1\n") << "a read purges nothing";
    module->WritePeakData("u", 0, 0, CueingBlock(0.1f));
    // At 08:00:00 on 2 March the limit is 16 February 08:00:00: the row of 07:59:59 goes, the one
    // of 09:00:00 stays, and so does the block just written.
    EXPECT_EQ(Sql("SELECT url FROM peakdata ORDER BY url"), "kept\nu\n");
    // At 08:59 the limit would be 16 February 08:59:00, so the row planted next, at 08:30:00, is
    // old enough to go. Its survival shows that the write did not purge again within the hour.
    clock.Advance(59 * 60 * 1000);
    plant("second", "2026-02-16 08:30:00");
    module->WritePeakData("u", 0, 1, CueingBlock(0.1f));
    EXPECT_EQ(Sql("SELECT count(*) FROM peakdata WHERE url='second'"), "1\n") << "59 minutes after the purge";
    // Now 09:01, so the limit is 16 February 09:01:00 and has also passed the row "kept" at
    // 09:00:00.
    clock.Advance(2 * 60 * 1000);
    module->WritePeakData("u", 0, 2, CueingBlock(0.1f));
    EXPECT_EQ(Sql("SELECT count(*) FROM peakdata WHERE url IN ('second', 'kept')"), "0\n")
        << "61 minutes after the purge both are older than 14 days";
    EXPECT_TRUE(Warnings().empty());
}

TEST(GraphicalCueingTimeTextTest, StoredTimesDropOrRoundUpTheFraction) {
    struct TCase {
        TDateTime time;
        // False cuts the fraction off; true goes on to the next full second, but only if there is
        // a fraction.
        bool roundUp;
        const char* text;
    };
    const TDateTime base = EncodeDateTime({2026, 3, 2, 8, 0, 0, 0});
    const TDateTime ms400 = EncodeDateTime({2026, 3, 2, 8, 0, 0, 400});
    // One millisecond before the new year, so rounding up has to carry through seconds, minutes,
    // hours, day and month into 2027.
    const TDateTime lastMs = EncodeDateTime({2026, 12, 31, 23, 59, 59, 999});
    for (const TCase& c : {TCase{base, false, "2026-03-02 08:00:00"}, TCase{base, true, "2026-03-02 08:00:00"},
                           TCase{ms400, false, "2026-03-02 08:00:00"}, TCase{ms400, true, "2026-03-02 08:00:01"},
                           TCase{lastMs, false, "2026-12-31 23:59:59"}, TCase{lastMs, true, "2027-01-01 00:00:00"},
                           TCase{TDateTime(), true, "1899-12-30 00:00:00"}})
        EXPECT_EQ(TPeakCache::TimeText(c.time, c.roundUp), c.text);
}

// Needs neither a root folder nor outside tools, as its test leaves the peak cache alone.
class GraphicalCueingModuleSetupTest : public TInstanceFixture {
protected:
    void RegisterCreators(TFactory&) override {}
};

TEST_F(GraphicalCueingModuleSetupTest, DescriptionCommandsSettingsAndTheMixEditorChannel) {
    auto config = New<TAudioDeviceConfig>(Inst());
    // Set before Initialize is called below, which is expected to add the mix editor's channel to
    // this configuration.
    instance->SetDeviceConfig(TRef<IAudioDeviceConfig>(config.get()));
    auto module = New<TGraphicalCueingModule>(Inst());
    EXPECT_EQ(module->GetDescription(), "Graphical Cueing");
    EXPECT_EQ(module->GetID(), "GraphicalCueing");
    TRef<IStrings> commands = module->GetCommandList();
    const std::vector<std::string> expected = {
        "CUEEDITOR ZOOM IN",  "CUEEDITOR ZOOM OUT", "CUEEDITOR ZOOM OUT FULL", "MIXEDITOR ZOOM IN",
        "MIXEDITOR ZOOM OUT", "MIXEDITOR ZOOM OUT FULL", "MIXEDITOR PLAY",     "MIXEDITOR PAUSE",
        "MIXEDITOR PREVIOUS", "MIXEDITOR NEXT",     "MIXEDITOR REDO",          "MIXEDITOR UNDO",
        "MIXEDITOR CLOSE",    "MIXEDITOR CANCEL"};
    // The last 14 commands are compared, so others may come before them but not after. The check
    // also keeps the loop's first index from going negative.
    ASSERT_GE(commands->GetCount(), 14);
    std::vector<std::string> tail;
    for (int32_t i = commands->GetCount() - 14; i < commands->GetCount(); ++i)
        tail.push_back(commands->GetItem(i));
    EXPECT_EQ(tail, expected);

    EXPECT_EQ(module->GetMinCacheDuration(), 120.0);
    module->SetMinCacheDuration(60.0);
    EXPECT_EQ(module->GetMinCacheDuration(), 60.0);

    module->Initialize();
    bool found = false;
    // Looks the channel up by its id, so other nodes and their order make no difference.
    for (int32_t i = 0; i < config->GetNodeCount(); ++i) {
        TAudioDeviceType type;
        std::string id, defaultID, path;
        TGUID filter;
        config->GetNode(i, type, id, defaultID, path, filter);
        if (id != "MixEditor")
            continue;
        found = true;
        EXPECT_EQ(type, adtPlayback);
        EXPECT_EQ(defaultID, "PFL");
        EXPECT_EQ(path, "PFL\\Mix Editor");
        EXPECT_EQ(filter, IPlaybackDevice::IID);
    }
    EXPECT_TRUE(found);
    // The module is released first and then the instance's reference to the configuration, both
    // before the fixture is taken down.
    module = nullptr;
    instance->SetDeviceConfig(nullptr);
}

} // namespace
} // namespace kestrova::test
