// Destination names of uploaded logs and saved work, in wire form.
#include <gtest/gtest.h>

#include "remote/FileNameMappers.h"

namespace {

TEST(FileNameMappersTest, LogFilesLandUnderTheClientsAddress) {
    EXPECT_EQ(MapLogFilePath("Oculent/Logs/Main 20240101 090000.log", "10.0.0.5", ""),
              "Oculent\\Logs\\10.0.0.5\\Main 20240101 090000.log");
    // A sub-folder's files land beside the top-level ones.
    EXPECT_EQ(MapLogFilePath("Oculent/Logs/old/WsCT 20231201 080000.log", "10.0.0.5", "ignored"),
              "Oculent\\Logs\\10.0.0.5\\WsCT 20231201 080000.log");
    EXPECT_EQ(MapLogFilePath("Oculent\\Logs\\old", "10.0.0.5", ""), "Oculent\\Logs\\10.0.0.5\\old");
    // The sub-folder text equal to the name part (separator included) names the folder alone.
    EXPECT_EQ(MapLogFilePath("Oculent/Logs/x", "\\x", ""), "Oculent\\Logs\\x");
}

TEST(FileNameMappersTest, SavedWorkLandsUnderTheSaveFolder) {
    EXPECT_EQ(MapTessFilePath("/tmp/a.draw", "", "SaveFiles"), "Oculent\\Tess\\SaveFiles\\a.draw");
    EXPECT_EQ(MapTessFilePath("b.draw", "ignored", "SaveFiles"), "Oculent\\Tess\\SaveFiles\\b.draw");
}

TEST(FileNameMappersTest, WireNamesUseSingleBackslashes) {
    EXPECT_EQ(ToWireName("a//b/./c"), "a\\b\\c");
    EXPECT_EQ(ToWireName("a\\\\\\b"), "a\\b");
}

} // namespace
