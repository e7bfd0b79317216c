// "Port.cfg" in the program folder: port, update switch and read time-out.
#include <gtest/gtest.h>

#include <filesystem>

#include "LogCapture.h"
#include "TestSupport.h"
#include "foundation/Paths.h"
#include "remote/PortSettings.h"

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

namespace {

// Matches byte for byte what a save writes, so it serves both as input and as the expected file.
// The elements stand side by side without a root element.
std::string PortFile(const std::string& port, const std::string& update) {
    return "<?xml version=\"1.0\" ?>\n<ConnectionPort Value=\"" + port + "\" />\n<ShouldUpdate Value=\"" + update +
           "\" />\n";
}

// The file expected when nothing usable was found: the default port and updates off.
const std::string DefaultFile = PortFile("63026", "0");

TEST(PortSettingsTest, ReadsOrRewritesTheFile) {
    struct Case {
        const char* what;
        std::string file; // empty: no file
        int32_t port;
        bool update;
        int32_t timeout;
        std::string after; // the file afterwards; empty: unchanged
        const char* logged;
    };
    // A bad port and a bad update switch are treated differently. A port outside the range or not
    // a number falls back to 63026 in memory and leaves the file alone: 70000 with update "1"
    // gives 63026, updates on, and an unchanged file. An update value that is not a number counts
    // as off and makes the file be rewritten, keeping port 5000. Input that is not XML, or
    // elements placed inside a root, yield the full default file. A read time-out that is absent,
    // below 1 or not a number becomes 120 without a rewrite.
    const Case cases[] = {
        {"no file", "", 63026, false, 120, DefaultFile, ""},
        {"port and update kept", PortFile("5000", "1"), 5000, true, 120, "", "Connection Port: 5000"},
        {"update 2 is on", PortFile("5000", "2"), 5000, true, 120, "", "Should Update: 2"},
        {"update with a blank in front", PortFile("5000", " 1"), 5000, true, 120, "", ""},
        {"update not a number", PortFile("5000", "yes"), 5000, false, 120, PortFile("5000", "0"), ""},
        {"elements inside a root", "<Port><ConnectionPort Value=\"5000\"/><ShouldUpdate Value=\"1\"/></Port>", 63026,
         false, 120, DefaultFile, ""},
        {"port above the range", PortFile("70000", "1"), 63026, true, 120, "", "Connection Port out of range: 70000"},
        {"port 0", PortFile("0", "0"), 63026, false, 120, "", "Connection Port out of range: 0"},
        {"negative port", PortFile("-1", "0"), 63026, false, 120, "", "Connection Port out of range: -1"},
        {"port beyond 32 bits", PortFile("99999999999", "0"), 63026, false, 120, "",
         "Connection Port out of range: 99999999999"},
        {"port not a number", PortFile("abc", "1"), 63026, true, 120, "", "Connection Port: abc"},
        {"read time-out", PortFile("5000", "0") + "<ReadTimeout Value=\"30\" />\n", 5000, false, 30, "",
         "Read Timeout: 30"},
        {"read time-out below 1", PortFile("5000", "0") + "<ReadTimeout Value=\"0\" />\n", 5000, false, 120, "", ""},
        {"read time-out not a number", PortFile("5000", "0") + "<ReadTimeout Value=\"soon\" />\n", 5000, false, 120, "",
         ""},
        {"not XML", "<<<", 63026, false, 120, DefaultFile, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempFolder program;
        testing_support::TempFolder start;
        // Moves the process to another, empty folder, so a Port.cfg written relative to the
        // current directory would be found by the check below.
        testing_support::ScopedWorkingDirectory inStart(start.Path());
        const std::string path = program / "Port.cfg";
        if (!c.file.empty())
            WriteFileBytes(path, c.file);
        LogCapture log;
        PortSettings settings(program.Path());
        EXPECT_EQ(settings.GetConnectionPort(), c.port);
        EXPECT_EQ(settings.GetShouldUpdate(), c.update);
        EXPECT_EQ(settings.GetReadTimeout(), c.timeout);
        // With an empty after, the file must still hold exactly the bytes it was given.
        EXPECT_EQ(ReadFileBytes(path), c.after.empty() ? c.file : c.after);
        EXPECT_FALSE(testing_support::PathExists(start / "Port.cfg"));
        // An empty logged is found in any text, so those rows say nothing about the log.
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
}

TEST(PortSettingsTest, ReadTimeoutIsWrittenOnlyWhenTheFileHadIt) {
    testing_support::TempFolder program;
    const std::string path = program / "Port.cfg";
    // "nope" is no number and forces the rewrite. The time-out line has to survive it, whereas a
    // file without that line does not gain one, as the "update not a number" row above shows.
    WriteFileBytes(path, PortFile("5000", "nope") + "<ReadTimeout Value=\"45\" />\n");
    PortSettings settings(program.Path());
    EXPECT_EQ(settings.GetReadTimeout(), 45);
    EXPECT_EQ(ReadFileBytes(path), PortFile("5000", "0") + "<ReadTimeout Value=\"45\" />\n");
}

TEST(PortSettingsTest, FailedSaveIsLoggedAndDefaultsUsed) {
    testing_support::TempFolder program;
    // A folder under the file's name makes both reading and saving fail, and unlike file
    // permissions it also stops a privileged user.
    std::filesystem::create_directory(program / "Port.cfg");
    LogCapture log;
    PortSettings settings(program.Path());
    EXPECT_EQ(settings.GetConnectionPort(), 63026);
    EXPECT_FALSE(settings.GetShouldUpdate());
    EXPECT_TRUE(log.Contains("|PortSettings::Save Unable to save " + program.Path() + "/Port.cfg")) << log.Text();
    EXPECT_TRUE(std::filesystem::is_directory(program / "Port.cfg"));
}

TEST(PortSettingsTest, ProcessSettingsComeFromTheProgramFolder) {
    testing_support::TempFolder program;
    testing_support::TempFolder start;
    WriteFileBytes(program / "Port.cfg", PortFile("5000", "1"));
    // A decoy with another port: reading 6000 would mean that the start directory was used.
    WriteFileBytes(start / "Port.cfg", PortFile("6000", "0"));
    testing_support::ScopedWorkingDirectory inStart(start.Path());
    // WorkingDirectory is shared by the whole process, so it is put back after each use to keep
    // later tests from seeing a removed folder.
    const std::string previous = WorkingDirectory;
    WorkingDirectory = program.Path();
    PortSettings settings;
    EXPECT_EQ(settings.GetConnectionPort(), 5000);
    EXPECT_TRUE(settings.GetShouldUpdate());
    WorkingDirectory = previous;

    // Without a file there, the defaults are written there and the start directory is left alone.
    testing_support::TempFolder fresh;
    WorkingDirectory = fresh.Path();
    // Needs a new object, because settings that are already loaded are not read again.
    PortSettings defaults;
    EXPECT_EQ(defaults.GetConnectionPort(), 63026);
    WorkingDirectory = previous;
    EXPECT_EQ(ReadFileBytes(fresh / "Port.cfg"), DefaultFile);
    EXPECT_EQ(ReadFileBytes(start / "Port.cfg"), PortFile("6000", "0"));
}

TEST(PortSettingsTest, LoadsOnceWhateverTheFileLaterHolds) {
    testing_support::TempFolder program;
    WriteFileBytes(program / "Port.cfg", PortFile("5000", "1"));
    PortSettings settings(program.Path());
    // This call has to come before the file is replaced: by now the values are loaded, whether the
    // constructor or the first getter does it.
    EXPECT_EQ(settings.GetConnectionPort(), 5000);
    WriteFileBytes(program / "Port.cfg", PortFile("6000", "0"));
    EXPECT_EQ(settings.GetConnectionPort(), 5000);
    EXPECT_TRUE(settings.GetShouldUpdate());
}

} // namespace
