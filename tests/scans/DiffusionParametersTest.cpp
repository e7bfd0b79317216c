// Diffusion b-values and gradients from standard tags and from each maker's private tags.
#include <gtest/gtest.h>

#include "ScansTestSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomImage.h"
#include "tools/dicom_fixtures/FixtureSets.h"

using namespace scans_test;

namespace {

struct Expected {
    const char* variant;
    bool found;
    double b, x, y, z;
};

// The weighted image of each variant is written with b = 1000 along (0.6, 0.8, 0).
const Expected Cases[] = {
    {"standard", true, 1000, 0.6, 0.8, 0},
    {"ge", true, 1000, 0.6, 0.8, 0},
    {"siemens", true, 1000, 0.6, 0.8, 0},
    {"seimens", true, 1000, 0.6, 0.8, 0},
    {"philips-numeric", true, 1000, 0.6, 0.8, 0},
    {"philips-letter", true, 1000, 0.6, 0.8, 0}, // from (2005,10B0-B2)
    {"standard-ge", true, 1000, 0.6, 0.8, 0},    // the standard tags win over GE's (500 along x)
    {"ge-no-bvalue", false, 0, 0, 0, 0},
    {"ge-in-word", false, 0, 0, 0, 0}, // "MERGE": GE only as the first word
};

ImportDiffusionParameters Read(const std::string& path, bool& found) {
    // Implicit-VR files need the dictionary entries a directory registers.
    DicomDirectory directory;
    auto image = std::make_shared<ImportDicomImage>();
    image->InitFromFile({}, path);
    ImportDiffusionParameters parameters{9, 9, 9, 9};
    found = image->GetDiffusionParameters(parameters);
    return parameters;
}

} // namespace

TEST(DiffusionParameters, ReadsEveryMakerInExplicitAndImplicitVR) {
    const std::string set = FixtureSet("dwi");
    ASSERT_EQ(dicom_fixtures::DiffusionVariants().size(), std::size(Cases));
    for (const Expected& c : Cases) {
        std::vector<ImportDiffusionParameters> results;
        for (const char* encoding : {"explicit", "implicit"}) {
            const std::vector<std::string> files = FilesBelow(set + "/" + c.variant + "/" + encoding);
            ASSERT_EQ(files.size(), 2u) << c.variant;
            int weighted = 0;
            for (const std::string& file : files) {
                bool found = false;
                const ImportDiffusionParameters p = Read(file, found);
                EXPECT_EQ(found, c.found) << c.variant << " " << encoding;
                if (p.bValue == 0.0)
                    continue;
                ++weighted;
                results.push_back(p);
                EXPECT_NEAR(p.bValue, c.b, 1e-9) << c.variant << " " << encoding;
                EXPECT_NEAR(p.gradientX, c.x, 1e-6) << c.variant << " " << encoding;
                EXPECT_NEAR(p.gradientY, c.y, 1e-6) << c.variant << " " << encoding;
                EXPECT_NEAR(p.gradientZ, c.z, 1e-6) << c.variant << " " << encoding;
            }
            EXPECT_EQ(weighted, c.found ? 1 : 0) << c.variant << " " << encoding;
        }
        if (results.size() == 2) {
            EXPECT_EQ(results[0].bValue, results[1].bValue) << c.variant;
            EXPECT_EQ(results[0].gradientX, results[1].gradientX) << c.variant;
            EXPECT_EQ(results[0].gradientY, results[1].gradientY) << c.variant;
            EXPECT_EQ(results[0].gradientZ, results[1].gradientZ) << c.variant;
        }
    }
}

TEST(DiffusionParameters, FailsWithoutADataSet) {
    auto image = std::make_shared<ImportDicomImage>();
    image->InitFromFile({}, "/nonexistent/dwi.dcm");
    ImportDiffusionParameters parameters{1, 2, 3, 4};
    EXPECT_FALSE(image->GetDiffusionParameters(parameters));
    EXPECT_EQ(parameters.gradientX, 1) << "untouched when the image cannot be loaded";
    EXPECT_EQ(parameters.bValue, 4);
}
