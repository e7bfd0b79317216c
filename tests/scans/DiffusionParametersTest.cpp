// Diffusion b-values and gradients from standard tags and from each maker's private tags.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>

#include <gtest/gtest.h>

#include "ScansTestSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomImage.h"
#include "tools/dicom_fixtures/FixtureImage.h"
#include "tools/dicom_fixtures/FixtureSets.h"

using namespace scans_test;

namespace {

// found must hold for both files of a variant, while b and the gradient are compared only for
// results whose b-value is not 0.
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

// Loads one file afresh and hands back both the verdict and the numbers, because the caller also
// checks what is left in the parameters when nothing was found.
ImportDiffusionParameters Read(const std::string& path, bool& found) {
    // Implicit-VR files need the dictionary entries a directory registers.
    DicomDirectory directory;
    auto image = std::make_shared<ImportDicomImage>();
    image->InitFromFile({}, path);
    // The nines stand for values nobody wrote. If a failed read left them in place, the b-value of
    // 9 would count as a weighted image and break the expected count of 0, so the variants that
    // find nothing also prove that the result is zeroed.
    ImportDiffusionParameters parameters{9, 9, 9, 9};
    found = image->GetDiffusionParameters(parameters);
    return parameters;
}

} // namespace

TEST(DiffusionParameters, ReadsEveryMakerInExplicitAndImplicitVR) {
    const std::string set = FixtureSet("dwi");
    // Keeps the table in step with the generator: a variant added there without a row here fails
    // at once instead of going untested.
    ASSERT_EQ(dicom_fixtures::DiffusionVariants().size(), std::size(Cases));
    for (const Expected& c : Cases) {
        std::vector<ImportDiffusionParameters> results;
        for (const char* encoding : {"explicit", "implicit"}) {
            const std::vector<std::string> files = FilesBelow(set + "/" + c.variant + "/" + encoding);
            // Each encoding folder holds two images, one weighted and one that reads as b = 0.
            ASSERT_EQ(files.size(), 2u) << c.variant;
            int weighted = 0;
            for (const std::string& file : files) {
                bool found = false;
                const ImportDiffusionParameters p = Read(file, found);
                EXPECT_EQ(found, c.found) << c.variant << " " << encoding;
                // The gradient of an unweighted image is not compared, but found was already
                // checked for it above.
                if (p.bValue == 0.0)
                    continue;
                ++weighted;
                results.push_back(p);
                EXPECT_NEAR(p.bValue, c.b, 1e-9) << c.variant << " " << encoding;
                EXPECT_NEAR(p.gradientX, c.x, 1e-6) << c.variant << " " << encoding;
                EXPECT_NEAR(p.gradientY, c.y, 1e-6) << c.variant << " " << encoding;
                EXPECT_NEAR(p.gradientZ, c.z, 1e-6) << c.variant << " " << encoding;
            }
            // Without this count, a reader that returned b = 0 for both files would skip every
            // comparison above and pass.
            EXPECT_EQ(weighted, c.found ? 1 : 0) << c.variant << " " << encoding;
        }
        // Index 0 is the explicit file and index 1 the implicit one. The two must agree exactly,
        // without the tolerances used against the table. Variants that find nothing leave the list
        // empty and are skipped here.
        if (results.size() == 2) {
            EXPECT_EQ(results[0].bValue, results[1].bValue) << c.variant;
            EXPECT_EQ(results[0].gradientX, results[1].gradientX) << c.variant;
            EXPECT_EQ(results[0].gradientY, results[1].gradientY) << c.variant;
            EXPECT_EQ(results[0].gradientZ, results[1].gradientZ) << c.variant;
        }
    }
}

// A file that cannot be opened leaves the caller's numbers alone, unlike a loaded image without
// usable tags, whose result is zeroed.
TEST(DiffusionParameters, FailsWithoutADataSet) {
    auto image = std::make_shared<ImportDicomImage>();
    image->InitFromFile({}, "/nonexistent/dwi.dcm");
    ImportDiffusionParameters parameters{1, 2, 3, 4};
    EXPECT_FALSE(image->GetDiffusionParameters(parameters));
    EXPECT_EQ(parameters.gradientX, 1) << "untouched when the image cannot be loaded";
    EXPECT_EQ(parameters.bValue, 4);
}

namespace {

// Each maker's block with its own b-value, so the result tells which rule read it. GE and
// Siemens share group 0019, so a data set carries one of them beside the Philips block.
void PutGEBlock(DcmDataset& d) {
    // The creator string in element 0010 reserves elements 1000 to 10FF of the group, so it has to
    // stand beside the private values it explains.
    d.putAndInsertString(DcmTag(0x0019, 0x0010, EVR_LO), "GEMS_ACQU_01");
    d.putAndInsertString(DcmTag(0x0019, 0x10BB, EVR_DS), "1");
    d.putAndInsertString(DcmTag(0x0019, 0x10BC, EVR_DS), "0");
    d.putAndInsertString(DcmTag(0x0019, 0x10BD, EVR_DS), "0");
    d.putAndInsertString(DcmTag(0x0043, 0x0010, EVR_LO), "GEMS_PARM_01");
    // Only the first of the four values is the b-value: this text has to read as 100.
    d.putAndInsertString(DcmTag(0x0043, 0x1039, EVR_IS), "100\\8\\0\\0");
}

void PutSiemensBlock(DcmDataset& d) {
    // The three blocks point along different axes, x for GE, y here and z for Philips, each with
    // length 1.
    const Float64 gradient[3] = {0, 1, 0};
    d.putAndInsertString(DcmTag(0x0019, 0x0010, EVR_LO), "SIEMENS MR HEADER");
    d.putAndInsertString(DcmTag(0x0019, 0x100C, EVR_IS), "200");
    d.putAndInsertFloat64Array(DcmTag(0x0019, 0x100E, EVR_FD), gradient, 3);
}

void PutPhilipsBlock(DcmDataset& d) {
    d.putAndInsertString(DcmTag(0x2001, 0x0010, EVR_LO), "Philips Imaging DD 001");
    d.putAndInsertFloat32(DcmTag(0x2001, 0x1003, EVR_FL), 300.0f);
    d.putAndInsertString(DcmTag(0x2001, 0x1004, EVR_DS), "0\\0\\1");
}

} // namespace

// Each data set carries two makers' blocks, so a reader that took whichever block it found would
// return a number for the names that match no rule. MERGE HEALTHCARE has GE and Philips values at
// hand and must still give 0.
TEST(DiffusionParameters, ChoosesTheMakerByItsTrimmedCaseInsensitiveName) {
    const struct {
        const char* manufacturer;
        bool siemensBlock; // otherwise the GE block
        double b;          // 0: no rule applies
    } cases[] = {
        {"GE MEDICAL SYSTEMS", false, 100},
        {"  ge healthcare  ", false, 100},
        {"GE", false, 100},
        {"MERGE HEALTHCARE", false, 0},
        {"AGE SCANNERS", false, 0},
        {"SIEMENS", true, 200},
        {"Siemens Healthineers", true, 200},
        {" seimens ", true, 200},
        {"Philips Medical Systems", false, 300},
        {"PHILIPS", true, 300},
        {"philips healthcare", false, 300},
        {"", false, 0},
    };
    DicomDirectory directory; // the dictionary entries, as for any import
    for (const auto& c : cases) {
        dicom_fixtures::FixtureImage fixture;
        fixture.columns = 4;
        fixture.rows = 4;
        fixture.manufacturer = c.manufacturer;
        const bool siemens = c.siemensBlock;
        fixture.customise = [siemens](DcmDataset& d) {
            if (siemens)
                PutSiemensBlock(d);
            else
                PutGEBlock(d);
            PutPhilipsBlock(d);
        };
        auto image = std::make_shared<ImportDicomImage>();
        // release() passes the data set to the shared pointer, which becomes its one owner.
        image->Init({}, std::shared_ptr<DcmDataset>(dicom_fixtures::MakeImageDataset(fixture).release()), false);
        ImportDiffusionParameters parameters{9, 9, 9, 9};
        EXPECT_EQ(image->GetDiffusionParameters(parameters), c.b != 0) << "\"" << c.manufacturer << "\"";
        EXPECT_EQ(parameters.bValue, c.b) << "\"" << c.manufacturer << "\"";
        // One unit axis sums to 1 and a zeroed result to 0, while untouched nines would give 27.
        const double componentSum = parameters.gradientX + parameters.gradientY + parameters.gradientZ;
        EXPECT_EQ(componentSum, c.b != 0 ? 1.0 : 0.0) << "\"" << c.manufacturer << "\"";
    }
}
