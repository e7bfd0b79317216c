/*
 * Checks which installed font file and value name FindFontFile gives for a Windows face name. The
 * expected files are not written down but asked of fontconfig through FileOfFamily, so the tests
 * hold wherever the fonts are installed. The parameterised cases cover single lookups; the plain
 * tests cover repeated lookups and faces that must be refused. Outputs start as "stale" so that
 * one left unwritten shows up.
 */
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <string>

#include "platform/FontCatalog.h"

namespace {

// The file fontconfig itself names for a family, as the oracle.
std::string FileOfFamily(const char* family) {
    // The string may carry properties after the family, as in "Liberation Sans:style=Bold".
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    // Both substitutions must come before the match, which expects a completed pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // fontconfig answers with the nearest font even when the family is not installed, so a file
    // from here does not prove that the family exists.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    FcChar8* value = nullptr;
    // The string belongs to match, so it is copied out before match is destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
        file = reinterpret_cast<const char*>(value);
    if (match)
        FcPatternDestroy(match);
    return file;
}

struct FaceCase {
    // Becomes part of the test's name, where gtest allows no spaces: "ArialBold" stands for the
    // face "Arial Bold".
    const char* name;
    const char* face;
    const char* valueName;
    const char* oracleFamily;
};

class FontCatalogTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FontCatalogTest, SystemFacesResolveToTheirInstalledStandIns) {
    const FaceCase& c = GetParam();
    std::string valueName = "stale", fileName = "stale";
    ASSERT_TRUE(FindFontFile(c.face, valueName, fileName));
    EXPECT_EQ(valueName, c.valueName);
    EXPECT_EQ(fileName, FileOfFamily(c.oracleFamily));
}

INSTANTIATE_TEST_SUITE_P(
    Faces, FontCatalogTest,
    ::testing::Values(FaceCase{"Arial", "Arial", "Liberation Sans Regular", "Liberation Sans:style=Regular"},
                      FaceCase{"Helvetica", "Helvetica", "Liberation Sans Regular", "Liberation Sans:style=Regular"},
                      FaceCase{"ArialBold", "Arial Bold", "Liberation Sans Bold", "Liberation Sans:style=Bold"},
                      FaceCase{"Consolas", "Consolas", "Liberation Mono Regular", "Liberation Mono:style=Regular"},
                      FaceCase{"CourierNew", "Courier New", "Liberation Mono Regular", "Liberation Mono:style=Regular"},
                      FaceCase{"Courier", "Courier", "Liberation Mono Regular", "Liberation Mono:style=Regular"},
                      FaceCase{"InstalledFamily", "Liberation Serif", "Liberation Serif Regular",
                               "Liberation Serif:style=Regular"}),
    [](const ::testing::TestParamInfo<FaceCase>& info) { return info.param.name; });

// Found faces are remembered: asked again, in any order, each still gets its own file, and the
// answer fills both outputs over stale values.
TEST(FontCatalog, FacesAskedAgainGetTheirOwnAnswers) {
    const std::string regular = FileOfFamily("Liberation Sans:style=Regular");
    const std::string bold = FileOfFamily("Liberation Sans:style=Bold");
    // If both styles shared a file, mixed-up answers would go unnoticed below.
    ASSERT_NE(regular, bold);
    for (int round = 0; round < 3; ++round) {
        for (const auto& [face, file] : {std::pair{"Arial", regular}, std::pair{"Arial Bold", bold}}) {
            std::string valueName = "stale", fileName = "stale";
            ASSERT_TRUE(FindFontFile(face, valueName, fileName)) << face;
            EXPECT_EQ(fileName, file) << face << ", round " << round;
            EXPECT_NE(valueName, "stale");
        }
        std::string valueName = "stale", fileName = "stale";
        // A failed lookup between the good ones must not disturb what is remembered for them.
        EXPECT_FALSE(FindFontFile("NoSuchFace", valueName, fileName));
        EXPECT_TRUE(fileName.empty());
    }
}

TEST(FontCatalog, GenericFallbacksNeverCount) {
    // fontconfig would offer some font for each of these, but a substitute must count as not
    // found. "Arial Narrow Italic" shows that merely beginning with a known face is not enough.
    for (const char* face : {"Terminal", "System", "NoSuchFace", "", "Arial Narrow Italic"}) {
        std::string valueName = "stale", fileName = "stale";
        EXPECT_FALSE(FindFontFile(face, valueName, fileName)) << face;
        EXPECT_TRUE(valueName.empty());
        EXPECT_TRUE(fileName.empty());
    }
}

} // namespace
