/*
 * Checks the path helpers: the data folder token, prefixes, names and extensions, kinds of
 * location, network paths and system folders. Most work on the text alone, so the paths used need
 * not exist. Backslashes are accepted as delimiters beside slashes, and letter case counts in
 * paths but not in the prefixes that mark a kind of location.
 */
#include "core/paths.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kestrova::test {

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override { m_instance->SetRootFolder("/srv/kestrova/data/"); }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(m_instance.get()); }
    TRef<TTestInstance> m_instance = NewTestInstance();
};

TEST_F(DataFolderTest, AbbreviateWritesTheTokenWithASlash) {
    // The folder itself stays as it is; only a path below it gets the token.
    EXPECT_EQ(AbbreviateDataFolder(Instance(), "/srv/kestrova/data"), "/srv/kestrova/data");
    EXPECT_EQ(AbbreviateDataFolder(Instance(), "/srv/kestrova/data/a.mp3"), "$DATAFOLDER/a.mp3");
    EXPECT_EQ(AbbreviateDataFolder(Instance(), "/srv/Kestrova/data/a.mp3"),
              "/srv/Kestrova/data/a.mp3");
    EXPECT_EQ(AbbreviateDataFolder(Instance(), "/other/a.mp3"), "/other/a.mp3");
}

TEST_F(DataFolderTest, ExpandReadsEitherDelimiter) {
    EXPECT_EQ(ExpandDataFolder(Instance(), "$DATAFOLDER\\music\\a.mp3"),
              "/srv/kestrova/data/music/a.mp3");
    EXPECT_EQ(ExpandDataFolder(Instance(), "$DATAFOLDER/music/a.mp3"),
              "/srv/kestrova/data/music/a.mp3");
    // The token counts only when a delimiter follows it, so a longer word that begins the same way
    // is left alone.
    EXPECT_EQ(ExpandDataFolder(Instance(), "$DATAFOLDERX/a.mp3"), "$DATAFOLDERX/a.mp3");
    EXPECT_EQ(ExpandDataFolder(Instance(), "/music/a.mp3"), "/music/a.mp3");
    // This root has no slash at its end, unlike the one in SetUp(). Shortening and expanding must
    // still lead back to the same path.
    m_instance->SetRootFolder("/srv/root");
    EXPECT_EQ(ExpandDataFolder(Instance(), AbbreviateDataFolder(Instance(), "/srv/root/x/y.wav")),
              "/srv/root/x/y.wav");
}

TEST(PathsTest, ReplacePathPrefixIsCaseSensitive) {
    EXPECT_EQ(ReplacePathPrefix("/old", "/new/", "/old/a.mp3"), "/new/a.mp3");
    EXPECT_EQ(ReplacePathPrefix("/old", "/new", "/Old/a.mp3"), "/Old/a.mp3");
    // A prefix has to end at a folder boundary, so "/old" does not match "/older".
    EXPECT_EQ(ReplacePathPrefix("/old", "/new", "/older/a.mp3"), "/older/a.mp3");
}

TEST(PathsTest, ExtractFileBaseName) {
    EXPECT_EQ(ExtractFileBaseName("/music/a.b.mp3"), "a.b");
    EXPECT_EQ(ExtractFileBaseName("C:\\music\\song.wav"), "song");
    EXPECT_EQ(ExtractFileBaseName("README"), "README");
}

TEST(PathsTest, ExtractFileExtLooksOnlyAtTheName) {
    EXPECT_EQ(ExtractFileExt("/shows/show.kvp.bak"), ".bak");
    EXPECT_EQ(ExtractFileExt("C:\\shows\\day.KVT"), ".KVT");
    EXPECT_EQ(ExtractFileExt("/shows.d/README"), "");
    EXPECT_EQ(ExtractFileExt("C:\\shows.d\\README"), "");
    EXPECT_EQ(ExtractFileExt("x."), ".");
}

TEST(PathsTest, LocationKinds) {
    // Kind 0 is the answer for whatever matches no other kind. "httpx" falls there because the
    // letters alone, without "://", do not make an address.
    struct Case {
        const char* location;
        int kind;
    } cases[] = {{"HTTP://x", 1}, {"https://x", 1}, {"ftp://x", 1},      {"DB:12", 2},
                 {"ram:1", 3},    {"", 4},          {"/music/a.mp3", 0}, {"httpx", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetLocationKind(c.location), c.kind) << c.location;
}

TEST(PathsTest, UNCPathsByNameAndByMountType) {
    EXPECT_TRUE(IsUNCPath("\\\\server\\share\\a.mp3"));
    EXPECT_TRUE(IsUNCPath("//server/share/a.mp3"));
    // These lines have the form of Linux mountinfo: the fifth field is the mount point, and the
    // file system type follows the lone hyphen. A space in a mount point is written as \040, which
    // has to be decoded before comparing.
    const std::string mounts =
        "22 1 0:21 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:40 / /mnt/share rw,relatime shared:20 - cifs //nas/music rw,vers=3.0\n"
        "41 22 0:41 / /mnt/share\\040two rw - nfs4 nas:/x rw\n"
        "42 40 0:42 / /mnt/share/local rw - ext4 /dev/sdb1 rw\n";
    EXPECT_TRUE(IsUNCPath("/mnt/share/a.mp3", mounts));
    EXPECT_TRUE(IsUNCPath("/mnt/share two/a.mp3", mounts));
    EXPECT_FALSE(IsUNCPath("/mnt/shared/a.mp3", mounts));
    // The deepest mount that contains the path decides. The file lies below the cifs share, but
    // /mnt/share/local is an ext4 mount of its own, so the path is local.
    EXPECT_FALSE(IsUNCPath("/mnt/share/local/a.mp3", mounts));
    EXPECT_FALSE(IsUNCPath("/home/a.mp3", mounts));
    EXPECT_FALSE(IsUNCPath("", mounts));
}

TEST(PathsTest, SystemFolders) {
    EXPECT_EQ(ResolveShellLink("/music/a.lnk"), "/music/a.lnk");
    std::string program = GetProgramFolder();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(program + "test_core"));
    EXPECT_EQ(GetTempFolder().back(), '/');
}

TEST(PathsTest, CommonAppDataFollowsXDG) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The value is copied at once, because the pointer from getenv() may no longer be valid after
    // setenv().
    std::string savedValue = saved ? saved : "";
    const char* home = std::getenv("HOME");
    std::string savedHome = home ? home : "";
    setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    EXPECT_EQ(GetCommonAppDataFolder(), "/tmp/xdg-data");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/station", 1);
    EXPECT_EQ(GetCommonAppDataFolder(), "/home/station/.local/share");
    if (saved)
        setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
}

} // namespace kestrova::test
