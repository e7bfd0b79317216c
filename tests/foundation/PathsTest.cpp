/*
 * Checks path text handling, the lookup that finds a file whatever the case of its spelling,
 * folder scans, the program folder, and saving that replaces a file whole. Most tests build real
 * files in a temporary folder and compare a result with the exact text expected. Relative paths
 * are resolved from the process's working directory, so a test enters its folder before it calls
 * the functions. Work that changes state of the whole process, such as an open log or the program
 * folder, runs in a forked child that sends its result back as text through a pipe.
 */
#include "foundation/Paths.h"

#include "foundation/Log.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <ostream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::ReadFileBytes;
using testing_support::ScopedEnvironment;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;
using Paths = std::vector<std::string>;

// With a null second argument realpath allocates the result, which is freed here once copied;
// freeing null after a failure does nothing. A path that does not exist gives an empty string.
std::string RealPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    std::string result = resolved ? resolved : "";
    std::free(resolved);
    return result;
}

// Runs the work in a forked child (it may change the working directory or open logs) and
// returns the text it produced; fails the test when the child does not end normally.
std::string RunInChild(const std::function<std::string()>& work) {
    int channel[2];
    if (pipe(channel) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        // The child only writes and the parent only reads, so each closes the end it does not use.
        close(channel[0]);
        const std::string result = work();
        size_t done = 0;
        // A write to a pipe may take fewer bytes than asked, so the loop goes on from the bytes
        // already taken.
        while (done < result.size()) {
            const ssize_t written = write(channel[1], result.data() + done, result.size() - done);
            if (written <= 0)
                _exit(2);
            done += static_cast<size_t>(written);
        }
        // Leaves without unwinding the stack or running exit handlers, so the child neither goes
        // on with the parent's tests nor destroys its copies of the parent's objects.
        _exit(0);
    }
    // The parent's copy of the write end has to go first: while it is open, the read loop below
    // never meets the end of the stream and would hang.
    close(channel[1]);
    std::string result;
    char buffer[4096];
    // Reads to the end before waiting for the child. With the order turned round, a child with
    // more text than the pipe holds would block in write while the parent blocks in waitpid.
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return result;
}

// Sets the length without writing data, so files of several GiB cost hardly any disk space. A
// failed ASSERT returns from this helper only; the calling test goes on.
void MakeSparseFile(const std::string& path, off_t length) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, length), 0);
    close(descriptor);
}

// One call with its result and the text expected. The call runs while the table is being built, so
// whatever it depends on, such as the working directory, must be in place before the table.
struct PathCase {
    const char* call;
    std::string actual;
    std::string expected;
};

TEST(Paths, TextOfPaths) {
    // Some results are less tidy than one might expect and are fixed here on purpose.
    // GetFileNamePart keeps the separator before the name, while GetFileName drops it.
    // GetExtension takes a dot in a folder name when the file name has none. NormalizePath shrinks
    // three slashes to two, and in a path written with backslashes it keeps the doubled separator
    // and the "." part.
    const PathCase cases[] = {
        {"GetDirectoryPart /a/b.txt", GetDirectoryPart("/a/b.txt"), "/a"},
        {"GetDirectoryPart b.txt", GetDirectoryPart("b.txt"), "b.txt"},
        {"GetDirectoryPart a\\b.txt", GetDirectoryPart("a\\b.txt"), "a"},
        {"GetDirectoryPart C:\\a\\b.txt", GetDirectoryPart("C:\\a\\b.txt"), "C:/a"},
        {"GetDirectoryPart normalises", GetDirectoryPart("a//b/./c/d.txt"), "a/b/c"},
        {"GetFileNamePart /a/b.txt", GetFileNamePart("/a/b.txt"), "/b.txt"},
        {"GetFileNamePart a\\b.txt", GetFileNamePart("a\\b.txt"), "/b.txt"},
        {"GetFileNamePart b.txt", GetFileNamePart("b.txt"), "b.txt"},
        {"GetFileName /a/b.txt", GetFileName("/a/b.txt"), "b.txt"},
        {"GetFileName a\\b.txt", GetFileName("a\\b.txt"), "b.txt"},
        {"GetFileName b.txt", GetFileName("b.txt"), "b.txt"},
        {"GetExtension /a.d/b", GetExtension("/a.d/b"), ".d/b"},
        {"GetExtension /a.d\\b", GetExtension("/a.d\\b"), ".d/b"},
        {"GetExtension /a/b", GetExtension("/a/b"), ""},
        {"GetExtension /a/b.png", GetExtension("/a/b.png"), ".png"},
        {"NormalizePath C:\\a\\\\b\\.\\c", NormalizePath("C:\\a\\\\b\\.\\c"), "C:/a//b/./c"},
        {"NormalizePath a//b/./c", NormalizePath("a//b/./c"), "a/b/c"},
        {"NormalizePath three slashes", NormalizePath("a///b"), "a//b"},
        {"NormalizePath mixed", NormalizePath("a\\b/c"), "a/b/c"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.call;
}

// The framework makes a new fixture object for each test, so each starts with a temporary folder
// of its own.
class PathsInTree : public testing::Test {
  protected:
    TempFolder temp;
};

TEST_F(PathsInTree, NativePathResolvesCase) {
    WriteFileBytes(temp / "Oculent/Scans/x.txt", "12345");
    // "Data" and "data" must be two folders here, which takes a case-sensitive file system. Only
    // "Data" holds a file "b".
    WriteFileBytes(temp / "Data/a", "upper");
    WriteFileBytes(temp / "data/a", "lower");
    WriteFileBytes(temp / "Data/b", "only upper");
    ScopedWorkingDirectory inside(temp.Path());

    // Components are settled from left to right, without going back. For "data/b" the folder
    // "data" matches exactly and is kept, though only "Data" holds "b", so the result names no
    // file. "DATA/a" has no exact match and takes "Data", since 'D' (68) sorts before 'd' (100).
    // From the first component not found, the rest stays as written, with its separators turned
    // round.
    const PathCase cases[] = {
        {"backslashes and case", NativePath("Oculent\\scans\\x.txt"), "Oculent/Scans/x.txt"},
        {"every component", NativePath("OCULENT/SCANS/X.TXT"), "Oculent/Scans/x.txt"},
        {"as written", NativePath("Oculent/Scans/x.txt"), "Oculent/Scans/x.txt"},
        {"absolute", NativePath(temp.Path() + "\\oculent\\scans\\x.txt"), temp / "Oculent/Scans/x.txt"},
        {"dot and double separator", NativePath("./oculent//scans/x.txt"), "./Oculent//Scans/x.txt"},
        {"exact spelling wins", NativePath("data/a"), "data/a"},
        {"first case variant in byte order", NativePath("DATA/a"), "Data/a"},
        {"exact folder wins over a variant holding the file", NativePath("data/b"), "data/b"},
        {"missing file kept", NativePath("oculent/scans/new.txt"), "Oculent/Scans/new.txt"},
        {"missing tail kept", NativePath("oculent\\Missing\\Deeper\\X.txt"), "Oculent/Missing/Deeper/X.txt"},
        {"trailing separator", NativePath("oculent\\logs\\"), "Oculent/logs/"},
        {"folder with trailing separator", NativePath("oculent\\scans\\"), "Oculent/Scans/"},
        {"empty", NativePath(""), ""},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.call;
}

// The program folder holds the executable "oculent" beside the data folder "Oculent".
TEST_F(PathsInTree, NativePathNeverTakesAFileForAFolder) {
    WriteFileBytes(temp / "oculent", "program");
    WriteFileBytes(temp / "DATA", "a file sorted before the folder");
    WriteFileBytes(temp / "data/x", "in the folder");
    ScopedWorkingDirectory inside(temp.Path());

    // A component with more path behind it must be a folder. "Data/x" therefore passes over the
    // file "DATA", which sorts first, and takes "data". "Oculent/Logs/View.log" keeps its
    // spelling, because its one case variant is the program file and nothing could be created
    // below that.
    const PathCase cases[] = {
        {"data folder not made yet", NativePath("Oculent/Logs/View.log"), "Oculent/Logs/View.log"},
        {"folder variant after a file variant", NativePath("Data/x"), "data/x"},
        {"last component may be a file", NativePath("OCULENT"), "oculent"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.call;
}

TEST_F(PathsInTree, FileHelpersGoThroughNativePath) {
    WriteFileBytes(temp / "Oculent/Scans/x.txt", "12345");
    ScopedWorkingDirectory inside(temp.Path());
    EXPECT_TRUE(FileExists("oculent\\scans\\X.TXT"));
    EXPECT_EQ(GetFileLength("oculent\\scans\\X.TXT"), 5);
    EXPECT_EQ(ReadWholeFile("oculent\\scans\\X.TXT"), (std::vector<unsigned char>{'1', '2', '3', '4', '5'}));

    Paths seen;
    ForEachFile("OCULENT\\SCANS\\", false, [&](const std::string& path) { seen.push_back(path); });
    // The path handed to the callback has the spelling found on disk, not the one asked for.
    EXPECT_EQ(seen, (Paths{"Oculent/Scans/x.txt"}));
}

TEST_F(PathsInTree, MissingAndSpecialFiles) {
    WriteFileBytes(temp / "empty", "");
    WriteFileBytes(temp / "folder/inside", "x");
    ASSERT_EQ(mkfifo((temp / "pipe").c_str(), 0600), 0);

    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(temp / "missing"));
    // A length of 0 stands for a missing file as well as an empty one; only FileExists tells them
    // apart.
    EXPECT_EQ(GetFileLength(temp / "missing"), 0);
    EXPECT_TRUE(ReadWholeFile(temp / "missing").empty());

    EXPECT_TRUE(FileExists(temp / "empty"));
    EXPECT_EQ(GetFileLength(temp / "empty"), 0);
    EXPECT_TRUE(ReadWholeFile(temp / "empty").empty());

    // A folder or a pipe is not a file (opening the pipe must not block).
    EXPECT_FALSE(FileExists(temp / "folder"));
    EXPECT_EQ(GetFileLength(temp / "folder"), 0);
    EXPECT_FALSE(FileExists(temp / "pipe"));
}

TEST_F(PathsInTree, ReadsWholeFiles) {
    const std::string bytes = testing_support::RandomBytes(100000, 7);
    WriteFileBytes(temp / "data.bin", bytes);
    const std::vector<unsigned char> read = ReadWholeFile(temp / "data.bin");
    EXPECT_EQ(std::string(read.begin(), read.end()), bytes);
    EXPECT_EQ(GetFileLength(temp / "data.bin"), 100000);
}

TEST_F(PathsInTree, FilesOf2GiBOrMoreAreUnreadable) {
    // INT32_MAX is 2 GiB less one byte, the largest length accepted. The cast comes before the + 1
    // so that the sum does not overflow an int. The 5 GiB file guards against a length cut to 32
    // bits, which would come out as a believable 1 GiB.
    MakeSparseFile(temp / "largest", INT32_MAX);
    MakeSparseFile(temp / "too large", static_cast<off_t>(INT32_MAX) + 1);
    MakeSparseFile(temp / "far too large", static_cast<off_t>(5) << 30);
    EXPECT_EQ(GetFileLength(temp / "largest"), INT32_MAX);
    EXPECT_EQ(GetFileLength(temp / "too large"), 0);
    EXPECT_EQ(GetFileLength(temp / "far too large"), 0);
    EXPECT_TRUE(ReadWholeFile(temp / "too large").empty());
}

TEST_F(PathsInTree, UnreadableLargeFileIsLoggedOnceWithItsPath) {
    // Created under "scans" but asked for under "Scans" below, so finding this text in the log
    // shows that the path found on disk is logged.
    const std::string large = temp / "scans/too large.bin";
    std::filesystem::create_directories(temp / "scans");
    MakeSparseFile(large, static_cast<off_t>(INT32_MAX) + 1);
    // The child owns the log, so nothing of it stays registered in this process.
    const std::string result = RunInChild([&] {
        OpenThreadLog("Paths", temp.Path() + "/");
        return std::to_string(GetFileLength(temp / "Scans/too large.bin"));
    });
    EXPECT_EQ(result, "0");

    Paths logs;
    for (const auto& entry : std::filesystem::directory_iterator(temp / "Logs"))
        logs.push_back(entry.path().string());
    ASSERT_EQ(logs.size(), 1u);
    const std::string text = ReadFileBytes(logs[0]);
    // One line end in the whole log means one entry. The child left through _exit, which flushes
    // no stdio buffers, so the entry had to reach the file before that.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find(large), std::string::npos) << text;
    EXPECT_NE(text.find("|GetFileLength "), std::string::npos) << text;
}

// A tree with visible and hidden entries, a pipe and a link back to its parent.
class FolderScan : public PathsInTree {
  protected:
    void SetUp() override {
        root = temp / "root/";
        for (const char* file : {"B", "a", "b/c", "d", ".hidden", ".hiddenfolder/e"})
            WriteFileBytes(root + file, file);
        // The link text ".." is resolved from "b", so "b/up" is the root again, and a walk that
        // followed it would go round in circles.
        ASSERT_EQ(symlink("..", (root + "b/up").c_str()), 0);
        ASSERT_EQ(mkfifo((root + "pipe").c_str(), 0600), 0);
    }

    Paths Visit(const std::string& folder, bool recursive) {
        Paths seen;
        ForEachFile(folder, recursive, [&](const std::string& path) { seen.push_back(path); });
        return seen;
    }

    std::string root;
};

TEST_F(FolderScan, ForEachFileInByteOrder) {
    // Byte order puts "B" (66) before "a" (97), and the folder "b" is walked at its own place
    // between "a" and "d". Hidden entries, the pipe and the link to a folder are left out.
    EXPECT_EQ(Visit(root, true), (Paths{root + "B", root + "a", root + "b/c", root + "d"}));
    EXPECT_EQ(Visit(root, false), (Paths{root + "B", root + "a", root + "d"}));
    // A folder given without its separator still gives whole paths.
    EXPECT_EQ(Visit(temp / "root/b", true), (Paths{root + "b/c"}));
}

TEST_F(FolderScan, ForEachFileReportsLinksToFiles) {
    // "e" leads to the file "a" and is reported under its own name; "f" leads nowhere and is left
    // out.
    ASSERT_EQ(symlink("a", (root + "e").c_str()), 0);
    ASSERT_EQ(symlink("missing", (root + "f").c_str()), 0);
    EXPECT_EQ(Visit(root, false), (Paths{root + "B", root + "a", root + "d", root + "e"}));
}

TEST_F(FolderScan, ScanDirectoryTreeFiltersAndSorts) {
    for (const char* file : {"b.png", "a.png", "c.txt", ".h.png", "sub/x.png", "sub/y.txt", "a-b/z.png"})
        WriteFileBytes(temp / "shots/" + file, "x");
    const std::string shots = temp / "shots";

    DirectoryNode flat;
    ScanDirectoryTree(flat, shots, ".png", false);
    EXPECT_EQ(flat.path, shots);
    EXPECT_EQ(flat.files, (Paths{shots + "/a.png", shots + "/b.png"}));
    EXPECT_TRUE(flat.children.empty());

    DirectoryNode tree;
    ScanDirectoryTree(tree, shots, ".png", true);
    ASSERT_EQ(tree.children.size(), 2u);
    // Children are sorted by path: "a-b/" comes before "sub/".
    EXPECT_EQ(tree.children[0].path, shots + "/a-b/");
    // A child's path already ends in a separator and the file name is joined with one more, hence
    // the double slash. The top folder was given without one, so its own files have a single
    // slash.
    EXPECT_EQ(tree.children[0].files, (Paths{shots + "/a-b//z.png"}));
    EXPECT_EQ(tree.children[1].path, shots + "/sub/");
    EXPECT_EQ(tree.children[1].files, (Paths{shots + "/sub//x.png"}));
    // A node's own files come before those of its children. That differs from ForEachFile, which
    // visits a folder at its sorted place among the files.
    EXPECT_EQ(FlattenDirectoryTree(tree),
              (Paths{shots + "/a.png", shots + "/b.png", shots + "/a-b//z.png", shots + "/sub//x.png"}));

    DirectoryNode everything;
    ScanDirectoryTree(everything, root, "", true); // the loop link is not followed
    EXPECT_EQ(FlattenDirectoryTree(everything), (Paths{root + "/B", root + "/a", root + "/d", root + "/b//c"}));
}

TEST_F(FolderScan, ChildrenSortedByPath) {
    // By name "a" < "a-b", by path "a-b/" < "a/".
    for (const char* file : {"a/1", "a-b/2"})
        WriteFileBytes(temp / "order/" + file, "x");
    // '-' is 45 and '/' is 47, so the separator at the end of a child's path decides the order.
    DirectoryNode tree;
    ScanDirectoryTree(tree, temp / "order", "", true);
    ASSERT_EQ(tree.children.size(), 2u);
    EXPECT_EQ(tree.children[0].path, temp / "order/a-b/");
    EXPECT_EQ(tree.children[1].path, temp / "order/a/");
}

TEST_F(FolderScan, UnlistableFoldersGiveNothing) {
    // The second entry is a regular file named as if it were a folder.
    Paths folders = {temp / "missing/", root + "a/"};
    const std::string locked = temp / "locked/";
    WriteFileBytes(locked + "secret", "x");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    if (geteuid() != 0) // permissions do not stop root
        folders.push_back(locked);
    for (const std::string& folder : folders) {
        EXPECT_TRUE(Visit(folder, true).empty()) << folder;
        DirectoryNode node;
        // Filled beforehand to show that a scan that finds nothing still empties the node.
        node.files.push_back("stale");
        ScanDirectoryTree(node, folder, "", true);
        EXPECT_TRUE(node.files.empty()) << folder;
        EXPECT_TRUE(node.children.empty()) << folder;
    }
}

TEST(Paths, WorkingDirectory) {
    TempFolder temp;
    ScopedWorkingDirectory inside(temp.Path());
    // Resolved first, because the temporary folder may be reached through a link while the system
    // reports the real path.
    const std::string expected = RealPath(temp.Path());
    EXPECT_EQ(GetWorkingDirectory(), expected);
    EXPECT_EQ(WorkingDirectory, expected);
    {
        ScopedWorkingDirectory top("/");
        EXPECT_EQ(GetWorkingDirectory(), "/");
    }
}

TEST(Paths, EnterProgramFolder) {
    TempFolder temp;
    const std::string home = temp / "home";
    std::filesystem::create_directories(home);
    // The link /proc/self/exe leads to the running program. A forked child runs the same one, so
    // the folder worked out here holds for it too.
    const std::string executableFolder =
        RealPath(std::filesystem::path(RealPath("/proc/self/exe")).parent_path().string());

    struct Case {
        const char* name;
        const char* oculentHome;
        std::string expected;
    };
    // The expected text is the return value, the WorkingDirectory variable and the real current
    // folder. An empty home counts as unset, while a missing one makes the call fail and leaves
    // both the variable and the folder as they were.
    const Case cases[] = {
        {"home set", home.c_str(), "1|" + RealPath(home) + "|" + RealPath(home)},
        {"home unset", nullptr, "1|" + executableFolder + "|" + executableFolder},
        {"home empty", "", "1|" + executableFolder + "|" + executableFolder},
        {"home missing", (temp / "missing").c_str(), "0|before|" + RealPath(temp.Path())},
    };
    for (const Case& c : cases) {
        const std::string result = RunInChild([&] {
            ScopedEnvironment environment("OCULENT_HOME", c.oculentHome);
            // Starts in a folder that no successful case expects, so a call that did not change
            // folder would show.
            if (chdir(temp.Path().c_str()) != 0)
                return std::string("cannot enter the temporary folder");
            WorkingDirectory = "before";
            const bool entered = EnterProgramFolder();
            return std::string(entered ? "1" : "0") + "|" + WorkingDirectory + "|" + RealPath(".");
        });
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

TEST(Paths, Identity) {
    const std::string host = QueryHostName();
    EXPECT_FALSE(host.empty());
    EXPECT_EQ(host.find('\0'), std::string::npos);
    // gethostname is given one byte less than the array holds, so the last zero stays and the name
    // is terminated even when cut short.
    char expectedHost[1024] = {};
    ASSERT_EQ(gethostname(expectedHost, sizeof expectedHost - 1), 0);
    EXPECT_EQ(host, expectedHost);

    const passwd* user = getpwuid(geteuid());
    EXPECT_EQ(QueryUserName(), user ? std::string(user->pw_name) : std::string("_*_*_*_*_"));
}

TEST(SaveFileReplacing, ReplacesWholeOrLeavesTheOldFile) {
    testing_support::TempFolder folder;
    const std::string path = folder.Path() + "/work.info";
    ASSERT_TRUE(SaveFileReplacing(path, "first"));
    EXPECT_EQ(testing_support::ReadFileBytes(path), "first");
    // The explicit length of 7 keeps the zero in the middle; without it the string would end after
    // "se".
    ASSERT_TRUE(SaveFileReplacing(path, std::string("se\0cond", 7)));
    EXPECT_EQ(testing_support::ReadFileBytes(path), std::string("se\0cond", 7));
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));

    // A failing writer and a folder that cannot be written leave the old file whole.
    EXPECT_FALSE(WriteFileReplacing(path, [](std::ostream& stream) {
        // The text reaches the stream before the writer reports failure, so it must not have gone
        // into the file at the final path.
        stream << "half";
        return false;
    }));
    EXPECT_EQ(testing_support::ReadFileBytes(path), std::string("se\0cond", 7));
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    // The temporary file's place taken by a folder (a failure root meets too).
    std::filesystem::create_directory(path + ".part");
    EXPECT_FALSE(SaveFileReplacing(path, "third"));
    EXPECT_EQ(testing_support::ReadFileBytes(path), std::string("se\0cond", 7));
    EXPECT_FALSE(SaveFileReplacing("", "x"));
    // Missing parent folders are not created for the caller.
    EXPECT_FALSE(SaveFileReplacing(folder.Path() + "/missing/folder/a.info", "x"));
}

} // namespace
