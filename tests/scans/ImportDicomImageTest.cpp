// Image records: geometry, lazy file loading, decoding, the data-set holder and the dictionary.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicent.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "ScansTestSupport.h"
#include "TestSupport.h"
#include "scans/DatasetTags.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomDataset.h"
#include "scans/ImportDicomImage.h"
#include "tools/dicom_fixtures/FixtureImage.h"

using namespace scans_test;
namespace fixtures = dicom_fixtures;

namespace {

// Checks how an image record turns a data set into position, direction, spacing, frame count and
// pixels, and how its data-set holder reads, edits and saves. Most cases build a 6 by 4 image in
// memory, let a callback edit its elements and hand it to a record through Init, which makes the
// geometry readable at once. The file cases go through InitFromFile instead, where reading is put
// off and geometry stays at its defaults until Load. The last case looks at the process-wide DCMTK
// dictionary after directories have been constructed.
std::shared_ptr<DcmDataset> GeometryDataset(const std::function<void(DcmDataset&)>& edit) {
    fixtures::FixtureImage image;
    image.columns = 6;
    image.rows = 4;
    image.pixelSpacing.clear();
    image.sliceThickness.clear();
    std::shared_ptr<DcmDataset> dataset(fixtures::MakeImageDataset(image).release());
    edit(*dataset);
    return dataset;
}

// The record gets its data set directly, with an empty path in effect, so geometry getters can be
// called without a Load first.
std::shared_ptr<ImportDicomImage> ImageOf(const std::shared_ptr<DcmDataset>& dataset) {
    auto image = std::make_shared<ImportDicomImage>();
    image->Init({}, dataset, false);
    return image;
}

// What the record stores: the text read as a float, widened and rounded to four decimals.
double Stored(const char* text) {
    // The float step matters as much as the rounding: "-125.123456789" becomes the nearest float
    // and then -125.1235. Parsing straight to double could round differently for other texts.
    return RoundToFourDecimals(static_cast<double>(std::stof(text)));
}

} // namespace

TEST(ImportDicomImage, ReadsPositionsThroughFloatsRoundedToFourDecimals) {
    const char* values[] = {"-125.123456789", "33.33333333", "7.77777777"};
    auto image = ImageOf(GeometryDataset([&](DcmDataset& d) {
        d.putAndInsertString(DCM_ImagePositionPatient, "-125.123456789\\33.33333333\\7.77777777");
        d.putAndInsertString(DCM_ImageOrientationPatient, "0.70710678\\0.70710678\\0\\0\\0\\-1");
    }));
    const auto position = image->GetPosition();
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(position[i], Stored(values[i])) << i;
        // Most four-decimal values have no exact binary form, so the scaled value is compared with
        // its nearest integer within a tolerance instead of exactly.
        EXPECT_NEAR(position[i] * 10000.0, std::round(position[i] * 10000.0), 1e-6) << "four decimals at most";
    }
    const auto direction = image->GetDirection();
    const double r = Stored("0.70710678");
    // The matrix is row-major, with the image's row direction in column 0, its column direction in
    // column 1 and their cross product in column 2. Row (r, r, 0) and column (0, 0, -1) give the
    // normal (-r, r, 0), found at indexes 2, 5 and 8. The products are spelled out from the
    // rounded r, since the normal is expected to be built from stored values.
    const double expected[9] = {r, 0, r * -1 - 0 * 0, r, 0, 0 * 0 - r * -1, 0, -1, r * 0 - r * 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(direction[i], expected[i]) << i;
    EXPECT_EQ(image->GetSize(), (std::array<int32_t, 3>{6, 4, 1}));
}

TEST(ImportDicomImage, AxialSliceLocationIsTheZPosition) {
    auto image = ImageOf(GeometryDataset([](DcmDataset& d) {
        d.putAndInsertString(DCM_ImagePositionPatient, "-16\\-16\\-42.5");
        d.putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
    }));
    const auto direction = image->GetDirection();
    EXPECT_EQ(direction[2], 0.0);
    EXPECT_EQ(direction[5], 0.0);
    EXPECT_EQ(direction[8], 1.0);
    // The normal is (0, 0, 1), so the -16 offsets in x and y must not show up in the location.
    EXPECT_FLOAT_EQ(image->GetSliceLocation(), -42.5f);
}

TEST(ImportDicomImage, ReadsSpacingThicknessAndFrameCount) {
    // Pixel Spacing lists the distance between rows first, so "0.5\0.8" comes out as 0.8 along x
    // and 0.5 along y. The third value is the thickness, or the step between frame offsets when
    // thickness is absent or zero: 2.5 - 0 = 2.5. A descending list keeps its sign, and a single
    // offset has no step and gives 0.
    const struct {
        const char* name;
        const char* pixelSpacing; // null: absent
        const char* thickness;
        const char* offsets;
        const char* frames;
        std::array<double, 3> spacing;
        // An absent, zero or unreadable frame count is expected as 1, so an initialised image has
        // at least one frame.
        int32_t frameCount;
    } cases[] = {
        {"row then column spacing", "0.5\\0.8", "2", nullptr, nullptr, {0.8, 0.5, 2.0}, 1},
        {"thickness from offsets", "1\\1", nullptr, "0\\2.5\\5", "3", {1.0, 1.0, 2.5}, 3},
        {"zero thickness from offsets", "1\\1", "0", "0\\2.5\\5", "0", {1.0, 1.0, 2.5}, 1},
        {"single offset", "1\\1", nullptr, "0", nullptr, {1.0, 1.0, 0.0}, 1},
        {"descending offsets", "1\\1", nullptr, "0\\-2.5\\-5", "3", {1.0, 1.0, -2.5}, 3},
        {"nothing", nullptr, nullptr, nullptr, nullptr, {0.0, 0.0, 0.0}, 1},
        {"unreadable spacing", "abc\\def", "x", nullptr, "x", {0.0, 0.0, 0.0}, 1},
        {"not a number", "nan\\inf", "2", nullptr, nullptr, {0.0, 0.0, 2.0}, 1},
    };
    for (const auto& c : cases) {
        auto image = ImageOf(GeometryDataset([&](DcmDataset& d) {
            if (c.pixelSpacing)
                d.putAndInsertString(DCM_PixelSpacing, c.pixelSpacing);
            if (c.thickness)
                d.putAndInsertString(DCM_SliceThickness, c.thickness);
            if (c.offsets)
                d.putAndInsertString(DCM_GridFrameOffsetVector, c.offsets);
            if (c.frames)
                d.putAndInsertString(DCM_NumberOfFrames, c.frames);
        }));
        // The comparison is exact: 0.8 widened from float without rounding would be about
        // 0.800000012 and fail.
        EXPECT_EQ(image->GetSpacing(), c.spacing) << c.name;
        EXPECT_EQ(image->GetNumberOfFrames(), c.frameCount) << c.name;
    }
}

TEST(ImportDicomImage, ReadsAFileOnceAndOnlyWhenNeeded) {
    testing_support::TempFolder folder;
    const std::string path = folder / "late.dcm";
    auto image = std::make_shared<ImportDicomImage>();
    image->InitFromFile({}, path);
    EXPECT_EQ(image->GetFilePath(), path);
    EXPECT_FALSE(image->Load());
    // A failed read still yields a holder, only one without a data set, so callers get a non-null
    // pointer here.
    auto holder = image->GetDataset();
    ASSERT_TRUE(holder);
    EXPECT_FALSE(holder->HasDataset());

    // The file appears later: the record does not try again.
    fixtures::FixtureImage fixture;
    fixture.sopInstanceUid = "2.25.91.1";
    ASSERT_TRUE(fixtures::WriteDicomFile(*fixtures::MakeImageDataset(fixture), path));
    EXPECT_FALSE(image->Load());
    // The same holder after the second attempt shows that the failed read was remembered, not
    // repeated. Picking up the file takes a new record.
    EXPECT_EQ(image->GetDataset(), holder);
    EXPECT_EQ(image->GetTagString(DCM_SOPInstanceUID), "");

    auto fresh = std::make_shared<ImportDicomImage>();
    fresh->InitFromFile({}, path);
    // Asking for a tag is enough to read the file; no Load has been called on this record yet.
    EXPECT_EQ(fresh->GetTagString(DCM_SOPInstanceUID), "2.25.91.1");
    EXPECT_EQ(fresh->GetNumberOfFrames(), 0) << "geometry waits for the first load";
    EXPECT_TRUE(fresh->Load());
    EXPECT_EQ(fresh->GetNumberOfFrames(), 1);
}

TEST(ImportDicomImage, SignalsEveryLoadAndDecodesOnce) {
    auto image = ImageOf(GeometryDataset([](DcmDataset&) {}));
    int loads = 0;
    // The slot captures the record by reference; a captured shared pointer would make the record
    // own itself through its own signal.
    image->LoadedSignal.connect([&](std::shared_ptr<ImportDicomImage> loaded) {
        EXPECT_EQ(loaded, image);
        ++loads;
    });
    ASSERT_TRUE(image->Load());
    const std::shared_ptr<DicomImage> decoded = image->GetDicomImage();
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(image->Load());
    // Two Load calls give two signals, the second although the data was already there, and the
    // decoding in between adds none.
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(image->GetDicomImage(), decoded);
    EXPECT_EQ(decoded->getStatus(), EIS_Normal);
}

TEST(ImportDicomImage, KeepsTheDataSetAliveForAHeldDecodedImage) {
    std::shared_ptr<DicomImage> decoded;
    {
        auto image = ImageOf(GeometryDataset([](DcmDataset&) {}));
        // Leaving the block drops the record and the test's own hold on the data set, so what
        // follows relies on what the decoded image keeps alive.
        decoded = image->GetDicomImage();
    }
    ASSERT_TRUE(decoded);
    // The decoded image may still consult its data set.
    EXPECT_EQ(decoded->getWidth(), 6u);
    EXPECT_NE(decoded->getOutputData(8), nullptr);
}

TEST(ImportDicomDataset, EditsOnlyExistingTopLevelElements) {
    auto dataset = GeometryDataset([](DcmDataset& d) { d.putAndInsertString(DCM_PatientName, "OLD^NAME"); });
    // Makes sure the element is absent, so that the PutString below would have to create it.
    dataset->findAndDeleteElement(DCM_PatientID);
    ImportDicomDataset holder(dataset);
    holder.PutString(DCM_PatientName, "NEW^NAME");
    holder.PutString(DCM_PatientID, "CREATED");
    EXPECT_EQ(holder.GetString(DCM_PatientName), "NEW^NAME");
    EXPECT_FALSE(holder.HasTag(DCM_PatientID));
    holder.DeleteTag(DCM_PatientName);
    EXPECT_EQ(holder.GetString(DCM_PatientName), "");

    double value = 7.0;
    // Inserted through the data set itself, because the holder's PutString does not add elements.
    // The holder shares this data set and sees the change.
    dataset->putAndInsertString(DCM_WindowCenter, "12.5\\abc");
    EXPECT_TRUE(holder.GetDouble(DCM_WindowCenter, 0, value));
    EXPECT_EQ(value, 12.5);
    // A value that is not a number fails and also resets the output, here from 12.5 to 0. Index 2,
    // past the last value, fails as well.
    EXPECT_FALSE(holder.GetDouble(DCM_WindowCenter, 1, value));
    EXPECT_EQ(value, 0.0);
    EXPECT_FALSE(holder.GetDouble(DCM_WindowCenter, 2, value));
    EXPECT_EQ(holder.GetFloat(DCM_WindowCenter, 1), 0.0f);
    EXPECT_EQ(holder.GetStringAt(DCM_WindowCenter, 1), "abc");
    EXPECT_EQ(holder.GetString(DCM_WindowCenter), "12.5\\abc");

    // A holder around a null data set answers with empty or zero values and failures instead of
    // dereferencing it.
    ImportDicomDataset empty(std::shared_ptr<DcmDataset>{});
    EXPECT_EQ(empty.GetString(DCM_PatientName), "");
    EXPECT_EQ(empty.GetLongInt(DCM_Rows), 0);
    EXPECT_FALSE(empty.CreateDicomImage());
    EXPECT_TRUE(empty.SaveFile("/nonexistent/x.dcm").bad());
}

TEST(ImportDicomImage, SavesInTheCurrentTransferSyntaxWithoutReencoding) {
    const std::string jpegFile = FilesBelow(FixtureSet("transfer-syntaxes") + "/jpeg-lossless").at(0);
    const std::string folder = NewFolder("save");
    {
        auto image = std::make_shared<ImportDicomImage>();
        image->InitFromFile({}, jpegFile);
        ASSERT_TRUE(image->SaveFile(folder + "/as-read.dcm"));
        EXPECT_NE(DumpFile(folder + "/as-read.dcm").find("=JPEGLossless:Non-hierarchical-1stOrderPrediction"),
                  std::string::npos);
        // Decoding has to come before the next call: it makes the uncompressed pixels the current
        // representation, and dropping the others then leaves nothing of the JPEG data to be
        // saved.
        ASSERT_TRUE(image->GetDicomImage());
        image->GetDataset()->RemoveAllButCurrentRepresentations();
        ASSERT_TRUE(image->SaveFile(folder + "/decoded.dcm"));
    }
    EXPECT_NE(DumpFile(folder + "/decoded.dcm").find("=LittleEndianExplicit"), std::string::npos);
    auto original = std::make_shared<ImportDicomImage>();
    original->InitFromFile({}, FilesBelow(FixtureSet("transfer-syntaxes") + "/original").at(0));
    auto saved = std::make_shared<ImportDicomImage>();
    saved->InitFromFile({}, folder + "/decoded.dcm");
    // These raw pointers belong to the decoded images, which the two records keep, so both records
    // must outlive the comparison.
    const DiPixel* a = original->GetDicomImage()->getInterData();
    const DiPixel* b = saved->GetDicomImage()->getInterData();
    ASSERT_EQ(a->getCount(), b->getCount());
    ASSERT_EQ(a->getRepresentation(), b->getRepresentation());
    // The factor 2 counts bytes for 16-bit samples. Equal count and representation are asserted
    // first, so both buffers have the same extent.
    EXPECT_EQ(std::memcmp(a->getData(), b->getData(), a->getCount() * 2), 0);
}

TEST(DiffusionDictionary, KeepsStandardEntriesAndAddsMissingVendorOnes) {
    // Repeated construction must leave the shared dictionary with the same single-meaning entries
    // that one construction would.
    for (int i = 0; i < 100; ++i)
        DicomDirectory directory;
    // The entries found below belong to the dictionary, so the read lock is held until the last of
    // them has been looked at.
    const DcmDataDictionary& dictionary = dcmDataDict.rdlock();
    const DcmDictEntry* bValue = dictionary.findEntry(DcmTagKey(0x0018, 0x9087), nullptr);
    const DcmDictEntry* gradient = dictionary.findEntry(DcmTagKey(0x0018, 0x9089), nullptr);
    // Private tags are looked up together with their creator string, since the same number can
    // mean something else under another creator.
    const DcmDictEntry* siemensBValue = dictionary.findEntry(DcmTagKey(0x0019, 0x100C), "SIEMENS MR HEADER");
    const DcmDictEntry* siemensGradient = dictionary.findEntry(DcmTagKey(0x0019, 0x100E), "SIEMENS MR HEADER");
    const DcmDictEntry* geGradient = dictionary.findEntry(DcmTagKey(0x0019, 0x10BB), "GEMS_ACQU_01");
    const DcmDictEntry* unread = dictionary.findEntry(DcmTagKey(0x0029, 0x1010), nullptr);
    ASSERT_TRUE(bValue && gradient && siemensBValue && siemensGradient && geGradient);
    EXPECT_EQ(bValue->getEVR(), EVR_FD);
    EXPECT_EQ(bValue->getVMMin(), 1);
    EXPECT_EQ(bValue->getVMMax(), 1);
    EXPECT_EQ(gradient->getEVR(), EVR_FD);
    EXPECT_EQ(gradient->getVMMin(), 3);
    EXPECT_EQ(gradient->getVMMax(), 3);
    EXPECT_EQ(siemensBValue->getEVR(), EVR_IS);
    EXPECT_EQ(siemensGradient->getEVR(), EVR_FD);
    EXPECT_STREQ(geGradient->getTagName(), "UserData20") << "private.dic's entry is kept";
    EXPECT_EQ(unread, nullptr);
    dcmDataDict.rdunlock();
}
