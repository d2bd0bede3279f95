#include "core/exceptions.h"
#include "core/text_file.h"
#include "support/file_size_limit.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

// What the folder sync saw, and what it answers.
struct TFolderSyncProbe {
    int answer = 0; // errno to fail with, 0 to sync
    int calls = 0;
    bool wasTheFolder = false;
    std::string targetAtSync; // the target's bytes when the folder was synced

    TReplaceFileHooks Hooks(const std::string& folder, const std::string& target) {
        return {.syncFolder = [this, folder, target](int fd) {
            ++calls;
            struct stat given {}, expected {};
            wasTheFolder = ::fstat(fd, &given) == 0 && ::stat(folder.c_str(), &expected) == 0 &&
                           given.st_ino == expected.st_ino && given.st_dev == expected.st_dev;
            targetAtSync = ReadBytes(target);
            if (answer == 0) return ::fsync(fd);
            errno = answer;
            return -1;
        }};
    }
};

TEST(WriteFileReplacing, SyncsTheFolderAfterTheRename) {
    struct TCase {
        int answer;
        bool raises;
    };
    const TCase cases[] = {
        {0, false},
        {EIO, true},     // the new entry may not be on the disk: the save must not look done
        {EINVAL, false}, // a file system that cannot sync folders
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.answer);
        TTempFolder folder;
        std::string target = folder.File("playlist.m3u");
        WriteBytes(target, "old");
        TFolderSyncProbe probe;
        probe.answer = c.answer;
        bool raised = false;
        try {
            WriteFileReplacing(target, "new", probe.Hooks(folder.Path(), target));
        } catch (const EInOutError& e) {
            raised = true;
            EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
        }
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(probe.calls, 1);
        EXPECT_TRUE(probe.wasTheFolder) << "the synced descriptor is not the target's folder";
        EXPECT_EQ(probe.targetAtSync, "new") << "the folder was synced before the rename";
        EXPECT_EQ(ReadBytes(target), "new");
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator{}), 1)
            << "the temporary file stayed";
    }
}

TEST(WriteFileReplacing, WithoutHooksWritesAndKeepsTheMode) {
    TTempFolder folder;
    std::string target = folder.File("settings.ini");
    WriteBytes(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    WriteFileReplacing(target, "new");
    EXPECT_EQ(ReadBytes(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Pieces of every size reach the file in order: small ones gathered, one larger than the
// writer's buffer between them, empty ones, none at all.
TEST(WriteFileReplacing, PiecesFromAProducerReachTheFileInOrder) {
    struct TPiecesCase {
        const char* name;
        std::vector<size_t> sizes;
    };
    const TPiecesCase cases[] = {
        {"none", {}},
        {"one empty", {0}},
        {"many small past the buffer", std::vector<size_t>(3000, 37)},
        {"small, huge, small", {5, 0, 200000, 3, 65536, 1}},
        {"exactly the buffer", {65536, 65536}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempFolder folder;
        const std::string target = folder.File("list.kvp");
        WriteBytes(target, "old");
        std::string expected;
        char next = 'a';
        WriteFileReplacing(target, [&](const TByteSink& sink) {
            for (size_t size : c.sizes) {
                std::string piece(size, next);
                next = next == 'z' ? 'a' : static_cast<char>(next + 1);
                expected += piece;
                sink(piece);
            }
        });
        EXPECT_TRUE(ReadBytes(target) == expected) << "the file differs from the pieces";
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator{}), 1);
    }
}

// A producer that fails half-way (after a part already went to the temporary file) and a disk
// that refuses the bytes both leave the old file whole and no temporary file behind.
TEST(WriteFileReplacing, AFailedProducerOrWriteLeavesTheOldFile) {
    TTempFolder folder;
    const std::string target = folder.File("list.kvp");
    WriteBytes(target, "old");
    EXPECT_THROW(WriteFileReplacing(target,
                                    [](const TByteSink& sink) {
                                        sink(std::string(300000, 'x'));
                                        throw EMessage("the document could not be made");
                                    }),
                 EMessage);
    EXPECT_EQ(ReadBytes(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator{}), 1);

    // A full disk: the writes past the limit fail with EFBIG.
    bool raised = false;
    int piecesAfterTheFailure = 0;
    {
        TFileSizeLimit fullDisk(100000);
        ASSERT_TRUE(fullDisk.Set());
        try {
            WriteFileReplacing(target, [&](const TByteSink& sink) {
                for (int i = 0; i < 40; ++i) sink(std::string(10000, 'y'));
                piecesAfterTheFailure = 40;
            });
        } catch (const EInOutError& e) {
            raised = true;
            EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(raised) << "a failed write was reported as saved";
    EXPECT_EQ(piecesAfterTheFailure, 40); // the producer runs to its end; the error comes after
    EXPECT_EQ(ReadBytes(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator{}), 1);
}

} // namespace
} // namespace kestrova::test
