// Saving after every action writes only changes: the same bytes again leave the file alone, while
// new bytes, and a file deleted, edited or replaced from outside, are written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "TestSupport.h"
#include "foundation/SaveFileIfChanged.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Every save replaces the file through a new part file, so a write shows as a new inode.
ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(SaveFileIfChanged, TheSameBytesAgainWriteNothing) {
    testing_support::TempFolder folder;
    const std::string path = folder.Path() + "/Alignment.xml";
    ASSERT_TRUE(SaveFileIfChanged(path, "first"));
    const ino_t written = InodeOf(path);
    ASSERT_NE(written, 0u);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(SaveFileIfChanged(path, "first"));
    EXPECT_EQ(InodeOf(path), written);
    EXPECT_EQ(ReadFileBytes(path), "first");

    ASSERT_TRUE(SaveFileIfChanged(path, "second"));
    EXPECT_NE(InodeOf(path), written);
    EXPECT_EQ(ReadFileBytes(path), "second");
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

TEST(SaveFileIfChanged, AFileChangedFromOutsideIsWrittenAgain) {
    const struct {
        const char* name;
        std::function<void(const std::string& path)> change;
    } cases[] = {
        {"deleted", [](const std::string& path) { std::filesystem::remove(path); }},
        {"edited in place", [](const std::string& path) { WriteFileBytes(path, "edited"); }},
        {"replaced by another file",
         [](const std::string& path) {
             WriteFileBytes(path + ".new", "saved");
             std::filesystem::rename(path + ".new", path);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder folder;
        const std::string path = folder.Path() + "/Alignment.xml";
        ASSERT_TRUE(SaveFileIfChanged(path, "saved"));
        c.change(path);
        const ino_t outside = InodeOf(path);
        ASSERT_TRUE(SaveFileIfChanged(path, "saved"));
        EXPECT_EQ(ReadFileBytes(path), "saved");
        EXPECT_NE(InodeOf(path), outside) << "written, not skipped";
        const ino_t rewritten = InodeOf(path);
        ASSERT_TRUE(SaveFileIfChanged(path, "saved"));
        EXPECT_EQ(InodeOf(path), rewritten) << "and skipped again after";
    }
}

TEST(SaveFileIfChanged, AFailedWriteIsTriedAgainAndReported) {
    testing_support::TempFolder folder;
    const std::string path = folder.Path() + "/Alignment.xml";
    ASSERT_TRUE(SaveFileIfChanged(path, "saved"));
    // The part file's place taken by a folder: the write fails and the old file stays.
    std::filesystem::create_directory(path + ".part");
    EXPECT_FALSE(SaveFileIfChanged(path, "changed"));
    EXPECT_EQ(ReadFileBytes(path), "saved");
    std::filesystem::remove(path + ".part");
    ASSERT_TRUE(SaveFileIfChanged(path, "changed"));
    EXPECT_EQ(ReadFileBytes(path), "changed");
    EXPECT_FALSE(SaveFileIfChanged(folder.Path() + "/missing/folder/a.xml", "x"));
    EXPECT_FALSE(SaveFileIfChanged("", "x"));
}

} // namespace
