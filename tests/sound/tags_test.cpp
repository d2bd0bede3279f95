// Raw tags: read as the file has them, by path and through an IStream.
#include "sound/bass_file_procs.h"
#include "sound/raw_tags.h"
#include "sound/sound.h"
#include "sound/stream_kind.h"
#include "sound_test_support.h"

#include <filesystem>

namespace kestrova::test {
namespace {

using namespace sound;
using TLines = std::vector<std::string>;

struct TTagRow {
    const char* name;
    const char* source;                       // fixture the tagged copy is made from
    std::vector<std::vector<std::string>> tagger; // programs run on the copy ("%f": its path)
    uint32_t type;
    // Compared as a whole, so order and repeated keys matter, not just which lines are there.
    TLines expected;
};
// GoogleTest finds this by argument type and prints the row's name in failures instead of its raw
// bytes.
void PrintTo(const TTagRow& row, std::ostream* os) { *os << row.name; }

// FFmpeg names itself with its version in the files it writes.
TLines WithoutEncoder(TLines lines) {
    // rfind with position 0 matches only at the start of a line. Without this the expected lines
    // would depend on the installed FFmpeg.
    std::erase_if(lines, [](const std::string& l) { return l.rfind("Encoder=", 0) == 0 || l.rfind("ISFT=", 0) == 0; });
    return lines;
}

// Each row tags a copy of a fixture with outside tools, then reads the lines twice: from a channel
// opened by path and from one opened through stream callbacks.
class TagTable : public ::testing::TestWithParam<TTagRow> {};

TEST_P(TagTable, ChannelGetTagsGivesTheFileLinesUnchangedByPathAndStream) {
    KESTROVA_REQUIRE_FIXTURES();
    KESTROVA_REQUIRE_TOOLS("vorbiscomment");
    const TTagRow& row = GetParam();
    TTempFolder folder;
    // The copy keeps the fixture's extension, from which ffmpeg picks the output container.
    const std::string ext = std::filesystem::path(row.source).extension().string();
    const std::string copy = folder.File(std::string("tagged") + ext);
    const std::string source = AudioFixtures().File(row.source);
    for (const auto& step : row.tagger) {
        // "%in" reads the fixture and writes the copy; a step with "%f" alone edits the copy.
        std::vector<std::string> argv;
        bool readsSource = false;
        for (const std::string& a : step) {
            readsSource = readsSource || a == "%in";
            // Only an argument that is exactly "%in" or "%f" is replaced; one that merely contains
            // it goes to the tool unchanged.
            argv.push_back(a == "%in" ? source : a == "%f" ? copy : a);
        }
        // Tools that edit in place get a copy, so the fixture stays as it is. The copy overwrites
        // what an earlier step left, so edits that belong together must be in one step.
        if (!readsSource) std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(RunTool(argv), 0) << step[0];
    }
    const HSTREAM byPath = StreamCreateFile(copy, STREAM_DECODE);
    ASSERT_NE(byPath, 0u);
    TLines lines;
    ASSERT_TRUE(ChannelGetTags(byPath, row.type, lines)) << ErrorGetCode();
    EXPECT_EQ(WithoutEncoder(lines), row.expected);
    // Tags read between decodes do not disturb the decoder that shares the stream.
    TRef<TTestFileStream> stream(new TTestFileStream(copy));
    const HSTREAM byStream = StreamCreateFileUser(STREAMFILE_NOBUFFER, STREAM_DECODE, &BassStreamFileProcs(), stream.get());
    std::vector<uint8_t> head(40000);
    // Starts decoding before the tags are asked for, so the decoder is in the middle of the file
    // when they are read.
    ASSERT_EQ(ChannelGetData(byStream, head.data(), 40000), 40000);
    TLines fromStream;
    ASSERT_TRUE(ChannelGetTags(byStream, row.type, fromStream));
    EXPECT_EQ(WithoutEncoder(fromStream), row.expected);
    // Continues from byte 40000. Joined to the head, it must equal the undivided decode by path; a
    // tag read that moved the decoder's place in the stream would show up here.
    std::vector<uint8_t> rest = DecodeAll(byStream);
    head.insert(head.end(), rest.begin(), rest.end());
    // Compared inside EXPECT_TRUE so that a mismatch does not print the decoded bytes.
    EXPECT_TRUE(head == DecodeAll(byPath));
    // The metadata block of network streams does not exist for files.
    EXPECT_FALSE(ChannelGetTags(byPath, TAG_META, lines));
    EXPECT_EQ(ErrorGetCode(), ERROR_NOTAVAIL);
    StreamFree(byPath);
    StreamFree(byStream);
}

// The rows pin down that nothing is normalised: two ARTIST lines stay two, a lowercase key stays
// lowercase and non-ASCII text is kept. Order is the file's and not the command line's: the m4a
// row sets title, artist, track and expects track, artist, title. In the wav row the title comes
// back as INAM and the artist as IART. The last argument names each case after its row, so row
// names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Tagged, TagTable,
    ::testing::Values(
        TTagRow{"flac",
                "a.flac",
                {{"metaflac", "--remove-all-tags", "--set-tag=TITLE=A title", "--set-tag=ARTIST=One",
                  "--set-tag=ARTIST=Two", "--set-tag=TRACKNUMBER=3", "--set-tag=DESCRIPTION=Said so",
                  "--set-tag=MOOD=calm", "--set-tag=lowercase=kept", "%f"}},
                TAG_OGG,
                {"TITLE=A title", "ARTIST=One", "ARTIST=Two", "TRACKNUMBER=3", "DESCRIPTION=Said so", "MOOD=calm",
                 "lowercase=kept"}},
        TTagRow{"ogg",
                "a.ogg",
                {{"vorbiscomment", "-w", "-t", "TITLE=Über", "-t", "ARTIST=One", "-t", "ARTIST=Two", "%f"}},
                TAG_OGG,
                {"TITLE=Über", "ARTIST=One", "ARTIST=Two"}},
        TTagRow{"m4a",
                "a.m4a",
                {{"ffmpeg", "-v", "error", "-y", "-i", "%in", "-c", "copy", "-metadata", "title=Song", "-metadata",
                  "artist=Band", "-metadata", "track=4/9", "%f"}},
                TAG_MP4,
                {"Track=4/9", "Artist=Band", "Title=Song"}},
        TTagRow{"wav",
                "src.wav",
                {{"ffmpeg", "-v", "error", "-y", "-i", "%in", "-c", "copy", "-metadata", "title=Name", "-metadata",
                  "artist=Someone", "%f"}},
                TAG_RIFF_INFO,
                {"IART=Someone", "INAM=Name"}}),
    [](const auto& param) { return std::string(param.param.name); });

// Asks ReadRawTags directly, without a channel, for a kind of tag block the file does not have. It
// must answer false and leave the list empty.
TEST(RawTags, AFileWithoutTheBlockHasNone) {
    KESTROVA_REQUIRE_FIXTURES();
    TLines lines;
    EXPECT_FALSE(ReadRawTags(AudioFixtures().File("cbr.mp3"), CTYPE_STREAM_MP3, TAG_OGG, lines));
    EXPECT_FALSE(ReadRawTags(AudioFixtures().File("a.flac"), CTYPE_STREAM_FLAC, TAG_MP4, lines));
    EXPECT_TRUE(lines.empty());
}

} // namespace
} // namespace kestrova::test
