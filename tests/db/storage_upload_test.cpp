// Copying uploads into a storage folder: what is refused before anything is copied, an existing
// target that stays as it was, and a copy that fails half-way and leaves nothing behind.
#include "core/exceptions.h"
#include "core/text_file.h"
#include "db/storage_upload.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace kestrova {
namespace {

std::string UploadErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no error";
}

TEST(StorageUploadTest, CopiesAndRefuses) {
    test::TTempFolder folder;
    const std::string source = folder.File("source.mp3");
    WriteFileBytes(source, "audio bytes");
    std::filesystem::create_directories(folder.File("storage"));
    const std::string storage = folder.File("storage");
    WriteFileBytes(folder.File("storage/taken.mp3"), "old bytes");
    struct TCase {
        std::string Name, Folder, Relative, Error;
    };
    const std::vector<TCase> cases = {
        {"URL folder", "http://127.0.0.1/audio/", "new.mp3",
         "Invalid location for storage 2: http://127.0.0.1/audio/"},
        {"empty folder", "", "new.mp3", "Invalid location for storage 2: "},
        {"existing target", storage, "taken.mp3",
         "Cannot copy to " + storage + "/taken.mp3: file exists."},
        {"missing subfolder", storage + "/", "no/such/new.mp3", "No such file or directory"},
        {"copied", storage, "new.mp3", "no error"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(UploadErrorOf([&] { CopyFileToStorageFolder(source, "2", c.Folder, c.Relative); }),
                  c.Error);
        EXPECT_EQ(ReadFileBytes(source), "audio bytes");
        EXPECT_EQ(ReadFileBytes(storage + "/taken.mp3"), "old bytes");
    }
    EXPECT_EQ(ReadFileBytes(storage + "/new.mp3"), "audio bytes");
    EXPECT_FALSE(std::filesystem::exists(storage + "/no"));
}

TEST(StorageUploadTest, AFailedCopyLeavesNoPartialFile) {
    test::TTempFolder folder;
    std::filesystem::create_directories(folder.File("storage"));
    // A folder opens for reading but fails at the first read, after the target was made.
    std::filesystem::create_directories(folder.File("not-a-file"));
    EXPECT_EQ(UploadErrorOf([&] {
                  CopyFileToStorageFolder(folder.File("not-a-file"), "1", folder.File("storage"),
                                          "partial.mp3");
              }),
              "Is a directory");
    EXPECT_FALSE(std::filesystem::exists(folder.File("storage/partial.mp3")));
    // Without write permission (not testable as root, who writes anyway).
    if (::geteuid() == 0)
        return;
    WriteFileBytes(folder.File("source.mp3"), "x");
    std::filesystem::permissions(folder.File("storage"), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_exec);
    EXPECT_EQ(UploadErrorOf([&] {
                  CopyFileToStorageFolder(folder.File("source.mp3"), "1", folder.File("storage"),
                                          "denied.mp3");
              }),
              "Permission denied");
    EXPECT_FALSE(std::filesystem::exists(folder.File("storage/denied.mp3")));
}

} // namespace
} // namespace kestrova
