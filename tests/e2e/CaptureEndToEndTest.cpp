// The capture device end to end: the default V4L2 library without a device.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "OculentRun.h"

TEST(CaptureEndToEnd, TheV4l2LibraryWithoutADeviceFindsNoCaptureDevice) {
    if (std::filesystem::exists("/dev/video0"))
        GTEST_SKIP() << "this machine has a video device";
    testing_support::ScopedEnvironment library("OCULENT_CAPTURE_LIBRARY", nullptr);
    OculentRun run;
    ASSERT_TRUE(run.StartAndAccept()) << run.LogText();
    const std::string log = run.LogText();
    EXPECT_NE(log.find("Capture RGB, No Valid Inputs"), std::string::npos) << log;
    EXPECT_NE(log.find("Start Capture failed, after proper initialization"), std::string::npos);
    EXPECT_NE(log.find("No Capture Devices found"), std::string::npos);
    ASSERT_EQ(kill(run.Process().Id(), SIGTERM), 0);
    int status = -1;
    ASSERT_TRUE(run.WaitForExit(status, testing_support::HangTimeoutMs));
    EXPECT_EQ(status, 0);
}
