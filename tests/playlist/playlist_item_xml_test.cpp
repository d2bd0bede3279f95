/*
 * Pins down the XML form of a playlist item, both as written and as read. Writing is compared with
 * golden files or searched for single elements; reading starts from short handmade elements, and
 * the getters show what became of them. Several tests join the two by loading what was just saved.
 * Tables of cases cover spellings that must be accepted, replaced by a default or ignored, and the
 * last test shows which fields survive loading into an item already in use.
 */
#include "core/locale_guard.h"
#include "playlist_test_support.h"

namespace kestrova::test {

namespace {

class PlaylistItemXMLTest : public TPlaylistFixture {
protected:
    static std::string Indented(IPlaylistItem& item) { return item.GetXMLUTF8(ofIndent); }
    // Plain substring search, so a bare name such as "Database" also finds "DatabaseID" and
    // closing tags.
    static bool Has(const std::string& element, const std::string& part) {
        return element.find(part) != std::string::npos;
    }
};

} // namespace

TEST_F(PlaylistItemXMLTest, NewItemHoldsItsClassAndTitleOnly) {
    auto item = NewItem();
    EXPECT_EQ(item->GetTitle(), "Test item");
    EXPECT_EQ(item->GetItemType(), pitUnknown);
    EXPECT_EQ(item->GetDuration(), 0.0);
    EXPECT_EQ(item->GetVolumeEnvelope()->GetCount(), 0);
    EXPECT_TRUE(item->GetOptions().Empty());
    EXPECT_EQ(item->GetTiming(), timNormal);
    EXPECT_FALSE(item->GetColored());
    ExpectGolden("new_item.xml", Indented(*item));
    // A bare TPlaylistItem is titled with its class name, unlike the test class above with its own
    // "Test item".
    EXPECT_EQ(New<TPlaylistItem>(Inst())->GetTitle(), "TPlaylistItem");
}

TEST_F(PlaylistItemXMLTest, EveryFieldInItsPlaceAndTheSameBytesAfterLoadingAgain) {
    auto item = NewItem();
    FillEveryField(*item);
    const std::string saved = Indented(*item);
    ExpectGolden("full_item.xml", saved);
    auto loaded = NewItem();
    loaded->LoadFromXML(LoadXMLString(saved)->DocumentElement());
    // The golden file says nothing about loading. Saving the loaded item again does, as a field
    // lost on the way would change the text.
    EXPECT_EQ(Indented(*loaded), saved);
    EXPECT_EQ(loaded->GetStopActions()->GetCount(), 2);
    EXPECT_EQ(loaded->GetIconData()->GetBase64String(), "iVBORw0KGgo=");
}

TEST_F(PlaylistItemXMLTest, ReferenceDocumentsAreWellFormed) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    for (const char* name : {"new_item.xml", "full_item.xml"}) {
        // An outside parser checks the golden files, since comparing bytes with them cannot tell
        // whether they are well-formed.
        const std::string path = std::string(KESTROVA_TEST_DATA_DIR) + "/" + name;
        EXPECT_EQ(RunTool("xmllint --noout " + ShellQuote(path) + " 2>&1").exitCode, 0) << name;
    }
}

TEST_F(PlaylistItemXMLTest, NumbersAreWrittenWithADotWhateverTheLocale) {
    // Has to be in force before anything is written. German uses a decimal comma, so a number
    // formatted by the locale would come out as 215,250.
    TLocaleGuard german("de_DE.UTF-8");
    KESTROVA_REQUIRE_LOCALE(german);
    auto item = NewItem();
    item->SetDuration(215.25);
    item->GetVolumeEnvelope()->AddPoint(1.5, -6.5f, "");
    const std::string element = ElementOf(*item);
    EXPECT_TRUE(Has(element, "<Duration>215.250</Duration>")) << element;
    EXPECT_TRUE(Has(element, "<EnvelopePoint Position=\"1.500\" Value=\"-6.5\"/>")) << element;
    // Read back while the German locale still holds, so the dot must be understood on loading too.
    auto loaded = ItemFromXML(item->GetFilteredXML({}));
    EXPECT_EQ(loaded->GetDuration(), 215.25);
}

TEST_F(PlaylistItemXMLTest, TimingAndFixedTime) {
    auto hard = NewItem();
    hard->SetTiming(timHard);
    // A TDateTime counts days, so 14.5 / 24 is 14:30:00, and the 0.25 further down is 06:00:00.
    hard->SetFixTime(TDateTime(14.5 / 24.0));
    EXPECT_TRUE(Has(ElementOf(*hard), "<Timing>Hard</Timing><FixTime>14:30:00</FixTime>"))
        << ElementOf(*hard);
    auto backtimed = NewItem();
    backtimed->SetTiming(timBacktimed);
    backtimed->SetFixTime(TDateTime(0.25));
    EXPECT_TRUE(Has(ElementOf(*backtimed), "<Timing>Backtimed</Timing>"));
    // The fixed time was set, yet it is not written for a backtimed item.
    EXPECT_FALSE(Has(ElementOf(*backtimed), "FixTime"));

    struct TCase {
        const char* children;
        TTiming timing;
        double fixTimeHours;
    };
    // A fixed time without Timing means timHard, even if it cannot be read: 25:00:00 gives hard
    // timing at hour 0. Two option names are turned into a timing. Unknown names, and names in the
    // wrong case such as "hard", give timNormal.
    const TCase cases[] = {
        {"<FixTime>14:30:00</FixTime>", timHard, 14.5},
        {"<Timing>Soft</Timing><FixTime>06:00:00</FixTime>", timSoft, 6},
        {"<Options><SoftFixedTime/></Options>", timSoft, 0},
        {"<Options><NoBacktiming/></Options>", timExcluded, 0},
        {"<Options><Bogus/></Options>", timNormal, 0},
        {"<Timing>Bogus</Timing>", timNormal, 0},
        {"<Timing>hard</Timing>", timNormal, 0},
        {"<FixTime>25:00:00</FixTime>", timHard, 0},
    };
    for (const auto& c : cases) {
        auto item = ItemFromXML(std::string("<PlaylistItem Class=\"TestItem\">") + c.children +
                                "</PlaylistItem>");
        EXPECT_EQ(item->GetTiming(), c.timing) << c.children;
        EXPECT_NEAR(item->GetFixTime().Value * 24.0, c.fixTimeHours, 1e-9) << c.children;
        // Options that stand for a timing are used up by it, and unknown ones are dropped, so
        // neither may remain in the set.
        if (std::string(c.children).find("Options") != std::string::npos) {
            EXPECT_TRUE(item->GetOptions().Empty()) << c.children;
        }
    }
}

TEST_F(PlaylistItemXMLTest, ColourIsWrittenRedFirstAndOnlySixHexDigitsRead) {
    auto red = NewItem();
    red->SetColor(0x0000FF);
    red->SetColored(true);
    EXPECT_TRUE(Has(ElementOf(*red), "<Color>#FF0000</Color>"));
    auto mixed = NewItem();
    // The low byte is red: 0x00AB12CD holds red CD, green 12 and blue AB, written as #CD12AB.
    mixed->SetColor(0x00AB12CD);
    mixed->SetColored(true);
    EXPECT_TRUE(Has(ElementOf(*mixed), "<Color>#CD12AB</Color>"));

    struct TCase {
        const char* text;
        bool colored;
        TColor color;
    };
    // Accepted is a # with six hex digits in either case. A missing #, a wrong number of digits or
    // a letter beyond F leaves the item uncoloured, and then the colour value itself is not
    // compared.
    const TCase cases[] = {
        {"#FF0000", true, 0x0000FF},
        {"#cd12ab", true, 0x00AB12CD},
        {"0", false, 0},
        {"#F", false, 0},
        {"#GG0000", false, 0},
        {"", false, 0},
        {"#FF00001", false, 0},
        {"FF0000", false, 0},
        {"255", false, 0},
    };
    for (const auto& c : cases) {
        auto item = ItemFromXML(std::string("<PlaylistItem Class=\"TestItem\"><Color>") + c.text +
                                "</Color></PlaylistItem>");
        EXPECT_EQ(item->GetColored(), c.colored) << c.text;
        if (c.colored) {
            EXPECT_EQ(item->GetColor(), c.color) << c.text;
        }
    }
    // Loading resets the colour flag: an element without "Color" leaves the item uncoloured.
    red->LoadFromXML(LoadXMLString("<PlaylistItem Class=\"TestItem\"/>")->DocumentElement());
    EXPECT_FALSE(red->GetColored());
}

TEST_F(PlaylistItemXMLTest, DatabaseLinkIsWrittenOnlyAsAPair) {
    auto item = NewItem();
    item->SetDatabase("MusicDB");
    item->SetDatabaseID("7");
    // Name and ID are set, but the persistent ID is still empty, and that is the one the pair
    // needs to be written.
    EXPECT_FALSE(Has(ElementOf(*item), "Database"));
    item->SetPersistentDatabaseID("7");
    EXPECT_TRUE(Has(ElementOf(*item), "<Database>MusicDB</Database><DatabaseID>7</DatabaseID>"));
    item->SetDatabase("");
    EXPECT_FALSE(Has(ElementOf(*item), "Database"));

    auto loaded =
        ItemFromXML("<PlaylistItem Class=\"TestItem\"><DatabaseID>12</DatabaseID></PlaylistItem>");
    EXPECT_EQ(loaded->GetDatabaseID(), "12");
    EXPECT_EQ(loaded->GetPersistentDatabaseID(), "12");

    auto source = NewItem();
    // Two different IDs show which one Assign takes: 99 ends up in both fields of the target, and
    // the persistent 1 is dropped.
    source->SetDatabaseID("99");
    source->SetPersistentDatabaseID("1");
    auto target = NewItem();
    target->Assign(TRef<IPersistentListItem>(source.get()));
    EXPECT_EQ(target->GetDatabaseID(), "99");
    EXPECT_EQ(target->GetPersistentDatabaseID(), "99");
}

TEST_F(PlaylistItemXMLTest, FiltersLeaveOutTheirParts) {
    auto item = NewItem();
    FillEveryField(*item);
    struct TCase {
        TPlaylistItemData part;
        const char* left;
    };
    const TCase cases[] = {
        {pidTitle, "<Title>"},
        {pidArtist, "<Artist>"},
        {pidDuration, "<Duration>"},
        {pidColor, "<Color>"},
        {pidTiming, "<Timing>"},
        {pidTiming, "<FixTime>"},
        {pidComment, "<Comment>"},
        {pidItemType, "<Type>"},
        {pidEndType, "<EndType>"},
        {pidIcon, "<IconData>"},
        {pidIcon, "<IconFilename>"},
        {pidAttributes, "<Attributes>"},
        {pidDatabaseLink, "<DatabaseID>"},
        {pidCustomizationFlag, "<Customized/>"},
    };
    const std::string unfiltered = ElementOf(*item);
    for (const auto& c : cases) {
        // Proves that the element is there without the filter; otherwise its absence below would
        // mean nothing. ExternalID belongs to no filter and has to survive them all.
        EXPECT_TRUE(Has(unfiltered, c.left)) << c.left;
        const std::string filtered = ElementOf(*item, {c.part});
        EXPECT_FALSE(Has(filtered, c.left)) << c.left;
        EXPECT_TRUE(Has(filtered, "<ExternalID>EXT-9</ExternalID>")) << c.left;
    }
    EXPECT_TRUE(Has(ElementOf(*item, AllEnumValues<TPlaylistItemData>()),
                    "<ExternalID>EXT-9</ExternalID>"));

    auto customized = NewItem();
    customized->SetOptions({pioCustomized});
    // The filter takes out the flag, not its parent, so an empty Options element remains.
    EXPECT_TRUE(Has(ElementOf(*customized, {pidCustomizationFlag}), "<Options/>"));
    // The value tree keeps the option whatever the filter.
    EXPECT_TRUE(Has(customized->Save()->AsJSon(false, false), R"("Options":["Customized"])"));

    const std::string line = item->GetFilteredXML({});
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // With position 0, rfind can match at the start alone, so a result of 0 means that the line
    // begins with this text.
    EXPECT_EQ(line.rfind(
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><PlaylistItem Class=\"TestItem\">", 0),
              0u);
}

TEST_F(PlaylistItemXMLTest, OlderFormsOfAttributesAndIcon) {
    auto withUserData =
        ItemFromXML("<PlaylistItem "
                    "Class=\"TestItem\"><UserData><Item><Name>Year</Name><Value>1984</Value></Item>"
                    "</UserData></PlaylistItem>");
    EXPECT_EQ(withUserData->GetAttributes()->GetValue("Year"), "1984");

    // A file name wins over embedded data: the name is kept, and Extension and Data have no
    // effect.
    auto withFile = ItemFromXML(
        "<PlaylistItem Class=\"TestItem\"><Picture><Filename>/pictures/logo.jpg</Filename>"
        "<Extension>.png</Extension><Data>iVBORw0KGgo=</Data></Picture></PlaylistItem>");
    EXPECT_EQ(withFile->GetIconFilename(), "/pictures/logo.jpg");
    EXPECT_FALSE(withFile->GetIconData()->HasData());

    // Without a file name the name becomes "unknown" plus the extension, and the data is kept.
    auto withData = ItemFromXML(
        "<PlaylistItem "
        "Class=\"TestItem\"><Picture><Extension>.png</Extension><Data>iVBORw0KGgo=</Data>"
        "</Picture></PlaylistItem>");
    EXPECT_EQ(withData->GetIconFilename(), "unknown.png");
    EXPECT_EQ(withData->GetIconData()->GetBase64String(), "iVBORw0KGgo=");
    // 12 base64 characters make 9 bytes, less one for the single padding sign.
    EXPECT_EQ(withData->GetIconData()->GetSize(), 8);
}

TEST_F(PlaylistItemXMLTest, LoadingClearsListsAndLinksButKeepsTextsItDoesNotSet) {
    auto item = NewItem();
    FillEveryField(*item);
    // The item is full beforehand, so fields the element does not mention show two behaviours:
    // most are emptied, while title, comment, duration and timing keep their old values. Code that
    // loads into a used item must not count on a full reset.
    item->LoadFromXML(
        LoadXMLString("<PlaylistItem Class=\"TestItem\"><Artist>Only</Artist></PlaylistItem>")
            ->DocumentElement());
    EXPECT_EQ(item->GetArtists()->GetCount(), 1);
    EXPECT_EQ(item->GetAttributes()->GetCount(), 0);
    EXPECT_EQ(item->GetDatabase(), "");
    EXPECT_EQ(item->GetExternalID(), "");
    EXPECT_TRUE(item->GetOptions().Empty());
    EXPECT_EQ(item->GetItemType(), pitUnknown);
    EXPECT_EQ(item->GetVolumeEnvelope()->GetCount(), 0);
    EXPECT_EQ(item->GetIconFilename(), "");
    EXPECT_FALSE(item->GetIconData()->HasData());
    EXPECT_EQ(item->GetStartActions()->GetCount(), 0);
    EXPECT_EQ(item->GetStopActions()->GetCount(), 0);
    EXPECT_EQ(item->GetTitle(), "Morning Theme");
    EXPECT_EQ(item->GetComment(), "Fade early & keep it <short>");
    EXPECT_EQ(item->GetDuration(), 215.25);
    EXPECT_EQ(item->GetTiming(), timHard);
}

} // namespace kestrova::test
