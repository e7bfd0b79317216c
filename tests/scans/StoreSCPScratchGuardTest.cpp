// The storage directory is only ever emptied when it is a scratch folder: a wrong setting must
// not delete the program folder, the home folder or anything above them.
#include <filesystem>
#include <gtest/gtest.h>

#include "ScansTestSupport.h"
#include "StorageTestSupport.h"
#include "TestSupport.h"
#include "foundation/Paths.h"
#include "scans/dicom/storescp/StoreSCP.h"

using testing_support::PathExists;
using testing_support::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

// The program folder is itself named "Scratch", so only its own rule protects it.
struct GuardFolders {
    // Lays out one marker file in each place that must survive: the program folder, the home
    // folder, a neighbour with another name and their common parent. The home folder is named
    // "Scratch" as well, so the name alone would not spare it either.
    GuardFolders() {
        root = scans_test::NewFolder("guard");
        program = root + "/Scratch";
        home = root + "/home/Scratch";
        WriteFileBytes(program + "/keep", "program");
        WriteFileBytes(home + "/keep", "home");
        WriteFileBytes(root + "/NotScratch/keep", "other");
        WriteFileBytes(root + "/keep", "root");
    }
    // True only while all four markers exist; losing one is enough to show that a deletion went
    // too far.
    bool Intact() const {
        return PathExists(program + "/keep") && PathExists(home + "/keep") && PathExists(root + "/NotScratch/keep") &&
               PathExists(root + "/keep");
    }
    std::string root, program, home;
};

// Makes a folder the program folder for one scope. The process's working directory and the
// WorkingDirectory variable change together, so relative and absolute paths lead to the same
// place, and both are put back at the end.
class ProgramFolderScope {
  public:
    // The old value is saved among the initialisers, before the body overwrites it.
    explicit ProgramFolderScope(const std::string& folder) : enter_(folder), previous_(WorkingDirectory) {
        WorkingDirectory = folder;
    }
    ~ProgramFolderScope() { WorkingDirectory = previous_; }

  private:
    testing_support::ScopedWorkingDirectory enter_;
    std::string previous_;
};

} // namespace

TEST(StoreSCPScratchGuardTest, RefusesEveryFolderThatIsNotAScratchFolder) {
    GuardFolders folders;
    ProgramFolderScope program(folders.program);
    // Makes the prepared home folder the one that HOME names while the test runs, so the real one
    // is not involved.
    testing_support::ScopedEnvironment home("HOME", folders.home.c_str());
    // Several rows are the program folder under another spelling: ".", the path with a slash after
    // it, "Scratch/../" and the path ending in "/.". A plain comparison of text would miss them.
    const std::string cases[] = {
        ".",
        "/",
        folders.program,
        folders.program + "/",
        folders.root,
        folders.home + "/",
        folders.root + "/NotScratch/",
        "Scratch/../",
        folders.root + "/Scratch/.",
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        scans_test::LogWatch log;
        StoreSCPSettings settings = storage_test::TestSettings();
        settings.port = storage_test::FreePort();
        auto service = std::make_shared<StoreSCP>(settings);
        service->SetStorageDirectory(path);
        service->Start();
        // Refused inside Start: the wait ends at once.
        EXPECT_FALSE(service->WaitForListener(storage_test::HangTimeoutMs));
        EXPECT_EQ(service->ServiceThreadCount(), 0);
        // The message quotes the path as it was set, not a normalised form, so the wrong setting
        // can be recognised in the log.
        EXPECT_NE(log.NewText().find("Refusing to delete '" + path + "': not a scratch folder"), std::string::npos)
            << log.NewText();
        EXPECT_NE(log.NewText().find("StoreSCP not started"), std::string::npos);
        // Deleting on request obeys the same rule as Start.
        EXPECT_FALSE(service->DeleteStorageDirectory());
        // The service is destroyed before the markers are checked, so anything its destructor does
        // is covered too.
        service.reset();
        EXPECT_TRUE(folders.Intact());
    }
}

// Here the name is right and the folder is not the program folder itself but contains it: program
// is <root>/Scratch/app and the setting is <root>/Scratch/.
TEST(StoreSCPScratchGuardTest, AnAncestorOfTheProgramFolderIsRefused) {
    const std::string root = scans_test::NewFolder("guard-ancestor");
    const std::string program = root + "/Scratch/app";
    WriteFileBytes(program + "/keep", "program");
    ProgramFolderScope scope(program);
    StoreSCP service(storage_test::TestSettings());
    service.SetStorageDirectory(root + "/Scratch/");
    EXPECT_FALSE(service.DeleteStorageDirectory());
    EXPECT_TRUE(PathExists(program + "/keep"));
}

TEST(StoreSCPScratchGuardTest, AScratchFolderIsEmptiedAndMadeAgain) {
    GuardFolders folders;
    ProgramFolderScope program(folders.program);
    const std::string scratch = folders.root + "/app/Scratch/";
    // One file directly inside and one in a subfolder, so emptying has to work in depth.
    WriteFileBytes(scratch + "old.dcm", "old");
    WriteFileBytes(scratch + "deep/older.dcm", "older");
    StoreSCPSettings settings = storage_test::TestSettings();
    std::shared_ptr<StoreSCP> service;
    // Another process can take the free port before the service binds it, so up to five ports are
    // tried. The loop ends as soon as a service listens.
    for (int attempt = 0; attempt < 5 && !(service && service->IsListening()); ++attempt) {
        settings.port = storage_test::FreePort();
        service = std::make_shared<StoreSCP>(settings);
        service->SetStorageDirectory(scratch);
        service->Start();
        service->WaitForListener(storage_test::HangTimeoutMs);
    }
    ASSERT_TRUE(service->IsListening());
    EXPECT_TRUE(fs::is_directory(scratch));
    // Old contents are gone although the folder exists again: Start clears it before anything is
    // received.
    EXPECT_TRUE(fs::is_empty(scratch));
    // Stopped first, so nothing is being received while the folder is deleted.
    service->Stop();
    EXPECT_TRUE(service->DeleteStorageDirectory());
    EXPECT_FALSE(PathExists(scratch));
    EXPECT_TRUE(folders.Intact());
}

TEST(StoreSCPScratchGuardTest, ALinkNamedScratchIsRemovedAsALink) {
    const std::string root = scans_test::NewFolder("guard-link");
    WriteFileBytes(root + "/target/keep", "target");
    fs::create_directories(root + "/app");
    fs::create_directory_symlink(root + "/target", root + "/app/Scratch");
    StoreSCP service(storage_test::TestSettings());
    // The trailing slash matters: the system resolves such a path to the link's target, which must
    // not be what gets deleted.
    service.SetStorageDirectory(root + "/app/Scratch/");
    EXPECT_TRUE(service.DeleteStorageDirectory());
    // Looks at the link itself. A plain exists follows links and would also say no for a link left
    // dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/app/Scratch")));
    EXPECT_TRUE(PathExists(root + "/target/keep"));
}
