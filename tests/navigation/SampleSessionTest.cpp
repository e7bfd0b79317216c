/*
 * Checks the sample session writer in two ways: called in process, with its manifest loaded back
 * through a test session and compared with fixed counts and names, and run twice as a separate
 * tool whose output folders must match byte for byte. Each run writes into its own temporary
 * folder. The second check takes the tool's path from the environment and is skipped without it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "NavigationTestData.h"
#include "TestNavigationSession.h"
#include "TestSupport.h"
#include "tools/navigation_session/SampleNavigationSession.h"

using testing_support::FilesBelow;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;

namespace {

TEST(SampleNavigationSessionTest, LoadsAsOneImageObjectThreePointsTwoTrajectoriesAndTwoHundredFrames) {
    TempFolder folder;
    ASSERT_TRUE(WriteSampleNavigationSession(folder.Path(), "Sample"));
    TestNavigationSession session;
    ASSERT_TRUE(session.LoadManifest(folder / "Images/Sample/Manifest.xml"));
    EXPECT_EQ(session.GetImages().size(), 1u);
    EXPECT_EQ(session.GetObjects().size(), 1u);
    EXPECT_EQ(session.GetPoints().size(), 3u);
    const auto trajectories = session.GetTrajectories();
    ASSERT_EQ(trajectories.size(), 2u);
    EXPECT_EQ(trajectories[0].Type, 1);
    EXPECT_EQ(trajectories[1].Type, 3);
    ASSERT_EQ(session.GetTrackingFrameCount(), 200u);
    const auto frame = session.GetTrackingFrame(50);
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[0].Name, "Pointer");
    EXPECT_EQ(frame[0].Type, 2);
    EXPECT_EQ(frame[1].Name, "Reference");
    const auto image = session.GetImages().begin()->second;
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Meta.Name, "Sample CT");
    EXPECT_EQ(image->Dimensions, (std::array<int32_t, 3>{64, 64, 32}));
    // Two bytes per voxel: 64 x 64 x 32 x 2 = 262144 bytes.
    EXPECT_EQ(image->Voxels.size(), 64u * 64 * 32 * 2);
}

TEST(SampleNavigationSessionTest, TwoRunsOfTheToolWriteTheSameBytes) {
    const char* tool = std::getenv("OCULENT_MAKE_NAVIGATION_SESSION");
    if (!tool)
        GTEST_SKIP() << "OCULENT_MAKE_NAVIGATION_SESSION names the tool";
    TempFolder first, second;
    ASSERT_EQ(std::system((std::string(tool) + " '" + first.Path() + "' > /dev/null").c_str()), 0);
    // Spelling out --name Sample must change nothing against the first run, which leaves the name
    // out.
    ASSERT_EQ(std::system((std::string(tool) + " '" + second.Path() + "' --name Sample > /dev/null").c_str()), 0);
    const auto files = FilesBelow(first.Path());
    ASSERT_GE(files.size(), 5u);
    for (const std::string& file : files) {
        const std::string relative = file.substr(first.Path().size());
        EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(second.Path() + relative)) << relative;
    }
    // The loop walks only the first folder's files, so an extra file in the second shows up just
    // in this count.
    EXPECT_EQ(FilesBelow(second.Path()).size(), files.size());
}

} // namespace
