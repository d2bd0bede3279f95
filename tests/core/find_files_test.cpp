#include "core/exceptions.h"
#include "core/find_files.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kestrova::test {

namespace fs = std::filesystem;

namespace {
// Writes a file below folder, making the folders on the way.
void WriteFileIn(const std::string& folder, const std::string& relative) {
    fs::path file = fs::path(folder) / relative;
    fs::create_directories(file.parent_path());
    WriteBytes(file.string(), "x");
}
} // namespace

class FindFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = m_temp.Path();
        for (const char* f : {"b.mp3", "a.MP3", "README", "notes.txt", "sub1/c.mp3",
                              "sub1/deeper/e.mp3", "sub2/d.Mp3", "sub2/f.wav"})
            WriteFileIn(m_root, f);
    }
    std::string Full(const std::string& relative) const { return m_root + "/" + relative; }

    TTempFolder m_temp;
    std::string m_root;
};

TEST_F(FindFilesTest, MatchesWithoutRegardToCaseInNameOrderLevelByLevel) {
    std::vector<std::string> expected = {Full("a.MP3"), Full("b.mp3"), Full("sub1/c.mp3"),
                                         Full("sub2/d.Mp3"), Full("sub1/deeper/e.mp3")};
    EXPECT_EQ(FindFiles(m_root + "/*.MP3", true), expected);
    EXPECT_EQ(FindFiles(m_root + "/*.mp3", false),
              (std::vector<std::string>{Full("a.MP3"), Full("b.mp3")}));
}

TEST_F(FindFilesTest, StarDotStarMatchesNamesWithoutDots) {
    auto all = FindFiles(m_root + "/*.*", false);
    EXPECT_EQ(all, (std::vector<std::string>{Full("README"), Full("a.MP3"), Full("b.mp3"),
                                             Full("notes.txt")}));
    EXPECT_EQ(FindFiles(m_root + "/?.mp3", false).size(), 2u);
    EXPECT_TRUE(FindFiles(m_root + "/missing/*.*", true).empty());
}

TEST_F(FindFilesTest, ALinkBackToTheRootRaisesInsteadOfLooping) {
    fs::create_directory_symlink(m_root, Full("sub1/back"));
    try {
        FindFiles(m_root + "/*.mp3", true);
        FAIL() << "no error for a folder loop";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Folder loop at " + Full("sub1/back"));
    }
}

TEST_F(FindFilesTest, ALinkToAnotherTreeIsFollowed) {
    TTempFolder other;
    WriteFileIn(other.Path(), "x.mp3");
    fs::create_directory_symlink(other.Path(), Full("sub2/link"));
    auto found = FindFiles(m_root + "/*.mp3", true);
    EXPECT_NE(std::find(found.begin(), found.end(), Full("sub2/link/x.mp3")), found.end());
}

TEST_F(FindFilesTest, ATreeDeeperThanTheLimitRaises) {
    std::string deep = "sub1";
    for (int i = 0; i < 70; ++i)
        deep += "/d";
    WriteFileIn(m_root, deep + "/z.mp3");
    EXPECT_THROW(FindFiles(m_root + "/*.mp3", true), EInOutError);
}

TEST_F(FindFilesTest, CopyFileOrRaise) {
    CopyFileOrRaise(Full("notes.txt"), Full("copy.txt"), false);
    EXPECT_TRUE(fs::exists(Full("copy.txt")));
    try {
        CopyFileOrRaise(Full("b.mp3"), Full("copy.txt"), false);
        FAIL() << "no error for an existing target";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), std::strerror(EEXIST));
    }
    CopyFileOrRaise(Full("b.mp3"), Full("copy.txt"), true);
    EXPECT_THROW(CopyFileOrRaise(Full("nothing"), Full("copy2.txt"), true), EInOutError);
}

} // namespace kestrova::test
