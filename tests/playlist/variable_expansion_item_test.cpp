// Variables whose source is a playlist item: its texts, cue positions, and the file codes.

#include "core/cue_positions.h"
#include "core/enum_names.h"
#include "core/variable_expansion.h"
#include "playlist_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova::test {
namespace {

// An item with cue positions, as the cueable kinds have them.
class TCueableTestItem : public TTestPlaylistItem {
    KESTROVA_CLASS(TCueableTestItem)
public:
    using TTestPlaylistItem::TTestPlaylistItem;
    // picCueable is what tells this item from the plain test item, for which %c expands to
    // nothing.
    TPlaylistItemCapabilities GetCapabilities() override { return {picPlayable, picCueable}; }
    TTimeValue GetCuePosition(TCuePositionType iType) override {
        // The enum value serves directly as the index, so each type passed in has to be one that
        // TCuePositions has a place for.
        return m_positions[static_cast<size_t>(iType)];
    }
    void SetCuePosition(TCuePositionType iType, TTimeValue iValue) override {
        m_positions[static_cast<size_t>(iType)] = iValue;
    }

private:
    // The braces set all positions to zero, so one that was never set reads as 0.
    TCuePositions m_positions{};
};
KESTROVA_CLASS_IMPL(TCueableTestItem)

// An item of an audio file whose handler reads one tag.
class TFileTestItem : public TTestPlaylistItem, public virtual IFilePlaylistItem {
    KESTROVA_CLASS(TFileTestItem)
public:
    using TTestPlaylistItem::TTestPlaylistItem;
    std::string fileName;
    std::string GetFilename() override { return fileName; }
    // An unknown tag gives an empty text and no error, which is why %i{GENRE} vanishes from the
    // expanded text.
    std::string GetFileTagData(const std::string& iName) override {
        return iName == "ALBUM" ? "Blue Album" : "";
    }
    // The expansion reads only the name and the tag data above.
    void SetFilename(const std::string& iValue) override { fileName = iValue; }
    TRef<IStream> GetFileData() override { return {}; }
    void SetFileData(const TRef<IStream>&) override {}
    bool LoadKMD() override { return false; }
    void SaveKMD() override {}
    TCuePositionTypes UpdateTilde() override { return {}; }
    TRef<IFileTypeHandler> GetFileTypeHandler() override { return {}; }
    TRef<IStream> CreateFileStream() override { return {}; }
};
KESTROVA_CLASS_IMPL(TFileTestItem)

class VariableExpansionItemTest : public TPlaylistFixture {
protected:
    // The number is the source of %d and %e; the default of 1.5 lets tests of other codes leave it
    // out.
    std::string Expand(const std::string& text, const TRef<IInterface>& item, double number = 1.5,
                       const TExpandOptions& options = {}) {
        return ExpandVariables(text, Inst(), item, number, TDateTime(), "", options);
    }
    TRef<TPlaylistItem> PlainItem() {
        auto item = NewItem();
        // Joins the changes below into one update, which closes when the function returns.
        TUpdateBracket bracket(item.get());
        item->SetTitle("Song");
        item->GetArtists()->Add("Ann");
        // Two artists are needed to show that %a joins the names with a slash.
        item->GetArtists()->Add("Bob");
        item->SetComment("note");
        item->SetItemType(pitMusic);
        item->SetEndType("Fade");
        item->SetDatabaseID("4711");
        item->SetExternalID("EXT-9");
        item->SetIconFilename("icon.png");
        item->GetIconData()->SetBase64String("iVBORw0KGgo=");
        // Year is the only attribute, so %u{Genre} shows what a missing one gives: an empty text.
        item->GetAttributes()->AddValue("Year", "1999");
        return item;
    }
    // The name is stored as it is and no file has to exist, since the codes tested here work on
    // the name and on GetFileTagData.
    TRef<TFileTestItem> FileItem(const std::string& name) {
        auto item = New<TFileTestItem>(Inst());
        item->fileName = name;
        return item;
    }
};

TEST_F(VariableExpansionItemTest, ItemCodes) {
    auto item = PlainItem();
    // %d is the number times ten million, so 1.5 becomes 15000000, while %e prints it as it is. In
    // the last case all six codes come out empty and only the five bars remain.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"%a - %b", "Ann/Bob - Song"},
        {"%C|%U|%V|%E", "note|4711|EXT-9|Fade"},
        {"%I|%J", "Music|" + PlaylistItemTypeCaption(pitMusic)},
        {"%k|%K", "icon.png|iVBORw0KGgo="},
        {"%u{Year}|%u{Genre}", "1999|"},
        {"%d|%e", "15000000|1.5"},
        // Cue positions need a cueable item, file codes a file item.
        {"%c{CueOut}|%1|%2|%3|%4|%i{ALBUM}", "|||||"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Expand(text, TRef<IInterface>(item.get())), expected) << text;
}

TEST_F(VariableExpansionItemTest, NumberCodesNeedAnItem) {
    // Without an item both codes are empty, even though a number is passed.
    EXPECT_EQ(Expand("%d|%e", nullptr), "|");
    EXPECT_EQ(Expand("%d", TRef<IInterface>(PlainItem().get()), -0.25), "-2500000");
    // 1e300 times ten million doesn't fit into a 64-bit integer, and the code expands to nothing
    // instead of a wrong number.
    EXPECT_EQ(Expand("%d", TRef<IInterface>(PlainItem().get()), 1e300), "");
}

TEST_F(VariableExpansionItemTest, CuePositionsByTheirStoredNames) {
    auto item = New<TCueableTestItem>(Inst());
    item->SetCuePosition(ptCueOut, 183.5);
    item->SetCuePosition(ptRamp1, 12.0);
    TRef<IInterface> any(item.get());
    EXPECT_EQ(Expand("%c{CueOut}", any), "183.5");
    EXPECT_EQ(Expand("%c{Ramp1}", any), "12");
    // The name has to match exactly: other case, the enum's prefix or no name at all each give an
    // empty text, although the position is set.
    EXPECT_EQ(Expand("%c{cueout}|%c{ptCueOut}|%c", any), "||");

    // The settings are passed by pointer, so they have to live through the call. They apply to cue
    // positions and to the number alike.
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    EXPECT_EQ(Expand("%c{CueOut} %e", any, 2.25, {.Settings = &comma}), "183,5 2,25");
}

TEST_F(VariableExpansionItemTest, FileCodes) {
    // The two escaped bytes are one UTF-8 letter. The literal is split after them because the "a"
    // that follows would otherwise be read as another hex digit.
    auto music = FileItem("/music/\xC3\x89"
                          "a b.mp3");
    // %2 is the name with its extension, %3 without it, and %4 the first character: both bytes of
    // the letter, not just the first byte.
    EXPECT_EQ(Expand("%2;%3;%4", TRef<IInterface>(music.get())), "\xC3\x89"
                                                                 "a b.mp3;\xC3\x89"
                                                                 "a b;\xC3\x89");
    EXPECT_EQ(Expand("%1", TRef<IInterface>(music.get())), "/music/\xC3\x89"
                                                           "a b.mp3");
    EXPECT_EQ(Expand("%i{ALBUM}|%i{GENRE}", TRef<IInterface>(music.get())), "Blue Album|");

    // Stored names may use either separator.
    auto windows = FileItem("D:\\Music\\a.mp3");
    EXPECT_EQ(Expand("%2|%3|%4", TRef<IInterface>(windows.get())), "a.mp3|a|a");

    auto relative = FileItem("songs/../b.flac");
    // A relative name is completed with the current folder and "songs/.." is folded away; the test
    // creates no such folder.
    EXPECT_EQ(Expand("%1", TRef<IInterface>(relative.get())),
              (std::filesystem::current_path() / "b.flac").string());
}

TEST_F(VariableExpansionItemTest, ValuesFromItemsAreNotExpandedAgain) {
    auto item = NewItem();
    // Looks like a code itself; the inserted title has to come out as it is, so the expansion must
    // not run over its own result.
    item->SetTitle("%Y");
    EXPECT_EQ(Expand("%b", TRef<IInterface>(item.get())), "%Y");
}

TEST_F(VariableExpansionItemTest, TitlesAreEscapedForPathsAndURLs) {
    auto item = NewItem();
    item->SetTitle("../x/y");
    TRef<IInterface> any(item.get());
    // Only inserted values are escaped: the slash after "rec" stays a separator, while those of
    // the title become underscores and can't lead into another folder.
    EXPECT_EQ(Expand("rec/%b.mp3", any, 0, {.Escaping = vePath}), "rec/.._x_y.mp3");
    item->SetTitle("Rock & Roll");
    // The question mark and equals sign of the text stay. The ampersand of the title becomes %26,
    // as it would otherwise start a new URL parameter.
    EXPECT_EQ(Expand("http://h/?t=%b", any, 0, {.Escaping = veURL}),
              "http://h/?t=Rock%20%26%20Roll");
    EXPECT_EQ(Expand("%b", any), "Rock & Roll");
}

} // namespace
} // namespace kestrova::test
