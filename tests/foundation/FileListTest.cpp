// Listing folders for transfers and log pruning.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "foundation/FileList.h"
#include "foundation/Log.h"

namespace {

using testing_support::TempFolder;
using testing_support::WriteFileBytes;

// Keeps the order of the entries, so the comparisons below check the listing order as well as the
// names.
std::vector<std::string> Paths(const std::vector<FileListEntry>& entries) {
    std::vector<std::string> paths;
    for (const FileListEntry& entry : entries)
        paths.push_back(entry.Path);
    return paths;
}

TEST(FileListTest, LeavesOutArchivesDatabasesAndHostNames) {
    TempFolder temp;
    // Only notes.txt may remain. Minnow.txt has the same extension, so it is left out for its
    // name, and Walrus has no extension to be judged by.
    for (const char* name : {"notes.txt", "pack.zip", "prog.pdb", "Minnow.txt", "old.dbf", "x.mapping", "Walrus"})
        WriteFileBytes(temp / name, "x");
    FileList list;
    list.Scan(temp.Path() + "/", false, "");
    EXPECT_EQ(Paths(list.Files), std::vector<std::string>{temp.Path() + "/notes.txt"});
    EXPECT_TRUE(list.Folders.empty());
    // Size counts bytes: one "x" was written.
    EXPECT_EQ(list.Files[0].Size, 1u);
}

TEST(FileListTest, RecursesOneLevel) {
    TempFolder temp;
    WriteFileBytes(temp / "top.txt", "1");
    WriteFileBytes(temp / "a/one.txt", "22");
    // This file lies two levels down. The recursive scan reads the contents of "a", so it lists
    // "a/b" as a folder, but it does not go into "a/b", and two.txt stays out.
    WriteFileBytes(temp / "a/b/two.txt", "333");
    // The .svn folder must appear neither as a folder nor through its files, even when recursing.
    WriteFileBytes(temp / ".svn/entries", "x");
    WriteFileBytes(temp / "c/three.txt", "4444");
    const std::string root = temp.Path() + "/";
    FileList list;
    list.Scan(root, true, "");
    EXPECT_EQ(Paths(list.Folders), (std::vector<std::string>{root + "a", root + "a/b", root + "c"}));
    EXPECT_EQ(Paths(list.Files),
              (std::vector<std::string>{root + "a/one.txt", root + "c/three.txt", root + "top.txt"}));

    // Without recursion the direct subfolders are still named, but their files are not listed.
    FileList flat;
    flat.Scan(root, false, "");
    EXPECT_EQ(Paths(flat.Folders), (std::vector<std::string>{root + "a", root + "c"}));
    EXPECT_EQ(Paths(flat.Files), std::vector<std::string>{root + "top.txt"});
}

TEST(FileListTest, KeepsTheCallersPrefixAndAcceptsBackslashes) {
    TempFolder temp;
    WriteFileBytes(temp / "d/e.txt", "x");
    FileList list;
    // The backslashes only have to work for finding the folder. Each result is the prefix exactly
    // as passed plus the file name, so they reappear in the path.
    list.Scan(temp.Path() + "\\d\\", false, "");
    EXPECT_EQ(Paths(list.Files), std::vector<std::string>{temp.Path() + "\\d\\e.txt"});
}

TEST(FileListTest, FiltersByExactExtension) {
    TempFolder temp;
    // Trailing spaces do not spoil a match and stay in the listed path, while "c.PNG" fails on
    // case and "d.png.bak" on its last extension.
    for (const char* name : {"a.png", "b.png  ", "c.PNG", "d.png.bak", "e.jpg"})
        WriteFileBytes(temp / name, "x");
    FileList list;
    list.Scan(temp.Path() + "/", false, ".png");
    EXPECT_EQ(Paths(list.Files), (std::vector<std::string>{temp.Path() + "/a.png", temp.Path() + "/b.png  "}));
}

TEST(FileListTest, NeitherListsNorEntersLinks) {
    TempFolder temp;
    WriteFileBytes(temp / "outside/secret.txt", "x");
    WriteFileBytes(temp / "sent/plain.txt", "x");
    std::filesystem::create_directory_symlink(temp / "outside", temp / "sent/linked");
    std::filesystem::create_symlink(temp / "outside/secret.txt", temp / "sent/secret.txt");
    FileList list;
    // Recursion is on, so a followed folder link would show up as outside/secret.txt listed below
    // "linked".
    list.Scan(temp.Path() + "/sent/", true, "");
    EXPECT_TRUE(list.Folders.empty());
    EXPECT_EQ(Paths(list.Files), std::vector<std::string>{temp.Path() + "/sent/plain.txt"});
}

TEST(FileListTest, LeavesOutTheThreadsOwnLogHoweverSpelled) {
    TempFolder temp;
    // On a thread of its own: its log ends with it, while the main thread's stays the process's.
    std::thread([&temp] {
        OpenThreadLog("FileListTest", temp.Path() + "/");
        // The log file has to exist on disk before the scan, otherwise its absence from the list
        // would prove nothing; the assertion below checks this.
        Log("listing the log folder");
        const std::string own = GetThreadLogPath();
        // A failed ASSERT returns from this lambda only, so the thread still ends normally and can
        // be joined.
        ASSERT_EQ(own.rfind(temp.Path(), 0), 0u) << own;
        ASSERT_TRUE(testing_support::PathExists(own));
        // A second log in the same folder shows that the scan did read the folder and left out
        // just the thread's own file.
        WriteFileBytes(temp / "Logs/other.log", "x");
        // The + 1 keeps the final slash, since Scan puts names directly behind the prefix it is
        // given.
        const std::string folder = own.substr(0, own.find_last_of('/') + 1);
        std::string backslashed = folder;
        std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
        for (const std::string& spelling : {folder, backslashed}) {
            FileList list;
            list.Scan(spelling, false, "");
            EXPECT_EQ(Paths(list.Files), std::vector<std::string>{spelling + "other.log"}) << spelling;
        }
        // The log's path begins with the temporary folder's full path, so a relative "Logs/"
        // cannot match it as plain text. The working directory belongs to the whole process; the
        // main thread is only waiting in join meanwhile.
        testing_support::ScopedWorkingDirectory inside(temp.Path());
        FileList list;
        list.Scan("Logs/", false, "");
        EXPECT_EQ(Paths(list.Files), std::vector<std::string>{"Logs/other.log"});
    }).join();
}

TEST(FileListTest, MissingFolderListsNothing) {
    TempFolder temp;
    FileList list;
    list.Scan(temp / "missing/", true, "");
    EXPECT_TRUE(list.Files.empty());
    EXPECT_TRUE(list.Folders.empty());
}

TEST(FileListTest, SortsLogsByTimeStamp) {
    FileList list;
    // Compared by date, then time: 20240101 090000, then 20240102 090000, then 20240102 101500.
    list.Files = {{"Oculent/Logs/WsCT 20240102 101500.log", 1},
                  {"Oculent/Logs/Main 20240101 090000.log", 2},
                  {"Oculent/Logs/Rnnr 20240102 090000.log", 3}};
    list.Sort();
    EXPECT_EQ(Paths(list.Files), (std::vector<std::string>{"Oculent/Logs/Main 20240101 090000.log",
                                                           "Oculent/Logs/Rnnr 20240102 090000.log",
                                                           "Oculent/Logs/WsCT 20240102 101500.log"}));
    EXPECT_EQ(list.Files[0].Size, 2u); // whole entries move

    // Only the name part counts, found at the last '\' or '/': not the folders before it, nor
    // the thread tags.
    FileList mixed;
    // Here the stamps run against the thread tags. By tag the order would be Main, Rnnr, WsCT; by
    // stamp it is WsCT (1st), Rnnr (2nd), Main (3rd).
    mixed.Files = {{"C:\\Oculent\\Logs\\Main 20240103 080000.log", 1},
                   {"Oculent/Logs/old/WsCT 20240101 120000.log", 2},
                   {"Logs\\Rnnr 20240102 000000.log", 3}};
    mixed.Sort();
    EXPECT_EQ(Paths(mixed.Files),
              (std::vector<std::string>{"Oculent/Logs/old/WsCT 20240101 120000.log", "Logs\\Rnnr 20240102 000000.log",
                                        "C:\\Oculent\\Logs\\Main 20240103 080000.log"}));

    FileList single;
    // The name "x" holds no time stamp, and a list of one entry must come through Sort unchanged.
    single.Files = {{"x", 7}};
    single.Sort();
    EXPECT_EQ(single.Files[0].Path, "x");
    FileList none;
    none.Sort();
    EXPECT_TRUE(none.Files.empty());
}

TEST(FileListTest, GetFileNameOutsideTheListIsEmpty) {
    FileList list;
    // With two files the valid indexes are 0 and 1, so -1 and 2 lie just outside on either side
    // and give an empty string.
    list.Files = {{"a", 0}, {"b", 0}};
    list.Folders = {{"f", 0}};
    EXPECT_EQ(list.GetFileName(-1), "");
    EXPECT_EQ(list.GetFileName(2), "");
    EXPECT_EQ(list.GetFileName(1), "b");
    EXPECT_EQ(list.GetFolderName(0), "f");
    EXPECT_EQ(list.GetFolderName(1), "");
}

} // namespace
