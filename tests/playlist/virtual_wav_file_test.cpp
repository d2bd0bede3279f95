// Virtual WAV files: the RF64 header byte for byte, reading across header and data, seeking,
// and what real decoders (ffprobe, soxi) make of the bytes.
#include "core/memory_stream.h"
#include "playable_items_fixture.h"
#include "playlist/virtual_wav_file.h"
#include "support/test_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kestrova::test {
namespace {

// Checks streams that present an 84-byte RF64 header followed by PCM data as one WAV file.
// LittleEndian and Tag take the header apart at fixed offsets, and ReadAll drains a stream through
// its own Seek and Read. The last test writes the drained bytes to the temporary folder and has
// external tools, run through Output, read them. Silence and FloatFile supply the two streams used
// for both the header and the decoder checks.
uint64_t LittleEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// The tags have no terminating zero, so the length of four is given explicitly.
std::string Tag(const uint8_t* bytes) {
    return std::string(reinterpret_cast<const char*>(bytes), 4);
}

// Every byte of the stream, read from the start in pieces of 1000.
std::vector<uint8_t> ReadAll(IStream& stream) {
    // Rewinds first, so the result doesn't depend on earlier reads; the stream is left at its end.
    stream.Seek(0, TSeekOrigin::soBeginning);
    std::vector<uint8_t> bytes;
    uint8_t buffer[1000];
    // A count of zero ends the loop. For longer streams the first piece already spans the header
    // and the start of the data.
    while (int32_t count = stream.Read(buffer, sizeof buffer))
        bytes.insert(bytes.end(), buffer, buffer + count);
    return bytes;
}

// The first line a command prints.
std::string Output(const std::string& command) {
    std::string text;
    // A command that can't be started gives an empty text, the same as one that prints nothing.
    // The exit status isn't looked at.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        if (fgets(line, sizeof line, pipe))
            text = line;
        pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

class VirtualWAVFileTest : public TPlayableItemsFixture {
protected:
    TRef<TSilenceStream> Silence(TTimeValue duration) {
        return New<TSilenceStream>(Inst(), duration);
    }
    // A float stereo file at 48000 Hz over 8 bytes of data.
    TRef<TVirtualWAVFile> FloatFile() {
        // Two samples in two channels make a single frame of 8 bytes.
        auto pcm = MakeRef<TMemoryStream>();
        const float samples[2] = {0.5f, -0.5f};
        pcm->Write(samples, sizeof samples);
        return New<TVirtualWAVFile>(Inst(), 48000, 2, vsfFloat32, TRef<IStream>(pcm.get()));
    }
    TTempFolder folder;
};

TEST_F(VirtualWAVFileTest, SilenceHeaderDescribesSixteenBitStereo) {
    auto stream = Silence(1.5);
    const uint8_t* h = stream->Header().data();
    // 1.5 s * 44100 frames * 4 bytes = 264600 bytes of data, plus 84 bytes of header.
    EXPECT_EQ(stream->GetSize(), 264684);
    EXPECT_EQ(Tag(h), "RF64");
    // In RF64 this value in a 32-bit size field means that the real size is found in the ds64
    // chunk; the data chunk below does the same.
    EXPECT_EQ(LittleEndian(h + 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Tag(h + 8), "WAVE");
    EXPECT_EQ(Tag(h + 12), "ds64");
    EXPECT_EQ(LittleEndian(h + 16, 4), 32u);
    // The RIFF size leaves out the first 8 bytes of the file: 84 - 8 = 76 bytes of header, plus
    // the data.
    EXPECT_EQ(LittleEndian(h + 20, 8), 264600u + 76);
    EXPECT_EQ(LittleEndian(h + 28, 8), 264600u);
    EXPECT_EQ(LittleEndian(h + 36, 8), 0u);
    EXPECT_EQ(LittleEndian(h + 44, 8), 0u);
    EXPECT_EQ(Tag(h + 52), "fmt ");
    EXPECT_EQ(LittleEndian(h + 56, 4), 16u);
    EXPECT_EQ(LittleEndian(h + 60, 2), 1u);
    EXPECT_EQ(LittleEndian(h + 62, 2), 2u);
    EXPECT_EQ(LittleEndian(h + 64, 4), 44100u);
    // Bytes per second: 44100 frames of 4 bytes, two channels of 16 bits each.
    EXPECT_EQ(LittleEndian(h + 68, 4), 176400u);
    EXPECT_EQ(LittleEndian(h + 72, 2), 4u);
    EXPECT_EQ(LittleEndian(h + 74, 2), 16u);
    EXPECT_EQ(Tag(h + 76), "data");
    EXPECT_EQ(LittleEndian(h + 80, 4), 0xFFFFFFFFu);
}

TEST_F(VirtualWAVFileTest, FloatHeaderAndAnUnknownFormat) {
    auto file = FloatFile();
    const uint8_t* h = file->Header().data();
    EXPECT_EQ(LittleEndian(h + 28, 8), 8u);
    // Format tag 3 is IEEE float, where the 16-bit stream has 1 for integer PCM.
    EXPECT_EQ(LittleEndian(h + 60, 2), 3u);
    EXPECT_EQ(LittleEndian(h + 64, 4), 48000u);
    EXPECT_EQ(LittleEndian(h + 68, 4), 384000u);
    EXPECT_EQ(LittleEndian(h + 72, 2), 8u);
    EXPECT_EQ(LittleEndian(h + 74, 2), 32u);

    // An unknown sample format still gives a header, but the 16 bytes of the format chunk's body,
    // offsets 60 to 75, stay zero.
    auto unknown = New<TVirtualWAVFile>(Inst(), 48000, 2, 7, TRef<IStream>(MakeRef<TMemoryStream>().get()));
    const uint8_t* u = unknown->Header().data();
    for (int offset = 60; offset < 76; ++offset)
        EXPECT_EQ(u[offset], 0) << "format byte " << offset;
}

// The data of a silence stream is a whole number of 4-byte frames, whatever the duration.
TEST_F(VirtualWAVFileTest, SilenceLengthIsWholeFrames) {
    // 0.0001 s is 4.41 frames and is cut to 4, or 16 bytes; a negative duration counts as none.
    // The last case must give 3 frames even if rounding puts the product just below 3.
    struct TCase {
        TTimeValue duration;
        int64_t dataBytes;
    } cases[] = {{1.5, 264600}, {0.0001, 16}, {0, 0}, {-1, 0}, {1.0 / 44100 * 3, 12}};
    for (const TCase& c : cases) {
        auto stream = Silence(c.duration);
        EXPECT_EQ(stream->GetSize(), 84 + c.dataBytes) << c.duration;
        EXPECT_EQ(ReadAll(*stream).size(), static_cast<size_t>(84 + c.dataBytes)) << c.duration;
    }
}

TEST_F(VirtualWAVFileTest, ReadsAcrossHeaderAndDataAndSeeks) {
    auto pcm = MakeRef<TMemoryStream>();
    std::vector<uint8_t> data(200);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i + 1); // a staircase shows every offset
    pcm->Write(data.data(), static_cast<int32_t>(data.size()));
    // Writing leaves the memory stream at its end, so the checks below also show that the file
    // positions its data stream by itself.
    auto file = New<TVirtualWAVFile>(Inst(), 44100, 2, vsfInt16, TRef<IStream>(pcm.get()));

    // Four bytes before the end of the header, so one read has to join 4 header bytes with the
    // first 96 data bytes, and the position moves to 180.
    EXPECT_EQ(file->Seek(80, TSeekOrigin::soBeginning), 80);
    uint8_t buffer[100];
    ASSERT_EQ(file->Read(buffer, 100), 100);
    EXPECT_EQ(0, std::memcmp(buffer, file->Header().data() + 80, 4));
    EXPECT_EQ(0, std::memcmp(buffer + 4, data.data(), 96));
    EXPECT_EQ(file->Seek(0, TSeekOrigin::soCurrent), 180);

    // 84 + 200 = 284. Reading there gives 0 bytes, and seeks beyond either end stop at 0 or 284.
    EXPECT_EQ(file->Seek(0, TSeekOrigin::soEnd), 284);
    EXPECT_EQ(file->Read(buffer, 100), 0);
    EXPECT_EQ(file->Seek(-500, TSeekOrigin::soCurrent), 0);
    EXPECT_EQ(file->Seek(10, TSeekOrigin::soEnd), 284);
    EXPECT_EQ(file->Seek(-4, TSeekOrigin::soEnd), 280);
    // Only 4 bytes are left, so the read is short and returns the last data bytes, 196 to 199.
    ASSERT_EQ(file->Read(buffer, 100), 4);
    EXPECT_EQ(0, std::memcmp(buffer, data.data() + 196, 4));
}

TEST_F(VirtualWAVFileTest, DecodersReadTheBytes) {
    if (Output("command -v ffprobe").empty() || Output("command -v soxi").empty()) {
        // A missing tool skips the test on a developer's machine but fails it where CI is "true",
        // so the check can't drop out there unnoticed.
        if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
            FAIL() << "ffprobe (ffmpeg) and soxi (sox) are needed";
        GTEST_SKIP() << "ffprobe (ffmpeg) or soxi (sox) is not installed";
    }
    const std::string silencePath = folder.File("silence.wav");
    // The bytes go into the string by range and not as a C string, since they contain zeros.
    WriteBytes(silencePath, [&] {
        auto bytes = ReadAll(*Silence(1.5));
        return std::string(bytes.begin(), bytes.end());
    }());
    // "-v error" keeps the tool's banner away and the csv options print bare values, so the first
    // line is the whole answer.
    EXPECT_EQ(Output("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration "
                     "-of csv=p=0 '" + silencePath + "'"),
              "pcm_s16le,44100,2,1.500000");
    EXPECT_EQ(Output("soxi -D '" + silencePath + "'"), "1.500000");

    const std::string floatPath = folder.File("float.wav");
    WriteBytes(floatPath, [&] {
        auto bytes = ReadAll(*FloatFile());
        return std::string(bytes.begin(), bytes.end());
    }());
    // Leaves out the duration, as the file holds just one frame.
    EXPECT_EQ(Output("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels "
                     "-of csv=p=0 '" + floatPath + "'"),
              "pcm_f32le,48000,2");
}

} // namespace
} // namespace kestrova::test
