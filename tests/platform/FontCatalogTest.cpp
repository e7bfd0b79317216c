#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <string>

#include "platform/FontCatalog.h"

namespace {

// The file fontconfig itself names for a family, as the oracle.
std::string FileOfFamily(const char* family) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    FcChar8* value = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
        file = reinterpret_cast<const char*>(value);
    if (match)
        FcPatternDestroy(match);
    return file;
}

struct FaceCase {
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
    ::testing::Values(FaceCase{"Arial", "Liberation Sans Regular", "Liberation Sans:style=Regular"},
                      FaceCase{"Helvetica", "Liberation Sans Regular", "Liberation Sans:style=Regular"},
                      FaceCase{"Arial Bold", "Liberation Sans Bold", "Liberation Sans:style=Bold"},
                      FaceCase{"Consolas", "Liberation Mono Regular", "Liberation Mono:style=Regular"},
                      FaceCase{"Courier New", "Liberation Mono Regular", "Liberation Mono:style=Regular"},
                      FaceCase{"Courier", "Liberation Mono Regular", "Liberation Mono:style=Regular"},
                      FaceCase{"Liberation Serif", "Liberation Serif Regular", "Liberation Serif:style=Regular"}));

TEST(FontCatalog, GenericFallbacksNeverCount) {
    for (const char* face : {"Terminal", "System", "NoSuchFace", "", "Arial Narrow Italic"}) {
        std::string valueName = "stale", fileName = "stale";
        EXPECT_FALSE(FindFontFile(face, valueName, fileName)) << face;
        EXPECT_TRUE(valueName.empty());
        EXPECT_TRUE(fileName.empty());
    }
}

} // namespace
