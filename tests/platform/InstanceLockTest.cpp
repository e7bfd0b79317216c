// The single-instance guard: one holder per lock file, refused links and folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "TestSupport.h"
#include "platform/InstanceLock.h"

namespace {

TEST(InstanceLockTest, OneHolderAtATimeAndNoLinkedOrUnopenableFile) {
    testing_support::TempFolder folder;
    const std::string path = folder / "Korvane Oculent.lock";
    // The lock outlives the call: nothing here releases it, and the next attempt finds it busy.
    EXPECT_EQ(AcquireInstanceLock(path), InstanceLockResult::Acquired);
    // A second open of the same file is another holder, as a second process would be.
    EXPECT_EQ(AcquireInstanceLock(path), InstanceLockResult::Busy);
    // Mode 0600: only the owner may read or write the lock file.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const std::string link = folder / "linked.lock";
    // The link's target does not exist, so an open that followed the link could create it; the
    // check after the attempt shows that it did not.
    ASSERT_EQ(symlink((folder / "elsewhere.lock").c_str(), link.c_str()), 0);
    EXPECT_EQ(AcquireInstanceLock(link), InstanceLockResult::Unavailable) << "links are not followed";
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere.lock"));
    EXPECT_EQ(AcquireInstanceLock(folder / "missing/x.lock"), InstanceLockResult::Unavailable);
    EXPECT_EQ(AcquireInstanceLock(folder.Path()), InstanceLockResult::Unavailable) << "a folder is no lock file";
}

TEST(InstanceLockTest, PathComesFromTheOverrideThenTheRuntimeFolder) {
    {
        // The inner block ends this override before the next cases, which need the variable
        // absent.
        testing_support::ScopedEnvironment lock("OCULENT_INSTANCE_LOCK", "/tmp/own.lock");
        EXPECT_EQ(InstanceLockPath(), "/tmp/own.lock");
    }
    testing_support::ScopedEnvironment none("OCULENT_INSTANCE_LOCK", nullptr);
    {
        testing_support::ScopedEnvironment runtime("XDG_RUNTIME_DIR", "/run/user/7");
        EXPECT_EQ(InstanceLockPath(), "/run/user/7/Korvane Oculent.lock");
    }
    testing_support::ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", nullptr);
    // Without a runtime folder the user id becomes part of the file name, keeping users apart. The
    // folder itself is left unchecked.
    EXPECT_NE(InstanceLockPath().find("Korvane Oculent-" + std::to_string(getuid()) + ".lock"), std::string::npos);
}

} // namespace
