// The printable HTML page of a playlist and the escaping of the texts in it.
#include "core/date_time.h"
#include "core/format_date_time.h"
#include "core/utf8.h"
#include "playlist/storage/html_encode.h"
#include "storage_fixture.h"

namespace kestrova::test {
namespace {

// Holds the page tests to two views of one file: the raw bytes, for markup and line ends, and the
// texts an independent HTML parser gets back from it, for the escaping.
class HTMLExportTest : public TStorageFixture {
protected:
    TRef<IPlaylistItem> Silence(const std::string& title, TTimeValue duration) {
        auto item = factory->CreateSilencePlaylistItem();
        item->SetTitle(title);
        item->SetDuration(duration);
        return TRef<IPlaylistItem>(item.get());
    }
    // Writes under the same default name on each call, so a later export replaces the earlier one
    // and File("page.html") is the page last exported. The bytes come back unconverted, which
    // keeps CR and LF visible to the tests.
    std::string Export(const TRef<IPlaylist>& playlist, const std::string& name = "page.html") {
        playlist->SaveToFile(File(name));
        return ReadBytes(File(name));
    }
    // The page as Python's parser reads it (entities resolved): the text of every element of
    // the class, one per line.
    static std::string ParsedTexts(const std::string& page, const std::string& cssClass) {
        // Each start tag sets the flag anew and any end tag clears it, so text is printed when it
        // directly follows a tag whose class attribute equals the wanted name. Unescaped,
        // "<b>x</b>" in an "itemending" cell would print nothing: the tag b clears the flag before
        // "x" is read. Escaped, it arrives as one piece of data and is printed whole.
        const std::string script =
            "import sys, html.parser\n"
            "class P(html.parser.HTMLParser):\n"
            "    def __init__(self):\n"
            "        super().__init__(convert_charrefs=True); self.inside = False\n"
            "    def handle_starttag(self, tag, attrs):\n"
            "        self.inside = ('class', sys.argv[2]) in attrs\n"
            "    def handle_endtag(self, tag):\n"
            "        self.inside = False\n"
            "    def handle_data(self, data):\n"
            "        if self.inside: print(data)\n"
            "P().feed(open(sys.argv[1], encoding='utf-8').read())\n";
        // With "-c" Python puts that option in sys.argv[0], so the page is argv[1] and the class
        // argv[2], as the script expects. The quoting keeps the script's own quotes and line
        // breaks together as one argument.
        return RunTool("python3 -c " + ShellQuote(script) + " " + ShellQuote(page) + " " +
                       ShellQuote(cssClass))
            .output;
    }
    // Looks at each LF for a CR before it and then asks that the text ends with LF: "a\r\nb" fails
    // on its last line and "a\n" on the missing CR. A CR without LF goes unnoticed.
    static bool EveryLineEndsWithCRLF(const std::string& text) {
        for (size_t pos = text.find('\n'); pos != std::string::npos; pos = text.find('\n', pos + 1))
            if (pos == 0 || text[pos - 1] != '\r')
                return false;
        return !text.empty() && text.back() == '\n';
    }
};

TEST(HTMLEncodeTest, EntitiesOfTheTable) {
    struct TCase {
        std::string Text, Expected;
    };
    // Non-ASCII characters are spelled as UTF-8 bytes, so the source file's encoding has no part
    // in the test. A hex escape takes all hex digits that follow it: a new row with a digit or one
    // of the letters a to f right after an escape needs the literal split there.
    const std::vector<TCase> cases = {
        {"Rock & Roll <Live>", "Rock &amp; Roll &lt;Live&gt;"},
        {"\"quoted\"", "&quot;quoted&quot;"},
        {"A^B~C`D", "A&#94;B&#126;C&#96;D"},
        {"Caf\xC3\xA9 \xC3\x84rger \xC3\x9F", "Caf&eacute; &Auml;rger &szlig;"},
        {"\xC2\xA3 \xC2\xB0 \xC2\xBD \xC3\xB7 \xC3\xBF", "&pound; &deg; &frac12; &divide; &yuml;"},
        // Left as they are: eth, times, O with stroke, thorn, copyright, and the euro sign.
        {"\xC3\x90\xC3\x97\xC3\x98\xC3\x9E\xC3\xB0\xC3\xB8\xC3\xBE\xC2\xA9\xE2\x82\xAC",
         "\xC3\x90\xC3\x97\xC3\x98\xC3\x9E\xC3\xB0\xC3\xB8\xC3\xBE\xC2\xA9\xE2\x82\xAC"},
        // A byte that is no UTF-8 is copied, not read as Latin-1.
        {"Caf\xE9 & co", "Caf\xE9 &amp; co"},
        {"plain text", "plain text"},
        {"", ""},
    };
    for (const TCase& row : cases)
        EXPECT_EQ(HTMLEncode(row.Text), row.Expected) << row.Text;

    // Encodes the code points 1 to 255 one at a time and counts those that change. This notices a
    // character added to or dropped from the table even when no row above names it; what it is
    // replaced by is checked in the rows alone.
    int replaced = 0;
    for (char32_t c = 1; c <= 0xFF; ++c) {
        std::string text;
        AppendUtf8(text, c);
        replaced += HTMLEncode(text) != text;
    }
    EXPECT_EQ(replaced, 75);
}

TEST_F(HTMLExportTest, RowsCarryEscapedTextsDurationsAndRamps) {
    KESTROVA_REQUIRE_TOOLS("xmllint", "python3");
    TRef<IPlaylist> playlist = NewPlaylist();
    playlist->SetTitle("Friday & more");
    // The numbers are chosen so that the cue-in shows: 3723.9 s less the cue-in of 2 s leaves
    // 3721.9, printed as 1:02:01 with the fraction dropped. The ramps count from the cue-in too:
    // 10.5 - 2 = 8.5 gives 0:08 and 17 - 2 gives 0:15.
    TRef<IPlaylistItem> rock = Silence("Rock & Roll <Live>", 3723.9);
    rock->GetArtists()->Add("Ann");
    rock->GetArtists()->Add("Bob");
    rock->SetEndType("<b>x</b>");
    rock->SetCuePosition(ptCueIn, 2);
    rock->SetCuePosition(ptRamp1, 10.5);
    rock->SetCuePosition(ptRamp2, 17);
    Append(playlist, TRef<IInterface>(rock.get()));
    Append(playlist, TRef<IInterface>(Silence("A^B~C`D", 5).get()));
    const std::string page = Export(playlist);

    EXPECT_TRUE(EveryLineEndsWithCRLF(page));
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<title>Friday &amp; more</title>"), std::string::npos);
    EXPECT_EQ(page.find("%PLAYLISTTITLE%"), std::string::npos);
    // Compared as one string, so the order of the cells and the line breaks between them are fixed
    // as well. The two artists share one line, joined by a slash.
    const std::string firstRow = "<tr class=\"item\">\r\n"
                                 "<td class=\"itemposition\">1</td>\r\n"
                                 "<td>\r\n"
                                 "<span class=\"itemtitle\">Rock &amp; Roll &lt;Live&gt;</span><br />\r\n"
                                 "<span class=\"itemartist\">Ann/Bob</span><br />\r\n"
                                 "</td>\r\n"
                                 "<td class=\"itemduration\">1:02:01</td>\r\n"
                                 "<td class=\"itemramp\">0:08/0:15</td>\r\n"
                                 "<td class=\"itemending\">&lt;b&gt;x&lt;/b&gt;</td>\r\n"
                                 "</tr>\r\n";
    EXPECT_NE(page.find(firstRow), std::string::npos) << page;
    EXPECT_NE(page.find("<td class=\"itemposition\">2</td>"), std::string::npos);

    // The parser must give back the titles as they were set, in playlist order; the line feeds
    // come from the script's print.
    EXPECT_EQ(ParsedTexts(File("page.html"), "itemtitle"), "Rock & Roll <Live>\nA^B~C`D\n");
    EXPECT_EQ(ParsedTexts(File("page.html"), "itemending"), "<b>x</b>\n");
    // The tool's complaints go to the error stream, so that stream is joined to the output the
    // test compares.
    const TToolResult lint = RunTool("xmllint --html --noout " + ShellQuote(File("page.html")) + " 2>&1");
    EXPECT_EQ(lint.exitCode, 0);
    EXPECT_EQ(lint.output, "");
}

TEST_F(HTMLExportTest, TitleOfThePageAndEmptyPlaylists) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    TRef<IPlaylist> untitled = NewPlaylist();
    TRef<IPlaylist> timed = NewPlaylist();
    TDateTime baseTime;
    // Year, month, day, hour, minute, second and millisecond: 5 March 2024, 14:30. The assertion
    // stops the test here if encoding fails, since the playlist and the expected title both depend
    // on the value.
    ASSERT_TRUE(TryEncodeDateTime({2024, 3, 5, 14, 30, 0, 0}, baseTime));
    timed->SetBaseTime(baseTime);
    struct TCase {
        const char* Name;
        TRef<IPlaylist> Playlist;
        std::string Title;
    };
    // A playlist without a title is named by its base time, and by "Untitled" when it has none.
    // The expected date goes through the program's own formatter, so the test doesn't fix how a
    // date is spelled.
    for (const TCase& row : std::vector<TCase>{{"untitled", untitled, "Untitled"},
                                              {"base time", timed,
                                               FormatDateTimeEx("ddddd t", baseTime)}}) {
        SCOPED_TRACE(row.Name);
        const std::string page = Export(row.Playlist);
        EXPECT_NE(page.find("<title>" + row.Title + "</title>"), std::string::npos) << page;
        EXPECT_NE(page.find("<h1>" + row.Title + "</h1>"), std::string::npos) << page;
        // Compares two opposite conditions, so it demands that the year stands in the page exactly
        // when it stands in the title. For the untitled list the page lacks it (true) and the
        // title has it (false), which differ as wanted.
        EXPECT_NE(page.find("2024") == std::string::npos, row.Title.find("2024") != std::string::npos);
        // Header and footer only.
        EXPECT_EQ(page.find("<tr class=\"item\">"), std::string::npos);
        // Searching backwards from position 0 can match at the very start alone, so this tests how
        // the page begins.
        EXPECT_EQ(page.rfind("<!DOCTYPE html>\r\n", 0), 0u);
        EXPECT_TRUE(page.ends_with("</table>\r\n</body>\r\n</html>\r\n"));
        EXPECT_TRUE(EveryLineEndsWithCRLF(page));
        const TToolResult lint =
            RunTool("xmllint --html --noout " + ShellQuote(File("page.html")) + " 2>&1");
        EXPECT_EQ(lint.exitCode, 0);
        EXPECT_EQ(lint.output, "");
    }
}

// Gives the instance a configuration held in memory, because the exporter takes its line template
// from there and not from an argument.
class CustomTextExportTest : public TStorageFixture {
protected:
    void SetUp() override {
        TStorageFixture::SetUp();
        config = MakeRef<TMemoryConfiguration>();
        instance->SetConfig(TRef<IConfiguration>(config.get()));
    }
    void Fill(const TRef<IPlaylist>& playlist) {
        // The bracket lives until the function returns, so both items are appended within one
        // update.
        TUpdateBracket bracket(playlist.get());
        // The first item lasts 60 s, which puts the start of the second one minute after the base
        // time: 10:00:00 and 10:01:00 in the test below. The half second in 90.5 shows whether a
        // duration keeps its fraction.
        for (auto [title, artist, duration] : {std::tuple{"One", "Ann", 60.0},
                                               std::tuple{"Two", "Bob", 90.5}}) {
            auto item = factory->CreateSilencePlaylistItem();
            item->SetTitle(title);
            item->GetArtists()->Add(artist);
            item->SetDuration(duration);
            Append(playlist, TRef<IInterface>(item.get()));
        }
    }
    // Through the exporter itself: the playlist's SaveToFile hands over a copy, whose times the
    // copy calculates.
    std::string Export(const TRef<IPlaylist>& playlist, const std::string& format) {
        // The template must be stored before the exporter runs; it stays in the configuration
        // until the next call replaces it.
        config->WriteString("Kestrova", "CustomTextExport", "Format", format);
        New<TCustomTextPlaylistExporter>(Inst())->SavePlaylist(playlist, File("list.txt"), nullptr);
        return ReadBytes(File("list.txt"));
    }
    // Asks the playlist for the date, line by line, instead of taking today's, so the expected
    // text still fits when the items fall on different days.
    static std::string Date(const TRef<IPlaylist>& playlist, int32_t index) {
        return FormatDateTimeEx("yyyy-mm-dd", playlist->GetStartTime(index, sttCalculated));
    }

    TRef<TMemoryConfiguration> config;
};

TEST_F(CustomTextExportTest, OneLinePerItemFromTheTemplate) {
    const std::string format = "%Y-%M-%D %h:%m:%s %a - %b";
    TRef<IPlaylist> calculated = NewPlaylist();
    TDateTime baseTime;
    ASSERT_TRUE(TryEncodeDateTime({2024, 3, 5, 10, 0, 0, 0}, baseTime));
    calculated->SetBaseTime(baseTime);
    Fill(calculated);
    // The base time gives the time of day; the date is the program clock's.
    EXPECT_EQ(Export(calculated, format), Date(calculated, 0) + " 10:00:00 Ann - One\r\n" +
                                              Date(calculated, 1) + " 10:01:00 Bob - Two\r\n");
    // A duration is written as a plain number of seconds, with decimals where it has them: 60 but
    // 90.5.
    EXPECT_EQ(Export(calculated, "%b lasts %e s"), "One lasts 60 s\r\nTwo lasts 90.5 s\r\n");
    EXPECT_EQ(Export(calculated, ""), "\r\n\r\n");

    // A list that calculates no times: the date of day -1 in every line.
    TRef<IPlaylist> uncalculated = factory->CreateTemporaryPlaylist();
    Fill(uncalculated);
    // Day 0 of this date count is 1899-12-30, so day -1 is the day before it, at midnight. Both
    // lines show the same time because the second item's start doesn't build on the first one's
    // duration.
    EXPECT_EQ(Export(uncalculated, format),
              "1899-12-29 00:00:00 Ann - One\r\n1899-12-29 00:00:00 Bob - Two\r\n");

    EXPECT_EQ(Export(NewPlaylist(), format), "");
    // This template leaves times out, as the playlist saves a copy that calculates its own.
    config->WriteString("Kestrova", "CustomTextExport", "Format", "%b");
    calculated->SaveToFile(File("saved.txt"));
    EXPECT_EQ(ReadBytes(File("saved.txt")), "One\r\nTwo\r\n");
}

} // namespace
} // namespace kestrova::test
