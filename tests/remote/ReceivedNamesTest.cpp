// Received destination names never leave the folder they are confined to.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "LogCapture.h"
#include "ServiceHost.h"
#include "TestSupport.h"
#include "remote/WinsockDirectory.h"
#include "remote/WinsockFile.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Every path below the folder with its kind and size.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    // The iterator does not descend into links to folders by default, so each entry is listed
    // once, under its real place.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        // Looks at the link itself and not at its target. Otherwise a link replaced by a real file
        // or folder would go unnoticed, and a link without a target would have no kind.
        const fs::file_status status = it->symlink_status();
        std::string kind = fs::is_symlink(status) ? "link" : fs::is_directory(status) ? "folder" : "file";
        if (kind == "file")
            kind += std::to_string(it->file_size());
        entries[it->path().string()] = kind;
    }
    return entries;
}

// The ways in which a name can arrive: for a single file, for a folder in a folder transfer, and
// for a file in a folder transfer.
enum class Route { File, FolderName, FileInFolder };

// The file scripts close after the name, because a client that refuses it reads no further.
json StepsFor(Route route, const std::string& name) {
    switch (route) {
    case Route::File:
        return {{{"op", "send_file"}, {"name", name}, {"data_text", "payload"}, {"close_after", "name"}}};
    case Route::FolderName:
        return {{{"op", "send_folder"}, {"folders", {name}}, {"files", json::array()}}};
    case Route::FileInFolder:
        return {{{"op", "send_folder"},
                 {"folders", json::array()},
                 {"files", {{{"name", name}, {"data_text", "payload"}, {"close_after", "name"}}}}}};
    }
    return {};
}

TEST(ReceivedNamesTest, RefusesNamesLeavingTheRoot) {
    // Covers steps to the parent, rooted paths with either separator, drive letters, and the empty
    // name. The name with a zero byte needs its length of 5 given, or the string would end at the
    // zero. The last two use links made below: "link\x" passes through a folder link to the
    // outside, and "dangling" points to an outside file that does not exist, which writing through
    // the link would create.
    const std::string names[] = {
        "..\\x", "a\\..\\..\\x", "\\etc\\x", "/etc/x",   "C:\\x", "c:x", std::string("a\\b\0c", 5),
        "",      "..",           "link\\x",  "dangling",
    };
    for (Route route : {Route::File, Route::FolderName, Route::FileInFolder}) {
        for (const std::string& name : names) {
            SCOPED_TRACE("route " + std::to_string(static_cast<int>(route)) + " name '" + name + "'");
            testing_support::TempFolder temp;
            // The tree holds both the root and a folder beside it, so the snapshot shows changes
            // on either side of the border. The host's own folder lies outside the tree and cannot
            // disturb the comparison.
            const std::string tree = temp / "tree";
            const std::string root = tree + "/root";
            fs::create_directories(root + "/a/b");
            testing_support::WriteFileBytes(tree + "/outside/keep.txt", "keep");
            fs::create_directory_symlink(tree + "/outside", root + "/link");
            fs::create_symlink(tree + "/outside/new.txt", root + "/dangling");
            const auto before = Snapshot(tree);

            ServiceHost host(temp / "hostside");
            LogCapture log;
            ASSERT_TRUE(host.Start(StepsFor(route, name)));
            TcpSocket socket = host.Connect();
            const ReceiveFolders folders{root, root};
            if (route == Route::File) {
                WinsockFile file;
                EXPECT_FALSE(file.Recv(socket, false, folders));
            } else {
                EXPECT_FALSE(WinsockDirectory::RecvDirectory(socket, "Download\\", "Oculent\\", folders));
            }
            Close(socket);
            host.Finish(); // the host may see the closed connection; only the client side matters here

            std::string shown = name;
            // The log shows control characters as '?', so the name with the zero byte is expected
            // as "a\b?c". The cast keeps bytes from 0x80 up from counting as negative, and so as
            // below 0x20, where char is signed.
            for (char& c : shown) {
                if (static_cast<unsigned char>(c) < 0x20)
                    c = '?';
            }
            EXPECT_TRUE(log.Contains("REFUSED NAME: '" + shown + "'")) << log.Text();
            // An unchanged tree also rules out folders created on the way to a name that was then
            // refused.
            EXPECT_EQ(Snapshot(tree), before);
        }
    }
}

TEST(ReceivedNamesTest, ResolvesPlainNamesInsideTheRoot) {
    testing_support::TempFolder temp;
    fs::create_directories(temp / "root/Download");
    std::string path;
    ASSERT_TRUE(ResolveReceivedName("Download\\.\\a\\\\b.txt", {temp / "root", ""}, path));
    // Backslashes become slashes, while "." and the empty part between two backslashes are
    // dropped.
    EXPECT_EQ(path, temp.Path() + "/root/Download/a/b.txt");
    // Relative to the program folder, confined to its download folder.
    EXPECT_TRUE(ResolveReceivedName("Download\\x", {temp / "root", temp / "root/Download"}, path));
    // This name stays inside the base folder but not inside the download folder, and the second
    // one decides.
    EXPECT_FALSE(ResolveReceivedName("Oculent\\x", {temp / "root", temp / "root/Download"}, path));
    // The confining folder itself is refused as well, as is "." below: a name has to lead to
    // something beneath it.
    EXPECT_FALSE(ResolveReceivedName("Download", {temp / "root", temp / "root/Download"}, path));
    EXPECT_FALSE(ResolveReceivedName(".", {temp / "root", ""}, path));
}

} // namespace
