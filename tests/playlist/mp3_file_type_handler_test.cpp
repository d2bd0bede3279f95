// The MPEG handlers on real files made by ffmpeg and tagged by id3v2, mid3v2, eyeD3 and
// loudgain: the item copy in the "Kestrova" frame, native tags, tag data, DigAS markers.

#include "core/variable_expansion.h"
#include "playlist/file_types/mp2_file_type_handler.h"
#include "support/file_item_fixture.h"

#include <cstring>

namespace kestrova::test {
namespace {

// The tests make a real audio file, tag it with an outside tool, wrap the path in a file item and
// call the handler that the item supplies. The handler reads into and writes from that same item,
// so results are checked on the item or, after writing, in the file through mid3v2.
class TMP3HandlerTest : public TFileItemFixture {
protected:
    void SetUp() override {
        TFileItemFixture::SetUp();
        // The starting set of options. Tests that depend on a different set call SetImportOptions
        // again before they read.
        SetImportOptions({fioImportComment, fioImportTags, fioImportArtwork, fioImportReplayGain});
    }
    // A mono MP3 without tags (or with an ID3v1 title when asked). ffmpeg leaves out its
    // "-write_id3v1" tag when told to write no ID3v2 tag, so id3v2 adds the old tag.
    std::string MakeMp3(const std::string& name, double seconds = 1.0, bool withID3v1 = false) {
        // -y overwrites an existing file, so a loop can ask for the same name again and start
        // without the tags of the round before.
        const std::string path = File(name);
        Run("ffmpeg -y -loglevel error -f lavfi -i sine=frequency=440:duration=" +
            std::to_string(seconds) + " -ac 1 -ar 22050 -c:a libmp3lame -b:a 32k -id3v2_version 0 " +
            ShellQuote(path));
        if (withID3v1)
            Run("id3v2 -1 -t Old " + ShellQuote(path));
        return path;
    }
    // An ID3v1 tag is the last 128 bytes of a file and begins with "TAG". Shorter input gives an
    // empty string, as the subtraction would wrap around.
    static std::string ID3v1Marker(const std::string& bytes) {
        return bytes.size() < 128 ? std::string() : bytes.substr(bytes.size() - 128, 3);
    }
    TRef<IFileTypeHandler> HandlerOf(const TRef<TFilePlaylistItem>& item) {
        return item->GetFileTypeHandler();
    }
    std::string Mid3v2List(const std::string& path) { return Run("mid3v2 -l " + ShellQuote(path)); }
    // Case-sensitive, and moves on by one character after a match, so overlapping matches are
    // counted too.
    static int Count(const std::string& text, const std::string& part) {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
};

TEST_F(TMP3HandlerTest, WrittenItemComesBackWhole) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "id3v2", "mid3v2");
    const std::string path = MakeMp3("Song.mp3", 1.0, true);
    ASSERT_EQ(ID3v1Marker(ReadBytes(path)), "TAG") << "the fixture carries an ID3v1 tag";
    auto item = NewFileItem(path);
    {
        // The inner scope ends the bracket before WriteTags is called.
        TUpdateBracket bracket(item.get());
        item->SetTitle("Tune");
        item->GetArtists()->Add("Anna");
        item->GetArtists()->Add("Bob");
        item->SetCuePosition(ptCueIn, 0.25);
        item->SetCuePosition(ptFadeOut, 0.75);
        auto track = New<TTrackCueDataItem>(Inst(), 0.5);
        track->SetTitle("Part two");
        item->GetCueData()->Add(IBaseList::TItem(track.get()));
        item->GetVolumeEnvelope()->AddPoint(0.5, -6, "");
    }
    HandlerOf(item)->WriteTags();

    // A second item on the same path knows nothing of the changes above, so whatever it shows has
    // come out of the file.
    auto fresh = NewFileItem(path);
    EXPECT_TRUE(HandlerOf(fresh)->ReadTags());
    EXPECT_EQ(fresh->GetFilename(), path);
    // The XML covers the whole item in one comparison: artists, cue positions, the track marker
    // and the volume point.
    EXPECT_EQ(fresh->GetFilteredXML({}), item->GetFilteredXML({}));

    const std::string bytes = ReadBytes(path);
    // The fourth byte is the major version, so the tag in front of the audio is ID3v2.3.
    EXPECT_EQ(bytes.substr(0, 4), std::string("ID3\x03", 4));
    EXPECT_EQ(ID3v1Marker(bytes), "TAG") << "the ID3v1 tag stays";
    const std::string listing = Mid3v2List(path);
    EXPECT_NE(listing.find("TIT2=Tune"), std::string::npos) << listing;
    // Version 2.3 separates several artists with a slash, so both names share one frame.
    EXPECT_NE(listing.find("TPE1=Anna/Bob"), std::string::npos) << listing;
    // Besides the native frames there must be exactly one frame with the item copy.
    EXPECT_EQ(Count(listing, "TXXX=Kestrova="), 1) << listing;
}

// The frame's description is matched without regard to case: one file has "kestrova", the other
// "KESTROVA", and writing replaces what was found whatever its spelling.
TEST_F(TMP3HandlerTest, FramesOfAnyLetterCaseAreReadAndReplaced) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "id3v2", "mid3v2");
    const std::string path = MakeMp3("Song.mp3");
    Run("id3v2 --TXXX " + ShellQuote("kestrova:<Item Class=\"File\"><Title>Lower</Title></Item>") +
        " " + ShellQuote(path));
    auto item = NewFileItem(path);
    EXPECT_TRUE(HandlerOf(item)->ReadTags());
    EXPECT_EQ(item->GetTitle(), "Lower");

    const std::string other = MakeMp3("Other.mp3");
    // This copy also starts with an XML declaration, which the first one lacks; both forms must be
    // read.
    Run("mid3v2 --TXXX " +
        ShellQuote("KESTROVA:<?xml version=\"1.0\" encoding=\"utf-8\"?><Item Class=\"File\"><Title>Declared</Title></Item>") +
        " " + ShellQuote(other));
    auto declared = NewFileItem(other);
    EXPECT_TRUE(HandlerOf(declared)->ReadTags());
    EXPECT_EQ(declared->GetTitle(), "Declared");

    item->SetTitle("Fresh");
    HandlerOf(item)->WriteTags();
    const std::string listing = Mid3v2List(path);
    // Counting every TXXX frame, and not just those named Kestrova, shows that the lower-case one
    // is gone and not merely joined by a new one.
    EXPECT_EQ(Count(listing, "TXXX="), 1) << listing;
    EXPECT_NE(listing.find("TXXX=Kestrova="), std::string::npos) << listing;

    // A file without the frame is no error: ReadTags returns false.
    EXPECT_FALSE(HandlerOf(NewFileItem(MakeMp3("Plain.mp3")))->ReadTags());
}

TEST_F(TMP3HandlerTest, ID3v1CommentsGiveRampOrComment) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "id3v2");
    // "0/15" is taken as a ramp of 15 s and does not remain as comment text. "-/-" has the same
    // form but no value, so it sets nothing and is dropped as well. Other text becomes the item's
    // comment.
    struct TCase {
        const char* comment;
        double ramp;
        const char* itemComment;
    } cases[] = {{"0/15", 15, ""}, {"-/-", 0, ""}, {"Hello", 0, "Hello"}};
    for (const TCase& c : cases) {
        const std::string path = MakeMp3("c.mp3");
        Run("id3v2 -1 -c " + ShellQuote(c.comment) + " " + ShellQuote(path));
        auto item = NewFileItem(path);
        HandlerOf(item)->ReadNativeTags();
        EXPECT_DOUBLE_EQ(item->GetCuePosition(ptRamp1), c.ramp) << c.comment;
        EXPECT_EQ(item->GetComment(), c.itemComment) << c.comment;
    }
}

TEST_F(TMP3HandlerTest, OldCueCommentSetsPositionsAndEndType) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "id3v2");
    const std::string path = MakeMp3("c.mp3");
    // The leading colon leaves the description of the comment frame empty. Positions are in units
    // of 100 ns: 20000000 / 10000000 gives the 2.0 s expected below.
    Run("id3v2 -2 -c " +
        ShellQuote(":Kestrova cue=20000000,ramp=0,outro=0,fadeout=0,endtype=Fade") + " " + ShellQuote(path));
    auto item = NewFileItem(path);
    HandlerOf(item)->ReadNativeTags();
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 2.0);
    EXPECT_EQ(item->GetEndType(), "Fade");
}

TEST_F(TMP3HandlerTest, TextFramesBecomeAttributes) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "id3v2", "mid3v2");
    SetImportOptions({fioImportTags, fioStripWhitespace});
    const std::string path = MakeMp3("t.mp3");
    Run("id3v2 -2 -A " + ShellQuote("  Best  ") + " -y 2004 --TBPM 0 " + ShellQuote(path));
    // Runs after id3v2 because mutagen loads the existing tag, adds the composers and saves the
    // whole back as version 2.3.
    Run("/usr/bin/python3 -c " +
        // Without v23_sep=None mutagen joins a 2.3 list into one "Carl/Dora" entry.
        ShellQuote("import sys,mutagen.id3 as m; t=m.ID3(sys.argv[1]); "
                   "t.add(m.TCOM(encoding=3, text=['Carl','Dora'])); t.save(v2_version=3, v23_sep=None)") +
        " " + ShellQuote(path));
    auto item = NewFileItem(path);
    HandlerOf(item)->ReadNativeTags();
    const TRef<IStrings> attributes = item->GetAttributes();
    EXPECT_TRUE(HasLine(attributes, "Album=Best ")) << attributes->GetText();
    // A frame with several values gives one line per value, so the two counts add up to 2.
    EXPECT_EQ(CountLines(attributes, "Composer=Carl") + CountLines(attributes, "Composer=Dora"), 2)
        << attributes->GetText();
    // A tempo of 0 counts as not set, and no attribute is made for it; -1 means that the name was
    // not found.
    EXPECT_EQ(attributes->IndexOfName("BPM"), -1) << attributes->GetText();
    EXPECT_TRUE(HasLine(attributes, "Year=2004")) << attributes->GetText();
}

TEST_F(TMP3HandlerTest, GenreNumberGivesItsNameOnce) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "id3v2");
    const std::string path = MakeMp3("g.mp3");
    // 13 is Pop in the ID3v1 genre list. Without -1 or -2 the tool writes both tag versions, so
    // the genre stands in the file twice and must still give one line.
    Run("id3v2 -g 13 " + ShellQuote(path));
    // The second round has no import options at all: the genre is read even then.
    for (auto options : {TFileImportOptions{fioImportTags}, TFileImportOptions{}}) {
        factory->SetFileImportOptions(options);
        auto item = NewFileItem(path);
        HandlerOf(item)->ReadNativeTags();
        EXPECT_EQ(CountLines(item->GetAttributes(), "Genre=Pop"), 1) << item->GetAttributes()->GetText();
    }
}

// PNG and JPEG covers are taken over under a fixed name with the matching extension. A GIF leaves
// both the icon's name and its data empty.
TEST_F(TMP3HandlerTest, FrontCoverBecomesTheIcon) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "eyeD3");
    struct TCase {
        const char* picture;
        const char* icon;
    } cases[] = {{"cover.png", "coverfront.png"}, {"cover.jpg", "coverfront.jpg"}, {"cover.gif", ""}};
    SetImportOptions({fioImportArtwork});
    for (const TCase& c : cases) {
        const std::string picture = File(c.picture);
        Run("ffmpeg -y -loglevel error -f lavfi -i color=c=red:s=8x8 -frames:v 1 " + ShellQuote(picture));
        // Made anew in each round, otherwise the covers of earlier rounds would still be in the
        // file.
        const std::string path = MakeMp3("a.mp3");
        Run("eyeD3 --quiet --add-image " + ShellQuote(picture + ":FRONT_COVER") + " " + ShellQuote(path));
        auto item = NewFileItem(path);
        HandlerOf(item)->ReadNativeTags();
        EXPECT_EQ(item->GetIconFilename(), c.icon) << c.picture;
        if (std::string(c.icon) == "coverfront.png") {
            // Same size as the source picture: the image is stored as it is and not converted.
            EXPECT_EQ(item->GetIconData()->GetSize(), static_cast<int64_t>(ReadBytes(picture).size()));
        }
        if (std::string(c.icon).empty()) {
            EXPECT_FALSE(item->GetIconData()->HasData());
        }
    }
}

TEST_F(TMP3HandlerTest, ReplayGainOfLoudgain) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "loudgain", "mid3v2");
    SetImportOptions({fioImportReplayGain});
    const std::string path = MakeMp3("r.mp3", 2.0);
    Run("loudgain -q -s e " + ShellQuote(path));
    const std::string listing = Mid3v2List(path);
    const size_t at = listing.find("TXXX=REPLAYGAIN_TRACK_GAIN=");
    ASSERT_NE(at, std::string::npos) << listing;
    // The expected gain is read from the tag itself, so the test does not depend on what loudgain
    // measures. stod stops at the blank before the unit.
    const double expected = std::stod(listing.substr(at + std::strlen("TXXX=REPLAYGAIN_TRACK_GAIN=")));
    auto item = NewFileItem(path);
    HandlerOf(item)->ReadNativeTags();
    EXPECT_NEAR(item->GetAmplification(), expected, 0.01);
}

TEST_F(TMP3HandlerTest, TagDataByFrame) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "mid3v2", "eyeD3");
    const std::string path = MakeMp3("d.mp3", 3.5);
    const std::string picture = File("p.png");
    Run("ffmpeg -y -loglevel error -f lavfi -i color=c=red:s=8x8 -frames:v 1 " + ShellQuote(picture));
    Run("mid3v2 -t Title -c " + ShellQuote("Rating:Five stars") + " " + ShellQuote(path));
    // The play counter is added through mutagen; the tag is loaded first, so the title and comment
    // written above stay.
    Run("/usr/bin/python3 -c " +
        ShellQuote("import sys,mutagen.id3 as m; t=m.ID3(sys.argv[1]); t.add(m.PCNT(count=7)); t.save()") +
        " " + ShellQuote(path));
    Run("eyeD3 --quiet --add-image " + ShellQuote(picture + ":FRONT_COVER") + " " + ShellQuote(path));
    auto item = NewFileItem(path);
    TRef<IFileTypeHandler> handler = HandlerOf(item);
    EXPECT_EQ(handler->GetTagData("TIT2"), "Title");
    EXPECT_EQ(item->GetFileTagData("TIT2"), "Title");
    // A comma after the frame ID selects by description, which tells several comment frames apart.
    EXPECT_EQ(handler->GetTagData("COMM,Rating"), "Five stars");
    EXPECT_EQ(handler->GetTagData("PCNT"), "7");
    // A frame that cannot be shown as text gives a message that starts like this, and no
    // exception. rfind with position 0 tests the beginning only.
    EXPECT_EQ(handler->GetTagData("APIC").rfind("Unsupported ID3v2 frame type: APIC, ", 0), 0u)
        << handler->GetTagData("APIC");
    handler->ReadDuration();
    // The file was made 3.5 s long; the duration is cut to whole seconds.
    EXPECT_DOUBLE_EQ(item->GetDuration(), 3);
}

TEST_F(TMP3HandlerTest, TagDataOfAFileThatIsGoneExpandsToNothing) {
    auto item = NewFileItem(File("gone.mp3"));
    // The same missing file has two outcomes: a direct call throws, while the expansion below puts
    // nothing between the brackets and carries on with the rest of the text.
    EXPECT_THROW(item->GetFileTagData("TIT2"), EInOutError) << "the handler itself says why";
    EXPECT_EQ(ExpandVariables("[%i{TIT2}] %2", Inst(), TRef<IInterface>(item.get()), 0, TDateTime(),
                              ""),
              "[] gone.mp3");
}

// The DigAS header in front of an MPEG layer II stream: 36 bytes with "MusiFile", 48 with the
// version text (flags at 52, cue block position at 54), the cue block and the marker list.
class TDigasTest : public TMP3HandlerTest {
protected:
    // The position counts MPEG frames, not time. In the tests below type 1 sets the ramp and type
    // 4 the outro.
    struct TMarker {
        int32_t frame;
        uint16_t type;
    };
    // Writes little-endian and fills any gap with zeros: a value of 100 in 4 bytes becomes 64 00
    // 00 00. The width may be at most 4, the size of the value.
    static void Put(std::string& bytes, size_t at, uint32_t value, size_t width) {
        if (bytes.size() < at + width)
            bytes.resize(at + width, '\0');
        for (size_t i = 0; i < width; ++i)
            bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
    // In both overrides 0xFFFFFFFF means "use the correct value", so that number itself cannot be
    // written as an override.
    static std::string Header(const std::string& version, const std::vector<TMarker>& markers,
                              uint32_t countOverride = 0xFFFFFFFF, uint32_t listOverride = 0xFFFFFFFF) {
        std::string bytes(100, '\0');
        std::memcpy(bytes.data(), "MusiFile", 8);
        // The text used here has 15 characters and ends before byte 51. One longer than 16 would
        // run into the flags at 52, which are written afterwards.
        std::memcpy(bytes.data() + 36, version.data(), version.size());
        Put(bytes, 52, 1, 2);   // a cue block exists
        Put(bytes, 54, 100, 4); // at 100
        // The marker list follows the 66 bytes of the cue block, at 166; the block holds this
        // position at its offset 58.
        const uint32_t list = 100 + 66;
        Put(bytes, 100, 0, 2);
        Put(bytes, 100 + 58, listOverride != 0xFFFFFFFF ? listOverride : list, 4);
        size_t at = list;
        Put(bytes, at, 1, 2); // count A
        // Skips the fixed part of the list with its single entry of 2 bytes: 166 + 532 = 698 holds
        // the marker count, and the first marker starts at 700.
        at += 2 + 2 * 1 + 260 + 260 + 2 + 4 + 2;
        Put(bytes, at, countOverride != 0xFFFFFFFF ? countOverride : static_cast<uint32_t>(markers.size()), 2);
        at += 2;
        for (const TMarker& marker : markers) {
            Put(bytes, at, static_cast<uint32_t>(marker.frame), 4);
            Put(bytes, at + 6, marker.type, 2);
            // Writing the last byte brings the record to its full 44 bytes, so the next marker, or
            // the audio after the header, starts at the right place.
            Put(bytes, at + 43, 0, 1);
            at += 44;
        }
        return bytes;
    }
    // The header is simply put in front of a finished stream. Its sample rate of 32000 is what the
    // expected marker times are worked out from.
    std::string MakeMp2(const std::string& name, const std::string& header) {
        const std::string audio = File("audio.mp2");
        Run("ffmpeg -y -loglevel error -f lavfi -i sine=frequency=440:duration=3 -ac 1 -ar 32000 "
            "-c:a mp2 -b:a 64k " + ShellQuote(audio));
        const std::string path = File(name);
        WriteBytes(path, header + ReadBytes(audio));
        return path;
    }
};

TEST_F(TDigasTest, MpgFilesAreServedByTheLayerIIHandler) {
    // The file does not exist: the handler is chosen by the extension alone, and in capitals too.
    auto item = NewFileItem(File("x.MPG"));
    EXPECT_NE(Supports<TMP2FileTypeHandler>(item->GetFileTypeHandler()), nullptr);
}

TEST_F(TDigasTest, MarkersSetRampsAndOutro) {
    KESTROVA_REQUIRE_TOOL("ffmpeg");
    // The third marker has a type that sets nothing here; it lies before the others, so taking it
    // for a ramp would change the result.
    const std::string path = MakeMp2("m.mp2", Header("Digas Ver  1.00", {{50, 1}, {75, 4}, {10, 9}}));
    // A layer II frame has 1152 samples, which is 0.036 s at 32000 Hz. Frame 50 is then at 1.8 s
    // and frame 75 at 2.7 s.
    const double frame = 1152.0 / 32000;
    SetImportOptions({});
    auto item = NewFileItem(path);
    item->GetFileTypeHandler()->ReadNativeTags();
    EXPECT_NEAR(item->GetCuePosition(ptRamp1), 50 * frame, 1e-9);
    EXPECT_NEAR(item->GetCuePosition(ptOutro), 75 * frame, 1e-9);
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptFadeOut), 0);
    // The option moves the same marker from the outro to the fade-out; it does not set both. A new
    // item is used so that no position is left over from the first reading.
    SetImportOptions({fioMP2OutroAsFadeOut});
    auto fading = NewFileItem(path);
    fading->GetFileTypeHandler()->ReadNativeTags();
    EXPECT_NEAR(fading->GetCuePosition(ptFadeOut), 75 * frame, 1e-9);
    EXPECT_DOUBLE_EQ(fading->GetCuePosition(ptOutro), 0);
}

TEST_F(TDigasTest, OtherVersionGivesOnlyTheID3Data) {
    KESTROVA_REQUIRE_TOOLS("ffmpeg", "id3v2");
    // The marker list is valid, so the version text alone must keep it from being used.
    const std::string path = MakeMp2("v.mp2", Header("Digas Ver  2.00", {{50, 1}}));
    // An ID3v1 tag goes to the end of the file, so the header in front stays where it is.
    Run("id3v2 -1 -t Tagged " + ShellQuote(path));
    auto item = NewFileItem(path);
    item->GetFileTypeHandler()->ReadNativeTags();
    EXPECT_EQ(item->GetTitle(), "Tagged");
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptRamp1), 0);
}

TEST_F(TDigasTest, CountsAndPositionsPastTheEndRaise) {
    KESTROVA_REQUIRE_TOOL("ffmpeg");
    // The first header claims 60000 markers, which at 44 bytes each is far more than the file
    // holds. The second puts the list 15 bytes below the largest signed 32-bit number, where
    // adding an offset such as 532 would overflow.
    for (const std::string& header : {Header("Digas Ver  1.00", {{50, 1}}, 60000),
                                      Header("Digas Ver  1.00", {{50, 1}}, 0xFFFFFFFF, 0x7FFFFFF0)}) {
        auto item = NewFileItem(MakeMp2("bad.mp2", header));
        EXPECT_THROW(item->GetFileTypeHandler()->ReadNativeTags(), EInOutError);
        // The first header does contain one valid marker, yet nothing of it may reach the item
        // when the reading fails.
        EXPECT_DOUBLE_EQ(item->GetCuePosition(ptRamp1), 0);
    }
}

} // namespace
} // namespace kestrova::test
