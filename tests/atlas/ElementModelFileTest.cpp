// Model files that give no meshes: ignored models, short and undecryptable files, an empty
// count and a file made under another key. Nothing here reads a mesh, so it runs headless.
#include <gtest/gtest.h>

#include "AtlasTestSupport.h"
#include "foundation/DataKeys.h"
#include "foundation/ProgramSwitches.h"
#include "tools/atlasgen/PackageWriters.h"

namespace {

using ElementModelFileTest = AtlasTablesTest;

class IgnoredModels {
  public:
    IgnoredModels() { IgnoreModels = true; }
    ~IgnoredModels() { IgnoreModels = false; }
};

TEST_F(ElementModelFileTest, IgnoredModelsReadNothingAndKeepTheFlag) {
    IgnoredModels ignored;
    WriteTable("Z1.zip.tiny", sample_atlas::WriteElementModelFile({}));
    for (bool before : {true, false}) {
        ModelsLoaded = before;
        EXPECT_TRUE(Element::LoadElements(TablePath("Z1.zip.tiny")));
        EXPECT_TRUE(Element::LoadElements(TablePath("missing.zip.tiny")));
        EXPECT_EQ(ModelsLoaded, before);
    }
    EXPECT_TRUE(AllElements().empty());
    EXPECT_TRUE(ModelElements().empty());
}

TEST_F(ElementModelFileTest, ShortFilesAreRefusedWithNothingChanged) {
    const std::string valid = AsString(sample_atlas::WriteElementModelFile({}));
    ASSERT_GE(valid.size(), 32u);
    struct Case {
        const char* what;
        std::string bytes;
        bool write = true;
    };
    const Case cases[] = {
        {"missing", "", false},
        {"empty", ""},
        {"31 bytes", valid.substr(0, 31)},
        // Not whole cipher blocks: decrypts to nothing, which counts as short.
        {"47 bytes", std::string(47, 'a')},
        {"valid file plus one byte", valid + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.write)
            WriteTable("Z1.zip.tiny", c.bytes);
        const std::string path = c.write ? TablePath("Z1.zip.tiny") : TablePath("none.zip.tiny");
        for (bool before : {true, false}) {
            ModelsLoaded = before;
            EXPECT_FALSE(Element::LoadElements(path));
            EXPECT_EQ(ModelsLoaded, before);
        }
    }
    EXPECT_TRUE(AllElements().empty());
}

TEST_F(ElementModelFileTest, EmptyCountAndForeignKeyGiveNoModels) {
    const std::string empty = AsString(sample_atlas::WriteElementModelFile({}));
    // A count that promises records the data does not hold reads no record either.
    const std::string promising = AsString(sample_atlas::WriteElementModelFile({}, 5));
    SetDataKeys({{DataKeyNames::ElementModelKey, "0123456789ABCDEF0123456789ABCDEF0123456789A"}});
    const std::string foreign = AsString(
        sample_atlas::WriteElementModelFile({{1002, "# vtk DataFile Version 3.0\nx\nASCII\nDATASET POLYDATA\n"}}));
    SetDataKeys({});
    for (const auto& [what, bytes] :
         {std::pair{"N = 0", empty}, std::pair{"N = 5, no records", promising}, std::pair{"another key", foreign}}) {
        SCOPED_TRACE(what);
        WriteTable("Z1.zip.tiny", bytes);
        ModelsLoaded = true;
        EXPECT_TRUE(Element::LoadElements(TablePath("Z1.zip.tiny")));
        EXPECT_EQ(ModelsLoaded, std::string(what) == "N = 5, no records");
        EXPECT_TRUE(AllElements().empty());
    }
}

} // namespace
