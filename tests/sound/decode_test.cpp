// Decoding files by path and through an IStream: formats, lengths, positions, seeks and the end.
#include "sound/bass_file_procs.h"
#include "sound/sound.h"
#include "sound/stream_kind.h"
#include "sound_test_support.h"

#include <cmath>
#include <cstring>

namespace kestrova::test {
namespace {

using namespace sound;

// GoogleTest takes only letters, digits and underscores in the names of parameterised tests, so
// a.ogg becomes a_ogg. The cast matters because isalnum is undefined for negative char values.
std::string TestName(std::string file) {
    for (char& c : file)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return file;
}

// Exact rows must have the known frame count of the source. The others are compared with the count
// FFmpeg gives for the same file.
enum class TLength { Exact, AsFfmpeg };

struct TFormatRow {
    const char* file;
    uint32_t rate;
    uint32_t channels;
    uint32_t ctype; // 0: any of our own
    TLength length;
};

// GoogleTest finds this by argument lookup and prints the file name in failures instead of the raw
// bytes of the row.
void PrintTo(const TFormatRow& row, std::ostream* os) { *os << row.file; }

class FormatTable : public ::testing::TestWithParam<TFormatRow> {};

TEST_P(FormatTable, OpensByPathAndStreamAlikeWithTheExpectedInfoAndLength) {
    KESTROVA_REQUIRE_FIXTURES();
    const TFormatRow& row = GetParam();
    const std::string path = AudioFixtures().File(row.file);
    const int64_t expectedFrames =
        row.length == TLength::Exact ? (row.rate == 48000 ? 72000 : kSourceFrames) : FfmpegFrameCount(path);

    // Kept for the whole test, since byStream reads through this object until it is freed.
    TRef<TTestFileStream> stream(new TTestFileStream(path));
    const HSTREAM byPath = StreamCreateFile(path, STREAM_DECODE);
    ASSERT_NE(byPath, 0u) << ErrorGetCode();
    const HSTREAM byStream = StreamCreateFileUser(STREAMFILE_NOBUFFER, STREAM_DECODE, &BassStreamFileProcs(), stream.get());
    ASSERT_NE(byStream, 0u) << ErrorGetCode();

    for (HSTREAM h : {byPath, byStream}) {
        TChannelInfo info;
        ASSERT_TRUE(ChannelGetInfo(h, info));
        EXPECT_EQ(info.freq, row.rate);
        EXPECT_EQ(info.chans, row.channels);
        // Rows with 0 leave the type open, so a zero here skips the check and does not demand a
        // type of 0.
        if (row.ctype) {
            EXPECT_EQ(info.ctype, row.ctype);
        }
        // Two bytes a sample, as no float flag was given: the mono file has 72000 * 1 * 2 = 144000
        // bytes.
        EXPECT_EQ(ChannelGetLength(h, POS_BYTE), static_cast<QWORD>(expectedFrames) * row.channels * 2);
    }
    const std::vector<uint8_t> fromPath = DecodeAll(byPath);
    const std::vector<uint8_t> fromStream = DecodeAll(byStream);
    EXPECT_EQ(fromPath.size(), static_cast<size_t>(expectedFrames) * row.channels * 2);
    // Compared inside EXPECT_TRUE so that a difference does not make GoogleTest print two whole
    // decodes.
    EXPECT_TRUE(fromPath == fromStream) << "the IStream decode differs from the path decode";
    StreamFree(byPath);
    StreamFree(byStream);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FormatTable,
    ::testing::Values(TFormatRow{"src.wav", 44100, 2, CTYPE_STREAM_WAV_PCM, TLength::Exact},
                      TFormatRow{"float.wav", 44100, 2, CTYPE_STREAM_WAV_FLOAT, TLength::Exact},
                      TFormatRow{"a.aiff", 44100, 2, 0, TLength::Exact},
                      TFormatRow{"a.flac", 44100, 2, CTYPE_STREAM_FLAC, TLength::Exact},
                      TFormatRow{"a.ogg", 44100, 2, CTYPE_STREAM_OGG, TLength::Exact},
                      TFormatRow{"cbr.mp3", 44100, 2, 0, TLength::Exact},
                      TFormatRow{"vbr.mp3", 44100, 2, 0, TLength::Exact},
                      TFormatRow{"notag.mp3", 44100, 2, 0, TLength::AsFfmpeg},
                      TFormatRow{"a.m4a", 44100, 2, CTYPE_STREAM_MP4, TLength::Exact},
                      TFormatRow{"a.mp2", 44100, 2, 0, TLength::AsFfmpeg},
                      TFormatRow{"mono48.wav", 48000, 1, CTYPE_STREAM_WAV_PCM, TLength::Exact}),
    [](const auto& param) { return TestName(param.param.file); });

TEST(Decode, ARenamedTextFileFailsWithTheFormatError) {
    KESTROVA_REQUIRE_FIXTURES();
    // The name ends in .mp3 but the content is text. The content must decide, both by path and
    // through a stream, where no name is passed at all.
    EXPECT_EQ(StreamCreateFile(AudioFixtures().File("text.mp3"), STREAM_DECODE), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_FILEFORM);
    TRef<TTestFileStream> stream(new TTestFileStream(AudioFixtures().File("text.mp3")));
    EXPECT_EQ(StreamCreateFileUser(STREAMFILE_NOBUFFER, STREAM_DECODE, &BassStreamFileProcs(), stream.get()), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_FILEFORM);
}

TEST(Decode, FloatSamplesMatchTheSixteenBitOnesAndTwiceTheBytes) {
    KESTROVA_REQUIRE_FIXTURES();
    const std::string path = AudioFixtures().File("src.wav");
    const HSTREAM s16 = StreamCreateFile(path, STREAM_DECODE);
    const HSTREAM f32 = StreamCreateFile(path, STREAM_DECODE | SAMPLE_FLOAT);
    EXPECT_EQ(ChannelGetLength(f32, POS_BYTE), 2 * ChannelGetLength(s16, POS_BYTE));
    const std::vector<uint8_t> a = DecodeAll(s16), b = DecodeAll(f32);
    ASSERT_EQ(b.size(), 2 * a.size());
    for (size_t i = 0; i < a.size() / 2; ++i) {
        int16_t x;
        float y;
        // The decodes are byte vectors; memcpy reads the values without breaking alignment or
        // aliasing rules.
        std::memcpy(&x, &a[i * 2], 2);
        std::memcpy(&y, &b[i * 4], 4);
        // Exact equality is right here: any 16-bit integer divided by 32768 can be held by a float
        // without rounding.
        ASSERT_EQ(static_cast<float>(x) / 32768.0f, y) << "sample " << i;
    }
    StreamFree(s16);
    StreamFree(f32);
}

TEST(Decode, SecondsAndBytesRoundDownToWholeFrames) {
    KESTROVA_REQUIRE_FIXTURES();
    for (uint32_t flags : {0u, SAMPLE_FLOAT}) {
        const HSTREAM h = StreamCreateFile(AudioFixtures().File("src.wav"), STREAM_DECODE | flags);
        const QWORD frameBytes = flags ? 8 : 4;
        for (double t : {0.0, 0.1, 0.5, 1.234, 1.23456789, 1.5}) {
            const QWORD bytes = ChannelSeconds2Bytes(h, t);
            EXPECT_EQ(bytes % frameBytes, 0u);
            // For 1.234 s the product is 54419.4, which gives frame 54419. The small addend keeps
            // a product that should be whole, such as 0.1 * 44100, from dropping a frame when the
            // multiplication lands just below it.
            const double expected = std::floor(t * 44100 + 1e-7) / 44100;
            EXPECT_DOUBLE_EQ(ChannelBytes2Seconds(h, bytes), expected) << t;
        }
        StreamFree(h);
    }
}

TEST(Decode, DataNeverSplitsAFrameAndEndsWithEndedThenStopped) {
    KESTROVA_REQUIRE_FIXTURES();
    const HSTREAM h = StreamCreateFile(AudioFixtures().File("src.wav"), STREAM_DECODE);
    std::vector<uint8_t> buffer(8192);
    // 4099 bytes hold 1024 whole frames of 4 bytes. The 3 left over stay untouched.
    EXPECT_EQ(ChannelGetData(h, buffer.data(), 4099), 4096);
    // Less than one frame gives 0, which is neither an error nor the end: the channel still counts
    // as playing.
    EXPECT_EQ(ChannelGetData(h, buffer.data(), 3), 0);
    EXPECT_EQ(ChannelIsActive(h), ACTIVE_PLAYING);
    // Starts with what the first read took, so that the sum can be compared with the whole file.
    int64_t total = 4096;
    int32_t n;
    while ((n = ChannelGetData(h, buffer.data(), 8192)) > 0) total += n;
    EXPECT_EQ(n, -1);
    EXPECT_EQ(ErrorGetCode(), ERROR_ENDED);
    EXPECT_EQ(total, kSourceFrames * 4);
    EXPECT_EQ(ChannelIsActive(h), ACTIVE_STOPPED);
    // Reaching the end does not rewind: the position stays at the full length.
    EXPECT_EQ(ChannelGetPosition(h, POS_BYTE), static_cast<QWORD>(kSourceFrames * 4));
    StreamFree(h);
}

TEST(Decode, AvailableReportsWhatTheReadAheadBuffered) {
    KESTROVA_REQUIRE_FIXTURES();
    const HSTREAM h = StreamCreateFile(AudioFixtures().File("src.wav"), STREAM_DECODE);
    // The read-ahead fills one second of the file (176400 bytes at 16 bits).
    int32_t available = 0;
    // Asks with a null buffer, which consumes nothing, for at most 500 rounds of 10 ms.
    for (int i = 0; i < 500 && (available = ChannelGetData(h, nullptr, DATA_AVAILABLE)) < 176400; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(available, 176400);
    std::vector<uint8_t> buffer(1000);
    ASSERT_EQ(ChannelGetData(h, buffer.data(), 1000), 1000);
    const int32_t after = ChannelGetData(h, nullptr, DATA_AVAILABLE);
    // 176400 less the 1000 bytes just read is 175400. The full amount is as good, because the
    // refill runs at the same time.
    EXPECT_TRUE(after == 175400 || after == 176400) << after; // the worker may have topped it up
    StreamFree(h);
}

// Seeks land exactly on the frames of a decode from the start.
struct TSeekRow {
    const char* file;
    uint32_t flags;
};
void PrintTo(const TSeekRow& row, std::ostream* os) { *os << row.file << (row.flags & STREAM_PRESCAN ? " prescan" : ""); }

class SeekTable : public ::testing::TestWithParam<TSeekRow> {};

TEST_P(SeekTable, TheNextFramesEqualTheReferenceDecodeAtThosePositions) {
    KESTROVA_REQUIRE_FIXTURES();
    const std::string path = AudioFixtures().File(GetParam().file);
    const uint32_t flags = STREAM_DECODE | SAMPLE_FLOAT | GetParam().flags;
    // The reference leaves out the row's flags, so the prescan rows also prove that prescanning
    // does not shift the samples.
    const HSTREAM reference = StreamCreateFile(path, STREAM_DECODE | SAMPLE_FLOAT);
    const std::vector<uint8_t> all = DecodeAll(reference);
    StreamFree(reference);

    const HSTREAM h = StreamCreateFile(path, flags);
    ASSERT_NE(h, 0u);
    constexpr uint32_t kFrames = 4096, kFrameBytes = 8;
    std::vector<uint8_t> block(kFrames * kFrameBytes);
    // Forward twice, back to the start and forward again, so that each seek begins from a decoder
    // that has already been moved or read.
    for (double t : {0.5, 1.234, 0.0, 0.25}) {
        const QWORD at = ChannelSeconds2Bytes(h, t);
        ASSERT_TRUE(ChannelSetPosition(h, at, POS_BYTE)) << t;
        EXPECT_EQ(ChannelGetPosition(h, POS_BYTE), at);
        const int32_t n = ChannelGetData(h, block.data(), static_cast<uint32_t>(block.size()));
        // Near the end fewer than 4096 frames may remain, and the read must then return just that
        // rest.
        const size_t expected = std::min<size_t>(block.size(), all.size() - at);
        ASSERT_EQ(static_cast<size_t>(n), expected) << t;
        EXPECT_TRUE(std::memcmp(block.data(), all.data() + at, expected) == 0) << "at " << t << " s";
    }
    // One frame past the end is the nearest position that must be refused.
    EXPECT_FALSE(ChannelSetPosition(h, all.size() + kFrameBytes, POS_BYTE));
    EXPECT_EQ(ErrorGetCode(), ERROR_POSITION);
    StreamFree(h);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SeekTable,
                         ::testing::Values(TSeekRow{"src.wav", 0}, TSeekRow{"a.aiff", 0}, TSeekRow{"a.flac", 0},
                                           TSeekRow{"a.ogg", 0}, TSeekRow{"a.m4a", 0},
                                           TSeekRow{"cbr.mp3", STREAM_PRESCAN}, TSeekRow{"vbr.mp3", STREAM_PRESCAN},
                                           TSeekRow{"vbr_notoc.mp3", STREAM_PRESCAN},
                                           // Without the prescan FFmpeg reads forward from its last
                                           // indexed packet: slower the first time, just as exact.
                                           TSeekRow{"cbr.mp3", 0}, TSeekRow{"vbr_notoc.mp3", 0}),
                         [](const auto& param) {
                             // The suffix keeps names unique: cbr.mp3 and vbr_notoc.mp3 appear
                             // both with and without the prescan, and GoogleTest rejects duplicate
                             // names.
                             return TestName(param.param.file) + (param.param.flags & STREAM_PRESCAN ? "_prescan" : "");
                         });

} // namespace
} // namespace kestrova::test
