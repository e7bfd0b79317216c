// "StoreSCP.cfg": defaults, a good file, and each bad value falling back with its line.
#include <gtest/gtest.h>

#include "ScansTestSupport.h"
#include "TestSupport.h"
#include "scans/dicom/storescp/StoreSCPSettings.h"

using testing_support::PathExists;
using testing_support::WriteFileBytes;

namespace {

// One setting as a self-closing element. The value is inserted without escaping, so a quote or an
// ampersand in it would change the XML itself.
std::string Element(const std::string& name, const std::string& value) {
    return "<" + name + " Value=\"" + value + "\" />\n";
}

} // namespace

// Reading has no side effect: with no file there, the defaults are returned and none is created.
TEST(StoreSCPSettingsTest, MissingFileGivesDefaultsAndWritesNothing) {
    const std::string folder = scans_test::NewFolder("settings");
    const StoreSCPSettings settings = ReadStoreSCPSettings(folder);
    EXPECT_EQ(settings.port, 104);
    EXPECT_EQ(settings.aeTitle, "KORVANESCP");
    EXPECT_FALSE(settings.requireCalledAETitle);
    EXPECT_EQ(settings.maxAssociations, 16);
    EXPECT_EQ(settings.associationTimeout, 30);
    EXPECT_EQ(settings.dimseTimeout, 60);
    EXPECT_FALSE(PathExists(folder + "/StoreSCP.cfg"));
}

TEST(StoreSCPSettingsTest, GoodFileIsTaken) {
    const std::string folder = scans_test::NewFolder("settings");
    // Several values sit on the edge of their range: 256 associations, 1 second and 3600 seconds
    // are taken, while the next test refuses 257, 0 and 3601. The title shows that a blank inside
    // is allowed.
    WriteFileBytes(folder + "/StoreSCP.cfg",
                   "<?xml version=\"1.0\" ?>\n" + Element("Port", "11112") + Element("AETitle", "ARCHIVE SCP") +
                       Element("RequireCalledAETitle", "1") + Element("MaxAssociations", "256") +
                       Element("AssociationTimeout", "1") + Element("DimseTimeout", "3600"));
    const StoreSCPSettings settings = ReadStoreSCPSettings(folder);
    EXPECT_EQ(settings.port, 11112);
    EXPECT_EQ(settings.aeTitle, "ARCHIVE SCP");
    EXPECT_TRUE(settings.requireCalledAETitle);
    EXPECT_EQ(settings.maxAssociations, 256);
    EXPECT_EQ(settings.associationTimeout, 1);
    EXPECT_EQ(settings.dimseTimeout, 3600);
}

// Each value gets a file of its own, so the log line and the default can be traced to that one
// value.
TEST(StoreSCPSettingsTest, BadValuesKeepTheirDefaultsWithALine) {
    struct Case {
        const char* name;
        const char* value;
    };
    // The values sit just outside a range or do not fit the type: 70000 is above the largest port,
    // 65535; the first title has 17 characters where DICOM allows 16; a backslash separates values
    // in DICOM; 99999999999 does not fit 32 bits.
    const Case cases[] = {
        {"Port", "0"},
        {"Port", "70000"},
        {"Port", "x"},
        {"Port", "-104"},
        {"AETitle", "SEVENTEEN_CHARSXX"},
        {"AETitle", "BACK\\SLASH"},
        {"AETitle", "   "},
        {"AETitle", ""},
        {"RequireCalledAETitle", "2"},
        {"MaxAssociations", "0"},
        {"MaxAssociations", "257"},
        {"AssociationTimeout", "0"},
        {"DimseTimeout", "3601"},
        {"DimseTimeout", "99999999999"},
    };
    // Taken from a default-constructed object, so this test need not change when a default does;
    // the literal values are checked in the first test.
    const StoreSCPSettings defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " '" + c.value + "'");
        // A fresh folder keeps the file of the row before out of this one.
        const std::string folder = scans_test::NewFolder("settings");
        WriteFileBytes(folder + "/StoreSCP.cfg", Element(c.name, c.value));
        scans_test::LogWatch log;
        const StoreSCPSettings settings = ReadStoreSCPSettings(folder);
        EXPECT_NE(log.NewText().find(std::string("StoreSCP.cfg: bad ") + c.name + " '" + c.value + "'"),
                  std::string::npos)
            << log.NewText();
        // All settings are compared, not just the bad one: the file names no others, so they must
        // keep their defaults too.
        EXPECT_EQ(settings.port, defaults.port);
        EXPECT_EQ(settings.aeTitle, defaults.aeTitle);
        EXPECT_EQ(settings.requireCalledAETitle, defaults.requireCalledAETitle);
        EXPECT_EQ(settings.maxAssociations, defaults.maxAssociations);
        EXPECT_EQ(settings.associationTimeout, defaults.associationTimeout);
        EXPECT_EQ(settings.dimseTimeout, defaults.dimseTimeout);
    }
}
