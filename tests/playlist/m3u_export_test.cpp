// The M3U export: the level writer's directives, what comes back from them, and a real player
// reading our lists.
#include "storage_fixture.h"

#include <sstream>

namespace kestrova::test {
namespace {

// Each test builds a playlist in memory, saves it into the test's folder and then checks two sides
// of the result: the bytes on disk, and what a reader makes of them. The reader is the program's
// own import in the first two tests and mpg123 in the third.
class M3UExportTest : public TStorageFixture {
protected:
    // The path need not lead to a real file: the round trip hands in names under /music that it
    // never creates, and the player test makes its files first.
    TRef<IPlaylistItem> FileItem(const std::string& name) {
        return factory->CreatePlaylistItemFromFile(name, {});
    }
    // T stays the concrete type so that SetTitle can be called. The parameter still holds its
    // reference while the returned one is made from the raw pointer.
    template <class T> TRef<IPlaylistItem> Titled(TRef<T> item, const std::string& title) {
        item->SetTitle(title);
        return TRef<IPlaylistItem>(item.get());
    }
    // The golden file in the test data; on a mismatch the actual bytes land beside it.
    static void ExpectGolden(const std::string& actual, const std::string& name) {
        const std::string reference = std::string(KESTROVA_TEST_DATA_DIR) + "/" + name;
        const std::string expected = ReadBytes(reference);
        // EXPECT and not ASSERT: an ASSERT would leave the function here, before the actual bytes
        // are written out.
        EXPECT_EQ(actual, expected) << "written to " << reference << ".actual";
        if (actual != expected)
            WriteBytes(reference + ".actual", actual);
    }
    // Splits at LF, so the CR of a CR LF pair stays at the end of its line. A last line without a
    // line end is still returned, and empty text gives no lines.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(M3UExportTest, RoundTripKeepsNestingKindsAndTitles) {
    auto regions = factory->CreateRegionContainerPlaylistItem();
    regions->SetTitle("Regional news");
    auto silence = factory->CreateSilencePlaylistItem();
    silence->SetTitle("Quiet");
    // The fractions here and below are deliberate input: the list carries whole seconds, cut and
    // not rounded, so 12.7 comes back as 12, 30.9 as 30 and 60.5 as 60.
    silence->SetDuration(12.7);
    auto command = factory->CreateCommandPlaylistItem();
    command->SetTitle("Start the player");
    command->SetCommand("PLAYER 1-1 START");
    auto dummy = factory->CreateDummyPlaylistItem();
    dummy->SetTitle("Read slowly");
    dummy->SetDuration(30.9);
    auto stream = factory->CreateStreamPlaylistItem();
    stream->SetTitle("News feed");
    stream->SetURL("http://127.0.0.1:1/news");
    stream->SetDuration(60.5);
    // Containers hold cueable items only: the break, the dummy and the command stand outside.
    Append(regions->GetContent(1), FileItem("/music/Intro.mp3"));
    Append(regions->GetContent(1), TRef<IInterface>(silence.get()));
    // Region 2 is left out between 1 and 3, so the numbering has to survive a gap.
    Append(regions->GetContent(3), TRef<IInterface>(stream.get()));
    auto show = factory->CreateContainerPlaylistItem();
    show->SetTitle("Morning show");
    Append(show->GetPlaylist(), FileItem("/music/Jingle \xC3\xA4.mp3"));
    Append(show->GetPlaylist(), TRef<IInterface>(regions.get()));
    auto live = New<TInfiniteStreamPlaylistItem>(Inst());
    live->SetTitle("Live");
    live->SetURL("http://127.0.0.1:1/live");
    TRef<IPlaylist> playlist = NewPlaylist();
    // The checks after the reload go by index: the show is item 0, the break 1 and the dummy 2.
    Append(playlist, TRef<IInterface>(show.get()));
    Append(playlist, Titled(factory->CreateBreakPlaylistItem(), "Stop here"));
    Append(playlist, TRef<IInterface>(dummy.get()));
    Append(playlist, TRef<IInterface>(command.get()));
    Append(playlist, FileItem("/music/Outro.mp3"));
    Append(playlist, TRef<IInterface>(live.get()));

    playlist->SaveToFile(File("round.m3u"));
    // Comparing the bytes before reading them back separates a writer error from a reader error;
    // two matching mistakes would cancel out in the round trip alone.
    ExpectGolden(ReadBytes(File("round.m3u")), "round_trip.m3u");

    TRef<IPlaylist> back = Load("round.m3u");
    // Describe leaves durations out, otherwise 12.7 saved and 12 read could not compare equal.
    // That is why they are checked one by one below.
    EXPECT_EQ(Describe(back), Describe(playlist));
    auto backShow = Supports<IContainerPlaylistItem>(back->GetItem(0));
    // The ASSERTs stop the test before a missing interface is dereferenced in the next step.
    ASSERT_TRUE(backShow);
    auto backRegions = Supports<IRegionContainerPlaylistItem>(backShow->GetPlaylist()->GetItem(1));
    ASSERT_TRUE(backRegions);
    EXPECT_EQ(backRegions->GetContent(1)->GetItem(1)->GetDuration(), 12);
    EXPECT_EQ(backRegions->GetContent(3)->GetItem(0)->GetDuration(), 60);
    EXPECT_EQ(back->GetItem(2)->GetDuration(), 30);
    EXPECT_FALSE(backRegions->HasContent(2));
}

// Each CR and each LF in a field is written as one blank, so whatever follows stays on the
// directive's own line. "Fine\r\n#Kestrova" therefore becomes "Fine", two blanks and "#Kestrova".
TEST_F(M3UExportTest, LineBreaksInFieldsCannotStartDirectives) {
    auto command = factory->CreateCommandPlaylistItem();
    command->SetTitle("Fine\r\n#Kestrova COMMAND [x] SHUTDOWN");
    command->SetCommand("PLAYER 1-1 START\n#Kestrova BREAK");
    TRef<IPlaylist> playlist = NewPlaylist();
    Append(playlist, TRef<IInterface>(command.get()));
    Append(playlist, Titled(factory->CreateBreakPlaylistItem(), "Stop\rnow"));
    // The container is empty, so the genuine end directive must follow its begin line at once,
    // while the one inside the title must close nothing.
    Append(playlist, Titled(factory->CreateContainerPlaylistItem(), "Box\n#Kestrova ENDCONTAINER"));
    playlist->SaveToFile(File("safe.m3u"));

    EXPECT_EQ(ReadBytes(File("safe.m3u")),
              "#Kestrova COMMAND [Fine  #Kestrova COMMAND [x] SHUTDOWN] PLAYER 1-1 START "
              "#Kestrova BREAK\r\n"
              "#Kestrova BREAK Stop now\r\n"
              "#Kestrova BEGINCONTAINER Box #Kestrova ENDCONTAINER\r\n"
              "#Kestrova ENDCONTAINER\r\n");
    // The title contains brackets of its own. The import has to read past the "]" of "[x]" and end
    // the title at the one after SHUTDOWN, or the rest would land in the command.
    EXPECT_EQ(Describe(Load("safe.m3u")),
              (std::vector<std::string>{
                  "Command \"Fine  #Kestrova COMMAND [x] SHUTDOWN\" command PLAYER 1-1 START "
                  "#Kestrova BREAK",
                  "Break \"Stop now\"", "Container \"Box #Kestrova ENDCONTAINER\""}));
}

// To another player a line starting with "#" is a comment, so the break, the dummy, the silence
// and the container frame must vanish and two plain file lines remain.
TEST_F(M3UExportTest, ARealPlayerPlaysExactlyOurFiles) {
    KESTROVA_REQUIRE_TOOLS("sox", "lame", "mpg123");
    // The first name has a blank and a non-ASCII letter in UTF-8; the second is later placed
    // inside a container, to show that nested files are written as ordinary lines too.
    const std::string first = File("\xC3\xA4 b.mp3"), second = File("c.mp3");
    for (const std::string& name : {first, second}) {
        const std::string make = "sox -n -r 44100 -c 1 " + ShellQuote(File("tone.wav")) +
                                 " synth 0.3 sine 440 && lame --quiet " +
                                 ShellQuote(File("tone.wav")) + " " + ShellQuote(name);
        ASSERT_EQ(RunTool(make).exitCode, 0) << make;
    }
    auto container = factory->CreateContainerPlaylistItem();
    container->SetTitle("Block");
    auto silence = factory->CreateSilencePlaylistItem();
    silence->SetDuration(1);
    Append(container->GetPlaylist(), TRef<IInterface>(silence.get()));
    Append(container->GetPlaylist(), FileItem(second));
    TRef<IPlaylist> playlist = NewPlaylist();
    Append(playlist, Titled(factory->CreateBreakPlaylistItem(), "Wait"));
    Append(playlist, FileItem(first));
    Append(playlist, Titled(factory->CreateDummyPlaylistItem(), "Talk"));
    Append(playlist, TRef<IInterface>(container.get()));
    playlist->SaveToFile(File("list.m3u"));
    const std::string bytes = ReadBytes(File("list.m3u"));
    // Both checks are preconditions: without CR LF ends and directives in the list, a successful
    // run of the player would prove nothing about them.
    ASSERT_NE(bytes.find("\r\n"), std::string::npos);
    ASSERT_NE(bytes.find("#Kestrova"), std::string::npos);

    // -t decodes without any sound output, so no audio device is needed. mpg123 writes its
    // messages to the error stream, hence the redirection.
    const TToolResult played =
        RunTool("mpg123 -t -v -@ " + ShellQuote(File("list.m3u")) + " 2>&1");
    std::vector<std::string> streams;
    for (const std::string& line : Lines(played.output))
        if (line.rfind("Playing MPEG stream", 0) == 0)
            streams.push_back(line);
    // "of 2" is the player's own count of tracks, so a directive taken for a file name would show
    // up here even if it could not be opened.
    EXPECT_EQ(streams, (std::vector<std::string>{"Playing MPEG stream 1 of 2: \xC3\xA4 b.mp3 ...",
                                                 "Playing MPEG stream 2 of 2: c.mp3 ..."}))
        << played.output;
}

} // namespace
} // namespace kestrova::test
