/*
 * Writes small text files into a temporary folder and checks the description that ReadTextItemFile
 * makes of them. The cases cover the key lines, the comment built from the other lines, the two
 * encodings and the errors that reach the caller. The last test checks which file names count as
 * text items.
 */
#include "core/exceptions.h"
#include "core/text_item_file.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

class TextItemFileTest : public ::testing::Test {
protected:
    TTextItemDescription Read(const std::string& name, const std::string& bytes) {
        WriteBytes(folder.File(name), bytes);
        return ReadTextItemFile(folder.File(name));
    }
    TTempFolder folder;
};

TEST_F(TextItemFileTest, KeyLinesSetTheFieldsAndTheRestIsTheComment) {
    for (const std::string& eol : {std::string("\r\n"), std::string("\n")}) {
        TTextItemDescription d =
            Read("notes.txt", "#TITLE News" + eol + "#DURATION 1:30" + eol + "Read slowly" + eol);
        EXPECT_EQ(d.Title, "News");
        EXPECT_DOUBLE_EQ(d.Duration, 90.0);
        // Comment lines end in CR LF whichever line end the file uses.
        EXPECT_EQ(d.Comment, "Read slowly\r\n");
        EXPECT_EQ(d.Artists, "");
    }
}

TEST_F(TextItemFileTest, ArtistLineAndTitleFromTheFileName) {
    TTextItemDescription d = Read("Morning notes.TXT", "#ARTIST Ann\nfirst\n\nsecond");
    // With no #TITLE line, the title is the file name without its extension. The last line, which
    // has no line end in the file, still gets one in the comment.
    EXPECT_EQ(d.Title, "Morning notes");
    EXPECT_EQ(d.Artists, "Ann");
    EXPECT_DOUBLE_EQ(d.Duration, 0.0);
    EXPECT_EQ(d.Comment, "first\r\n\r\nsecond\r\n");
}

TEST_F(TextItemFileTest, KeysMatchOnlyAtTheStartInUpperCaseWithABlank) {
    TTextItemDescription d = Read("n.txt", " #TITLE a\n#title b\n#TITLEc\n");
    EXPECT_EQ(d.Title, "n");
    EXPECT_EQ(d.Comment, " #TITLE a\r\n#title b\r\n#TITLEc\r\n");
}

TEST_F(TextItemFileTest, Cp1252AndUtf8FilesReadAlike) {
    // A lone E9 byte is not valid UTF-8, so this file has to be read as Cp1252.
    EXPECT_EQ(Read("a.txt", "#TITLE Caf\xe9\n").Title, "Caf\xc3\xa9");
    EXPECT_EQ(Read("b.txt", "#TITLE Caf\xc3\xa9\n").Title, "Caf\xc3\xa9");
}

TEST_F(TextItemFileTest, FailuresPassOn) {
    EXPECT_THROW(ReadTextItemFile(folder.File("missing.txt")), EInOutError);
    // 99999999999 does not fit in 32 bits.
    EXPECT_THROW(Read("big.txt", "#DURATION 99999999999\n"), EConvertError);
}

TEST(TextItemFileNameTest, OnlyTheTxtExtensionInAnyCase) {
    EXPECT_TRUE(IsTextItemFile("/a/notes.txt"));
    EXPECT_TRUE(IsTextItemFile("notes.TxT"));
    // Only the last extension of the last path part counts, and a bare "txt" has none.
    EXPECT_FALSE(IsTextItemFile("notes.txt.mp3"));
    EXPECT_FALSE(IsTextItemFile("/a.txt/notes"));
    EXPECT_FALSE(IsTextItemFile("txt"));
}

} // namespace
} // namespace kestrova::test
