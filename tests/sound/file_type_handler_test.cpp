// The generic file-type handler over the decoder: Vorbis comments of FLAC and Ogg Vorbis files,
// MP4 items, RIFF INFO, broadcast-extension and display chunks of WAV files, ReplayGain and the
// duration, on files made by ffmpeg, metaflac, oggenc and mutagen.

#include "playlist/file_types/bass_file_type_handler.h"
#include "sound/sound_file_probe.h"
#include "support/file_item_fixture.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace kestrova::test {
namespace {

class TGenericHandlerTest : public TFileItemFixture {
protected:
    void SetUp() override {
        TFileItemFixture::SetUp();
        RegisterSoundLibrary();
    }
    // Each tag goes in with its own --set-tag, which adds and does not replace, so two ARTIST
    // entries both stay. An existing file of that name is overwritten, tags included, so loops can
    // reuse one name. The source reaches the shell unquoted and must not contain spaces or shell
    // characters.
    std::string MakeFlac(const std::string& name, const std::vector<std::string>& tags,
                         const std::string& source = "sine=frequency=440:duration=1") {
        const std::string path = File(name);
        Run("ffmpeg -y -loglevel error -f lavfi -i " + source + " -ac 1 -ar 8000 " + ShellQuote(path));
        for (const std::string& tag : tags)
            Run("metaflac --set-tag=" + ShellQuote(tag) + " " + ShellQuote(path));
        return path;
    }
    // Calls the handler directly and not through the factory's import, so what the item holds
    // afterwards comes from the native tags alone.
    TRef<TFilePlaylistItem> ReadNative(const std::string& path) {
        auto item = NewFileItem(path);
        TRef<IFileTypeHandler> handler = item->GetFileTypeHandler();
        // EXPECT and a second test of the capability are used because gtest's ASSERT macros need a
        // function that returns void. A handler without the capability gives a failure and an
        // unread item.
        EXPECT_TRUE(handler->GetCapabilities().Contains(fthcReadNativeTags)) << path;
        if (handler->GetCapabilities().Contains(fthcReadNativeTags))
            handler->ReadNativeTags();
        return item;
    }
    static double Ffprobe(const std::string& path) {
        // The csv format with p=0 prints the bare number; std::stod ignores the line end after it
        // and throws if there is no number at all.
        return std::stod(RunTool("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                 ShellQuote(path)).output);
    }
};

TEST_F(TGenericHandlerTest, VorbisCommentsOfFlacAndOgg) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "metaflac", "oggenc");
    // With no options set, title, artists and unknown names must still be read.
    SetImportOptions({});
    auto flac = ReadNative(MakeFlac("a.flac", {"TITLE=Tune", "ARTIST=Anna", "ARTIST=Bob", "MOOD=calm"}));
    EXPECT_EQ(flac->GetTitle(), "Tune");
    // Repeated ARTIST entries become separate lines in the order of the file.
    EXPECT_EQ(Lines(flac->GetArtists()), (std::vector<std::string>{"Anna", "Bob"}));
    EXPECT_TRUE(HasLine(flac->GetAttributes(), "MOOD=calm")) << flac->GetAttributes()->GetText();

    // Known names are matched in any letter case; other names stay as the file spells them.
    auto mixed = ReadNative(MakeFlac("m.flac", {"title=Tune", "Artist=Anna", "Mood=calm"}));
    EXPECT_EQ(mixed->GetTitle(), "Tune");
    EXPECT_EQ(Lines(mixed->GetArtists()), (std::vector<std::string>{"Anna"}));
    EXPECT_TRUE(HasLine(mixed->GetAttributes(), "Mood=calm")) << mixed->GetAttributes()->GetText();

    const std::string wav = File("o.wav");
    Run("ffmpeg -y -loglevel error -f lavfi -i sine=duration=1 -ac 1 -ar 8000 " + ShellQuote(wav));
    const std::string ogg = File("o.ogg");
    // oggenc takes one -a per input file and drops the rest, so both artists go in as comments.
    Run("oggenc -Q -t Tune -c ARTIST=Anna -c ARTIST=Bob -c MOOD=calm -o " + ShellQuote(ogg) + " " +
        ShellQuote(wav));
    auto vorbis = ReadNative(ogg);
    EXPECT_EQ(vorbis->GetTitle(), "Tune");
    EXPECT_EQ(Lines(vorbis->GetArtists()), (std::vector<std::string>{"Anna", "Bob"}));
    EXPECT_TRUE(HasLine(vorbis->GetAttributes(), "MOOD=calm")) << vorbis->GetAttributes()->GetText();
}

TEST_F(TGenericHandlerTest, DatesAndDescriptions) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "metaflac");
    // The attributes are compared as a whole list, so an entry too many or in another order fails
    // as well. With fioVorbisDateAsYear, "2004-05-01" gives both Year=2004 and the full Date,
    // while a bare "2004" gives only Year. DESCRIPTION goes to the comment with fioImportComment
    // and otherwise stays an attribute under its own name.
    struct TCase {
        const char* tag;
        std::initializer_list<TFileImportOption> options;
        std::vector<std::string> attributes;
        std::string comment;
    } cases[] = {
        {"DATE=2004-05-01", {fioVorbisDateAsYear}, {"Year=2004", "Date=2004-05-01"}, ""},
        {"DATE=2004-05-01", {}, {"Date=2004-05-01"}, ""},
        {"DATE=2004", {fioVorbisDateAsYear}, {"Year=2004"}, ""},
        {"DESCRIPTION=Live", {fioImportComment}, {}, "Live"},
        {"DESCRIPTION=Live", {}, {"DESCRIPTION=Live"}, ""},
    };
    for (const TCase& c : cases) {
        SetImportOptions(c.options);
        auto item = ReadNative(MakeFlac("d.flac", {c.tag}));
        std::vector<std::string> attributes;
        // The encoder entry is left out before comparing, since it is not part of what a case
        // sets. rfind with position 0 matches only at the start of the line.
        for (const std::string& line : Lines(item->GetAttributes()))
            if (line.rfind("encoder=", 0) != 0) // ffmpeg's own entry
                attributes.push_back(line);
        EXPECT_EQ(attributes, c.attributes) << c.tag;
        EXPECT_EQ(item->GetComment(), c.comment) << c.tag;
    }
}

TEST_F(TGenericHandlerTest, ReplayGainOfVorbisComments) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "metaflac");
    // The clipping limit is 20 * log10(1 / peak), about -1.58 dB for a peak of 1.2. A gain of -7.5
    // is already below it and stays, while +3 is cut down to -1.58. A track gain does not stand in
    // for a missing album gain, and text that is not a number leaves the amplification at 0.
    struct TCase {
        std::vector<std::string> tags;
        std::initializer_list<TFileImportOption> options;
        double expected;
    } cases[] = {
        {{"REPLAYGAIN_TRACK_GAIN=-7.5 dB", "REPLAYGAIN_TRACK_PEAK=1.2"},
         {fioImportReplayGain, fioReplayGainPreventClipping}, -7.5},
        {{"REPLAYGAIN_TRACK_GAIN=+3 dB", "REPLAYGAIN_TRACK_PEAK=1.2"},
         {fioImportReplayGain, fioReplayGainPreventClipping}, 20 * std::log10(1 / 1.2)},
        {{"REPLAYGAIN_TRACK_GAIN=-2 dB"}, {fioImportReplayGain, fioReplayGainAlbum}, 0},
        {{"REPLAYGAIN_TRACK_GAIN=abc"}, {fioImportReplayGain}, 0},
    };
    for (const TCase& c : cases) {
        SetImportOptions(c.options);
        auto item = ReadNative(MakeFlac("g.flac", c.tags));
        EXPECT_NEAR(item->GetAmplification(), c.expected, 0.01) << c.tags.front();
    }
    // A quiet tone: the peak stays far below 1, so the clipping limit stays above the gain.
    const std::string quiet = MakeFlac("q.flac", {}, "sine=frequency=440:duration=2,volume=0.05");
    Run("metaflac --add-replay-gain " + ShellQuote(quiet));
    // Reads back what metaflac computed, so the expected value does not depend on its algorithm.
    const std::string gain = Run("metaflac --show-tag=REPLAYGAIN_TRACK_GAIN " + ShellQuote(quiet));
    ASSERT_NE(gain.find('='), std::string::npos) << gain;
    // The leading plus is what this part is about; without it the check below would not show that
    // a signed gain is parsed.
    ASSERT_EQ(gain[gain.find('=') + 1], '+') << "a signed value, as the scanner writes it: " << gain;
    SetImportOptions({fioImportReplayGain, fioReplayGainPreventClipping});
    auto item = ReadNative(quiet);
    // Skips the equals sign and the plus; std::stod then stops at the space before "dB".
    EXPECT_NEAR(item->GetAmplification(), std::stod(gain.substr(gain.find('=') + 2)), 0.01);
}

TEST_F(TGenericHandlerTest, MP4ItemsOfTheListOnly) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg");
    const std::string path = File("a.m4a");
    Run("ffmpeg -y -loglevel error -f lavfi -i sine=duration=1 -ac 1 -ar 8000 -c:a aac "
        "-metadata title=Tune -metadata artist=Anna -metadata album=Disc -metadata date=2004 "
        "-metadata comment=Note -metadata track=3/10 " + ShellQuote(path));
    // ffmpeg's options above do not add a freeform item, so mutagen does it. Without python3 the
    // MOOD check at the end holds trivially and the other checks still count.
    if (ToolAvailable("/usr/bin/python3"))
        Run("/usr/bin/python3 -c " +
            ShellQuote("import sys; from mutagen.mp4 import MP4, MP4FreeForm; f=MP4(sys.argv[1]); "
                       "f['----:com.apple.iTunes:MOOD']=[MP4FreeForm(b'calm')]; f.save()") +
            " " + ShellQuote(path));
    SetImportOptions({fioImportComment});
    auto item = ReadNative(path);
    EXPECT_EQ(item->GetTitle(), "Tune");
    EXPECT_EQ(Lines(item->GetArtists()), (std::vector<std::string>{"Anna"}));
    EXPECT_EQ(item->GetComment(), "Note");
    const TRef<IStrings> attributes = item->GetAttributes();
    EXPECT_TRUE(HasLine(attributes, "Album=Disc")) << attributes->GetText();
    // The date item arrives as Year here although no date option is set, unlike DATE in Vorbis
    // comments.
    EXPECT_TRUE(HasLine(attributes, "Year=2004")) << attributes->GetText();
    EXPECT_TRUE(HasLine(attributes, "Track=3/10")) << attributes->GetText();
    // Unlike Vorbis comments, where unknown names become attributes, an MP4 item outside the known
    // list is dropped.
    EXPECT_EQ(attributes->IndexOfName("MOOD"), -1) << attributes->GetText();
}

// WAV files of 180 s (8 kHz mono, so small) whose chunks ffmpeg cannot write are written here.
class TWavChunkTest : public TGenericHandlerTest {
protected:
    // Builds a RIFF chunk: a four-character id, the size as four bytes with the lowest first, the
    // data, and a zero byte if the length is odd. For "5000" with its terminating zero the size is
    // 5 and the chunk takes 4 + 4 + 5 + 1 = 14 bytes.
    static std::string Chunk(const std::string& id, const std::string& data) {
        std::string chunk = id;
        const uint32_t size = static_cast<uint32_t>(data.size());
        // A size of 602 is 0x25A and is written as 5A 02 00 00.
        for (int i = 0; i < 4; ++i)
            chunk += static_cast<char>(size >> (8 * i) & 0xFF);
        chunk += data;
        // The next chunk must start at an even offset. The size was taken before, so it does not
        // count the padding.
        if (data.size() % 2)
            chunk += '\0';
        return chunk;
    }
    // "INFO" is the list type and belongs to the data of the LIST chunk. Each value carries a
    // terminating zero that counts in its size.
    static std::string Info(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::string list = "INFO";
        for (const auto& [id, value] : entries)
            list += Chunk(id, value + std::string(1, '\0'));
        return Chunk("LIST", list);
    }
    // Fills only the first two text fields of the fixed 602-byte part; the rest stays zero. The
    // description has 256 bytes and the originator follows at offset 256 with 32. Nothing checks
    // the lengths here, so callers must keep the texts within those limits.
    static std::string Bext(const std::string& description, const std::string& originator) {
        std::string data(602, '\0');
        std::memcpy(data.data(), description.data(), description.size());
        std::memcpy(data.data() + 256, originator.data(), originator.size());
        return Chunk("bext", data);
    }
    // A 180 s silent file with the extra chunks before the audio.
    std::string MakeWav(const std::string& name, const std::string& extraChunks) {
        // 1,440,000 frames of two bytes each. The length is exact, so positions counted from the
        // end can be checked to 1e-6.
        const uint32_t rate = 8000, frames = 180 * rate;
        std::string fmt;
        // Appends the lowest bytes of v, lowest first. The width may be at most 4, since v has 32
        // bits.
        auto put = [](std::string& s, uint32_t v, int width) {
            for (int i = 0; i < width; ++i)
                s += static_cast<char>(v >> (8 * i) & 0xFF);
        };
        // The order is fixed by the format: PCM, one channel, sample rate, bytes per second (8000
        // * 2 = 16000), bytes per frame, bits per sample, 16 bytes in all.
        put(fmt, 1, 2);
        put(fmt, 1, 2);
        put(fmt, rate, 4);
        put(fmt, rate * 2, 4);
        put(fmt, 2, 2);
        put(fmt, 16, 2);
        const std::string body = "WAVE" + Chunk("fmt ", fmt) + extraChunks +
                                 Chunk("data", std::string(frames * 2, '\0'));
        std::string file = "RIFF";
        // The RIFF size counts everything after itself, so it includes "WAVE" but not the eight
        // bytes of "RIFF" and the size.
        put(file, static_cast<uint32_t>(body.size()), 4);
        WriteBytes(File(name), file + body);
        return File(name);
    }
};

TEST_F(TWavChunkTest, ChunksSetTitleArtistsAndPositions) {
    // The title cases show the precedence: INAM wins over the display chunk, and that wins over
    // the bext description. A DISP chunk starts with a four-byte type, here 1 for text; the
    // explicit length 8 keeps its zero bytes in the string. The last case shows that
    // fioVorbisDateAsYear also works on ICRD, giving Year in place of Date.
    struct TCase {
        const char* name;
        std::string chunks;
        std::initializer_list<TFileImportOption> options;
        // Each case looks at other fields of the item, so it brings its own check.
        std::function<void(TFilePlaylistItem&)> check;
    } cases[] = {
        {"bext", Bext("Desc", "Orig"), {},
         [](TFilePlaylistItem& i) {
             EXPECT_EQ(i.GetTitle(), "Desc");
             EXPECT_EQ(Lines(i.GetArtists()), (std::vector<std::string>{"Orig"}));
         }},
        {"order", Bext("Desc", "") + Chunk("DISP", std::string("\x01\0\0\0Disp", 8)) + Info({{"INAM", "Nam"}}), {},
         [](TFilePlaylistItem& i) { EXPECT_EQ(i.GetTitle(), "Nam"); }},
        {"display", Bext("Desc", "") + Chunk("DISP", std::string("\x01\0\0\0Disp", 8)), {},
         [](TFilePlaylistItem& i) { EXPECT_EQ(i.GetTitle(), "Disp"); }},
        {"start next", Info({{"IMED", "5000"}, {"BFAD", "-1"}}), {},
         [](TFilePlaylistItem& i) {
             // IMED counts milliseconds back from the end: 180 - 5 = 175. The BFAD of -1 makes
             // that point the start of the next item and not a fade out.
             EXPECT_NEAR(i.GetCuePosition(ptStartNext), 175, 1e-6);
             EXPECT_DOUBLE_EQ(i.GetCuePosition(ptFadeOut), 0);
         }},
        {"fade out", Info({{"IMED", "5000"}}), {},
         [](TFilePlaylistItem& i) {
             // The same IMED without BFAD sets the fade out.
             EXPECT_NEAR(i.GetCuePosition(ptFadeOut), 175, 1e-6);
             EXPECT_DOUBLE_EQ(i.GetCuePosition(ptStartNext), 0);
         }},
        {"hooks", Info({{"ISRF", "1500"}, {"HKST", "20000"}, {"HKEN", "25000"}}), {},
         [](TFilePlaylistItem& i) {
             // These three are milliseconds from the start of the file, unlike IMED.
             EXPECT_DOUBLE_EQ(i.GetCuePosition(ptRamp1), 1.5);
             EXPECT_DOUBLE_EQ(i.GetCuePosition(ptHookIn), 20);
             EXPECT_DOUBLE_EQ(i.GetCuePosition(ptHookFade), 25);
         }},
        {"not a number", Info({{"ISRF", "abc"}}), {},
         [](TFilePlaylistItem& i) { EXPECT_DOUBLE_EQ(i.GetCuePosition(ptRamp1), 0); }},
        {"end and comment", Info({{"BEND", "Cold"}, {"ICMT", "Note"}}), {},
         [](TFilePlaylistItem& i) {
             // Both are set without any option, whereas DESCRIPTION of a FLAC file needs
             // fioImportComment to reach the comment.
             EXPECT_EQ(i.GetEndType(), "Cold");
             EXPECT_EQ(i.GetComment(), "Note");
         }},
        {"attributes", Info({{"BCPR", "Me"}, {"IGRE", "Pop"}, {"IBPM", "120"}, {"ICRD", "2004"}}), {fioImportTags},
         [](TFilePlaylistItem& i) {
             // In the order of the mapping list, not of the file.
             EXPECT_EQ(Lines(i.GetAttributes()),
                       (std::vector<std::string>{"BPM=120", "Genre=Pop", "Date=2004", "Copyright=Me"}));
         }},
        {"year", Info({{"ICRD", "2004"}}), {fioImportTags, fioVorbisDateAsYear},
         [](TFilePlaylistItem& i) { EXPECT_EQ(Lines(i.GetAttributes()), (std::vector<std::string>{"Year=2004"})); }},
    };
    for (const TCase& c : cases) {
        // Names the case in a failure, since all cases share one file name and one loop.
        SCOPED_TRACE(c.name);
        SetImportOptions(c.options);
        auto item = ReadNative(MakeWav("w.wav", c.chunks));
        c.check(*item);
    }
}

TEST_F(TWavChunkTest, FfmpegBroadcastExtensionAndInfo) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg");
    const std::string path = File("b.wav");
    // Repeats some of the cases above on chunks written by ffmpeg, so the reader is not tested
    // only against the layout that the helpers here produce. The 180 s length gives the same 175
    // for IMED=5000.
    Run("ffmpeg -y -loglevel error -f lavfi -i anullsrc=r=8000:cl=mono -t 180 -write_bext 1 "
        "-metadata description=Desc -metadata originator=Orig -metadata IMED=5000 "
        "-metadata ISRF=1500 " + ShellQuote(path));
    SetImportOptions({});
    auto item = ReadNative(path);
    EXPECT_EQ(item->GetTitle(), "Desc");
    EXPECT_EQ(Lines(item->GetArtists()), (std::vector<std::string>{"Orig"}));
    EXPECT_NEAR(item->GetCuePosition(ptFadeOut), 175, 1e-6);
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptRamp1), 1.5);
}

TEST_F(TGenericHandlerTest, DurationMatchesFfprobe) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "ffprobe");
    // A fractional length, so a duration rounded to whole seconds would miss the tolerance.
    const std::string source = "sine=frequency=440:duration=2.3";
    // An empty codec leaves the choice to ffmpeg's default for the extension.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"d.flac", ""}, {"d.ogg", "-c:a libvorbis"}, {"d.m4a", "-c:a aac"}, {"d.wav", ""}};
    for (const auto& [name, codec] : files) {
        const std::string path = File(name);
        Run("ffmpeg -y -loglevel error -f lavfi -i " + source + " -ac 1 -ar 8000 " + codec + " " + ShellQuote(path));
        auto item = NewFileItem(path);
        TRef<IFileTypeHandler> handler = item->GetFileTypeHandler();
        ASSERT_TRUE(handler->GetCapabilities().Contains(fthcReadDuration)) << name;
        handler->ReadDuration();
        // Checked against ffprobe and not against 2.3, because a lossy encoder may make the file
        // slightly longer than its source.
        EXPECT_NEAR(item->GetDuration(), Ffprobe(path), 0.05) << name;
    }
}

TEST_F(TGenericHandlerTest, FileTheDecoderCannotOpenHasNoCapabilities) {
    WriteBytes(File("noise.flac"), std::string(4096, 'x'));
    auto item = NewFileItem(File("noise.flac"));
    // A handler is still expected, only with an empty set, so callers can ask for capabilities
    // without knowing whether the file opens. The same holds for a file that does not exist.
    EXPECT_TRUE(item->GetFileTypeHandler()->GetCapabilities().Empty());
    EXPECT_TRUE(NewFileItem(File("missing.flac"))->GetFileTypeHandler()->GetCapabilities().Empty());
}

} // namespace
} // namespace kestrova::test
