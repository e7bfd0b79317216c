// Series volume assembly: stacks, orientation groups, spacing, dose grids and the cases where
// no sound volume can be made.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>
#include <itkImage.h>

#include "ScansTestSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomSeries.h"
#include "tools/dicom_fixtures/FixtureImage.h"
#include "tools/dicom_fixtures/FixtureSets.h"

using namespace scans_test;
namespace fixtures = dicom_fixtures;
namespace series_names = dicom_fixtures::series;

namespace {

// Takes column, row and slice. GetPixel does not check bounds, so indexes must lie inside the size
// the test expects.
float Voxel(const FloatVolumePointer& volume, unsigned x, unsigned y, unsigned k) {
    return volume->GetPixel({{x, y, k}});
}

void ExpectSize(const FloatVolumePointer& volume, unsigned columns, unsigned rows, unsigned slices) {
    const auto size = volume->GetLargestPossibleRegion().GetSize();
    EXPECT_EQ(size[0], columns);
    EXPECT_EQ(size[1], rows);
    EXPECT_EQ(size[2], slices);
}

void ExpectVector(const itk::Vector<double, 3>& actual, std::array<double, 3> expected, double tolerance = 1e-9) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

void ExpectPoint(const itk::Point<double, 3>& actual, std::array<double, 3> expected, double tolerance = 1e-9) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// Flattens the matrix row by row, so element (r, c) lands at r * 3 + c. Each matrix column is the
// direction of one index axis: elements 0, 3 and 6 are the patient direction in which x grows. As
// an array the matrix can be compared in one expectation.
std::array<double, 9> DirectionOf(const FloatVolumePointer& volume) {
    std::array<double, 9> values{};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            values[r * 3 + c] = volume->GetDirection()(r, c);
    return values;
}

// Loads the folder and hands the directory back through keep, so that the caller owns it for as
// long as it uses the series. The result is empty, with a failure recorded, when no series has the
// description.
std::shared_ptr<ImportDicomSeries> Series(const std::string& folder, const char* description,
                                          std::shared_ptr<DicomDirectory>& keep) {
    keep = LoadFolder(folder);
    return FindSeriesByDescription(*keep, description);
}

// The fixture's CT values: air outside a disc of tissue, the slice index folded in.
float CtHounsfield(unsigned x, unsigned y, unsigned k) {
    // Signed, so that columns left of the centre give a negative distance and not a wrapped
    // unsigned one: x = 0 gives -32.
    const int dx = static_cast<int>(x) - 32;
    const int dy = static_cast<int>(y) - 32;
    // The disc has radius 24 around (32, 32). The corner (0, 0) has squared distance 2048, above
    // 576, and is air; (32, 8) has exactly 576 and is tissue.
    if (dx * dx + dy * dy > 24 * 24)
        return -1000.0f;
    // Tissue runs from 40 to 239. At the centre of slice 0 the sum is 96 + 160 = 256, the
    // remainder 56 and the value 96.
    return static_cast<float>(40 + (x * 3 + y * 5 + k * 7) % 200);
}

} // namespace

TEST(SeriesVolume, StacksAxialSlicesAndLeavesTheLocaliserOut) {
    std::shared_ptr<DicomDirectory> directory;
    auto series = Series(FixtureSet("ct") + "/axial", series_names::CtAxial, directory);
    // The list holds 21 images but the volume below has 20 slices: the localiser stays in the
    // series and is left out of the stack.
    ASSERT_EQ(series->GetImages().size(), 21u);
    FloatVolumePointer volume = series->LoadImageVolume();
    ASSERT_TRUE(volume);
    ExpectSize(volume, 64, 64, 20);
    ExpectVector(volume->GetSpacing(), {0.5, 0.5, 2.5});
    // The origin is the centre of the first voxel of the lowest slice; with 2.5 between slices the
    // last one lies at -50 + 19 * 2.5 = -2.5.
    ExpectPoint(volume->GetOrigin(), {-16.0, -16.0, -50.0});
    EXPECT_EQ(DirectionOf(volume), (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(Voxel(volume, 0, 0, 0), -1000.0f) << "signed data with intercept -1024: air";
    // The first, a middle and the last slice are sampled. The sum grows by 7 per slice and 19 * 7
    // = 133 stays below the period of 200, so at a tissue pixel no two slices share a value and a
    // swapped pair would show.
    for (unsigned k : {0u, 7u, 19u})
        for (unsigned y : {0u, 20u, 32u, 63u})
            for (unsigned x : {1u, 32u, 50u})
                ASSERT_EQ(Voxel(volume, x, y, k), CtHounsfield(x, y, k)) << x << "," << y << "," << k;
    // The series' own list is sorted as a side effect.
    float previous = -1e9f;
    for (const auto& image : series->GetImages()) {
        EXPECT_GE(image->GetSliceLocation(), previous);
        previous = image->GetSliceLocation();
    }
}

TEST(SeriesVolume, ChoosesOneOfTwoEqualGroupsWhateverTheFilingOrder) {
    std::vector<std::array<double, 9>> directions;
    std::vector<itk::Point<double, 3>> origins;
    // The same files are filed once in path order and once backwards; direction and origin must
    // match, so the choice cannot depend on which group arrives first.
    for (bool reverse : {false, true}) {
        auto directory = std::make_shared<DicomDirectory>();
        FileFolder(*directory, FixtureSet("ct") + "/groups", reverse);
        auto series = FindSeriesByDescription(*directory, series_names::CtTwoOrientations);
        FloatVolumePointer volume = series->LoadImageVolume();
        ASSERT_TRUE(volume);
        ExpectSize(volume, 64, 64, 6);
        directions.push_back(DirectionOf(volume));
        origins.push_back(volume->GetOrigin());
    }
    EXPECT_EQ(directions[0], directions[1]);
    EXPECT_EQ(origins[0], origins[1]);
    // Sagittal (0,1,0)/(0,0,-1) sorts before axial.
    EXPECT_EQ(directions[0], (std::array<double, 9>{0, 0, -1, 1, 0, 0, 0, -1, 0}));
}

TEST(SeriesVolume, GivesASingleImageItsOwnSpacing) {
    std::shared_ptr<DicomDirectory> directory;
    auto series = Series(FixtureSet("ct") + "/single", series_names::CtSingle, directory);
    FloatVolumePointer volume = series->LoadImageVolume();
    ASSERT_TRUE(volume);
    ExpectSize(volume, 64, 64, 1);
    // A lone image has no neighbour to measure a gap from, so 3.0 has to come from the image
    // itself. The three values differ, which makes exchanged axes visible.
    ExpectVector(volume->GetSpacing(), {0.7, 0.6, 3.0});
}

TEST(SeriesVolume, UsesTheThicknessForImagesAtOnePosition) {
    std::shared_ptr<DicomDirectory> directory;
    auto series = Series(FixtureSet("ct") + "/oneposition", series_names::CtOnePosition, directory);
    FloatVolumePointer volume = series->LoadImageVolume();
    ASSERT_TRUE(volume);
    ExpectSize(volume, 64, 64, 4);
    // Four images at one position have gaps of zero, which is no usable spacing; the thickness of
    // 3.0 stands in and the images are still stacked.
    EXPECT_EQ(volume->GetSpacing()[2], 3.0);
}

TEST(SeriesVolume, ScalesDoseGridsOnlyByAUsableScaling) {
    const struct {
        const char* folder;
        const char* description;
        unsigned frames;
        float value;
    } cases[] = {
        {"dose", series_names::RtDose, 10, 1.0f},
        {"scaling-absent", series_names::RtDoseScalingAbsent, 4, 10000.0f},
        {"scaling-empty", series_names::RtDoseScalingEmpty, 4, 10000.0f},
        {"scaling-text", series_names::RtDoseScalingText, 4, 10000.0f},
        {"scaling-zero", series_names::RtDoseScalingZero, 4, 10000.0f},
    };
    // The first case has a usable scaling. In the other four it is absent, empty, text or zero,
    // and the stored values must come through unscaled as 10000; multiplying by zero would blank
    // the grid.
    for (const auto& c : cases) {
        std::shared_ptr<DicomDirectory> directory;
        auto series = Series(FixtureSet("rtdose") + "/" + c.folder, c.description, directory);
        FloatVolumePointer volume = series->LoadImageVolume();
        ASSERT_TRUE(volume) << c.description;
        ExpectSize(volume, 64, 64, c.frames);
        ExpectVector(volume->GetSpacing(), {2.0, 2.0, 2.5});
        for (unsigned k = 0; k < c.frames; ++k)
            EXPECT_NEAR(Voxel(volume, 10, 20, k), c.value, c.value * 1e-6) << c.description << " frame " << k;
    }
}

TEST(SeriesVolume, PlacesDescendingDoseFramesAlongTheirOffsets) {
    std::shared_ptr<DicomDirectory> directory;
    auto series = Series(FixtureSet("rtdose") + "/descending", series_names::RtDoseDescending, directory);
    FloatVolumePointer volume = series->LoadImageVolume();
    ASSERT_TRUE(volume);
    ExpectSize(volume, 64, 64, 4);
    // Spacing stays positive although the frames descend, so the direction matrix has to carry the
    // downward sense. Frame 3 lies at -20 - 7.5 = -27.5.
    EXPECT_EQ(volume->GetSpacing()[2], 2.5);
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_EQ(Voxel(volume, 0, 0, k), static_cast<float>(k + 1));
        itk::Point<double, 3> point;
        volume->TransformIndexToPhysicalPoint({{0, 0, k}}, point);
        // ImagePositionPatient + offset_k x normal, the normal being +z.
        ExpectPoint(point, {-64.0, -64.0, -20.0 - 2.5 * k});
    }
}

TEST(SeriesVolume, LoadsEachDoseObjectOfASeries) {
    std::shared_ptr<DicomDirectory> directory;
    auto series = Series(FixtureSet("rtdose") + "/twoobjects", series_names::RtDoseTwoObjects, directory);
    ASSERT_TRUE(series->IsMultiFrame());
    const float expected[] = {100.0f, 200.0f};
    for (int32_t index : {0, 1}) {
        FloatVolumePointer volume = series->LoadMultiFrameVolume(index);
        ASSERT_TRUE(volume) << index;
        ExpectSize(volume, 64, 64, 3);
        EXPECT_EQ(Voxel(volume, 5, 5, 2), expected[index]);
    }
    LogWatch log;
    // With two objects the valid indexes are 0 and 1. One past the end and a negative index give
    // an empty pointer, not an exception.
    EXPECT_FALSE(series->LoadMultiFrameVolume(2));
    EXPECT_FALSE(series->LoadMultiFrameVolume(-1));
    EXPECT_NE(log.NewText().find("Unable to load multi-frame image."), std::string::npos);
}

TEST(SeriesVolume, KeepsEveryFrameOfAnArchivedDoseGrid) {
    const std::string file = FilesBelow(FixtureSet("rtdose") + "/dose").at(0);
    // Built by hand from a file path and not through a directory, so the series holds one record,
    // and its ten frames must come from the file.
    auto series = std::make_shared<ImportDicomSeries>();
    auto image = std::make_shared<ImportDicomImage>();
    image->InitFromFile(series, file);
    series->AddImage(image);
    FloatVolumePointer volume = series->LoadImageVolume();
    ASSERT_TRUE(volume);
    ExpectSize(volume, 64, 64, 10);
    EXPECT_NEAR(Voxel(volume, 1, 1, 9), 1.0f, 1e-6f);
}

TEST(SeriesVolume, TreatsAOneFrameDoseAsASingleImage) {
    std::shared_ptr<DicomDirectory> directory;
    auto series = Series(FixtureSet("rtdose") + "/oneframe", series_names::RtDoseOneFrame, directory);
    // One frame does not count as multi-frame, so the multi-frame loader refuses even index 0 and
    // the object goes through LoadImageVolume as a single slice.
    EXPECT_FALSE(series->IsMultiFrame());
    LogWatch log;
    EXPECT_FALSE(series->LoadMultiFrameVolume(0));
    EXPECT_NE(log.NewText().find("Unable to load multi-frame image."), std::string::npos);
    FloatVolumePointer volume = series->LoadImageVolume();
    ASSERT_TRUE(volume);
    ExpectSize(volume, 64, 64, 1);
}

TEST(SeriesVolume, AppliesAFractionalRescaleExactly) {
    std::shared_ptr<DicomDirectory> directory;
    auto series = Series(FixtureSet("mr") + "/fractional", series_names::MrFractional, directory);
    FloatVolumePointer volume = series->LoadImageVolume();
    ASSERT_TRUE(volume);
    ExpectSize(volume, 64, 64, 8);
    for (unsigned k : {0u, 3u, 7u})
        for (unsigned y : {0u, 9u, 63u})
            for (unsigned x : {0u, 1u, 2u, 3u, 40u}) {
                // Neighbouring x add 17, so x from 0 to 3 runs through the four remainders of
                // division by 4: at y = k = 0 the stored 3, 20, 37, 54 become 1.25, 5.5, 9.75, 14.
                // A rescale in integers would lose these fractions, and as quarters are exact in
                // binary, plain equality holds.
                const double stored = x * 17 + y * 29 + k * 101 + 3;
                ASSERT_EQ(Voxel(volume, x, y, k), static_cast<float>(stored * 0.25 + 0.5)) << x << "," << y;
            }
}

TEST(SeriesVolume, ReplacesUnusableGeometryAndSaysSo) {
    std::shared_ptr<DicomDirectory> directory;
    auto series = Series(FixtureSet("mr") + "/nogeometry", series_names::MrNoGeometry, directory);
    LogWatch log;
    FloatVolumePointer volume = series->LoadImageVolume();
    ASSERT_TRUE(volume);
    ExpectSize(volume, 64, 64, 3);
    // Unusable spacings become 1.0 and the orientation the identity; the volume is still given,
    // and the log has to name what was replaced.
    ExpectVector(volume->GetSpacing(), {1.0, 1.0, 1.0});
    EXPECT_EQ(DirectionOf(volume), (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    const std::string text = log.NewText();
    EXPECT_NE(text.find("spacing x is"), std::string::npos) << text;
    EXPECT_NE(text.find("spacing z is"), std::string::npos) << text;
    EXPECT_NE(text.find("identity used"), std::string::npos) << text;
}

TEST(SeriesVolume, TakesTheSliceSpacingFromPositionsWithoutThickness) {
    std::shared_ptr<DicomDirectory> directory;
    auto series = Series(FixtureSet("mr") + "/nothickness", series_names::MrNoThickness, directory);
    FloatVolumePointer volume = series->LoadImageVolume();
    ASSERT_TRUE(volume);
    // There is no thickness to fall back on, so 1.5 comes from the distance between positions. The
    // comparison allows a few units in the last place for the subtraction.
    EXPECT_DOUBLE_EQ(volume->GetSpacing()[2], 1.5);
}

TEST(SeriesVolume, LeavesOutAnImageOfAnotherSize) {
    std::shared_ptr<DicomDirectory> directory;
    auto series = Series(FixtureSet("mr") + "/othersize", series_names::MrOtherSize, directory);
    LogWatch log;
    FloatVolumePointer volume = series->LoadImageVolume();
    ASSERT_TRUE(volume);
    ExpectSize(volume, 64, 64, 8);
    EXPECT_NE(log.NewText().find("32x32"), std::string::npos);
}

TEST(SeriesVolume, RefusesUnevenSlices) {
    std::shared_ptr<DicomDirectory> directory;
    auto series = Series(FixtureSet("ct") + "/gap", series_names::CtSliceRemoved, directory);
    LogWatch log;
    // A missing slice doubles one gap from 2.5 to 5.0. With a single spacing for the whole volume,
    // slices would end up at wrong heights, so the series gives no volume.
    EXPECT_FALSE(series->LoadImageVolume());
    const std::string text = log.NewText();
    EXPECT_NE(text.find(series->GetTag(DCM_SeriesInstanceUID)), std::string::npos) << text;
    EXPECT_NE(text.find("smallest gap 2.50000"), std::string::npos) << text;
    EXPECT_NE(text.find("largest gap 5.00000"), std::string::npos) << text;

    // A repeated position between even ones.
    auto repeated = std::make_shared<DicomDirectory>();
    // The gaps are 2.5, 0 and 2.5. A zero gap among even ones is refused, unlike a stack whose
    // images all share one position, where the thickness is used.
    const double positions[] = {0.0, 2.5, 2.5, 5.0};
    for (int i = 0; i < 4; ++i) {
        fixtures::FixtureImage image;
        image.studyInstanceUid = "2.25.92.1";
        image.seriesInstanceUid = "2.25.92.2";
        image.sopInstanceUid = "2.25.92.3." + std::to_string(i);
        image.orientation = fixtures::AxialOrientation;
        image.position = {0.0, 0.0, positions[i]};
        repeated->AddFile(std::shared_ptr<DcmDataset>(fixtures::MakeImageDataset(image).release()));
    }
    EXPECT_FALSE(repeated->FindSeries("2.25.92.2")->LoadImageVolume());
}

TEST(SeriesVolume, GivesNothingForUndecodableColourOrEmptySeries) {
    {
        std::shared_ptr<DicomDirectory> directory;
        auto series = Series(FixtureSet("jpeg2000"), series_names::Jpeg2000, directory);
        LogWatch log;
        // No image of this set decodes, so there is nothing to build from; a series that decodes
        // in part does give a volume, as the last test shows.
        EXPECT_FALSE(series->LoadImageVolume());
        EXPECT_NE(log.NewText().find("Error: cannot load DICOM image ("), std::string::npos);
    }
    {
        std::shared_ptr<DicomDirectory> directory;
        auto series = Series(FixtureSet("ct") + "/colour", series_names::Colour, directory);
        LogWatch log;
        EXPECT_FALSE(series->LoadImageVolume());
        EXPECT_NE(log.NewText().find("colour"), std::string::npos);
    }
    {
        auto series = std::make_shared<ImportDicomSeries>();
        LogWatch log;
        EXPECT_FALSE(series->LoadImageVolume());
        // An empty series is no error: it gives no volume and logs nothing.
        EXPECT_EQ(log.NewText(), "");
    }
}

TEST(SeriesVolume, RescalesInDoubleWhateverPartOfTheRescaleIsFractional) {
    const struct {
        const char* name;
        const char* slope;
        const char* intercept;
        bool signedPixels;
        uint32_t frames; // 1: a stack of three images; more: one multi-frame object
    } cases[] = {
        {"fractional slope and intercept", "0.25", "0.5", false, 1},
        {"fractional intercept only", "1", "0.5", false, 1},
        {"fractional slope only", "0.3", "0", false, 1},
        {"negative fractional slope", "-0.5", "100.25", true, 1},
        {"integer rescale", "2", "-1024", true, 1},
        {"fractional multi-frame", "0.25", "0.5", false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto directory = std::make_shared<DicomDirectory>();
        // One object with three frames or three objects with one frame: both ways give three
        // slices, so the checks below serve both.
        const uint32_t images = c.frames > 1 ? 1 : 3;
        for (uint32_t k = 0; k < images; ++k) {
            fixtures::FixtureImage image;
            image.studyInstanceUid = "2.25.100.1";
            image.seriesInstanceUid = "2.25.100.2";
            image.sopInstanceUid = "2.25.100.3." + std::to_string(k);
            image.columns = 8;
            image.rows = 8;
            image.frames = c.frames;
            image.orientation = fixtures::AxialOrientation;
            image.position = {0.0, 0.0, 2.0 * k};
            image.signedPixels = c.signedPixels;
            image.rescaleSlope = c.slope;
            image.rescaleIntercept = c.intercept;
            // In a stack the frame is 0, and in the multi-frame object k is 0, so k + frame is the
            // slice index either way and the expected values need one formula.
            image.pixel = [k](uint32_t x, uint32_t y, uint32_t frame) {
                return static_cast<int32_t>(x * 17 + y * 29 + (k + frame) * 101 + 3);
            };
            directory->AddFile(std::shared_ptr<DcmDataset>(fixtures::MakeImageDataset(image).release()));
        }
        FloatVolumePointer volume = directory->FindSeries("2.25.100.2")->LoadImageVolume();
        ASSERT_TRUE(volume);
        ExpectSize(volume, 8, 8, 3);
        // Parsed from the same text that goes into the data set, with the result rounded to float
        // once, at the end. A slope of 0.3 has no exact binary form, so single precision on the
        // way could give another last digit.
        const double slope = std::stod(c.slope);
        const double intercept = std::stod(c.intercept);
        int differing = 0;
        for (unsigned k = 0; k < 3; ++k)
            for (unsigned y = 0; y < 8; ++y)
                for (unsigned x = 0; x < 8; ++x) {
                    const double stored = x * 17 + y * 29 + k * 101 + 3;
                    const float expected = static_cast<float>(stored * slope + intercept);
                    // Mismatches are all counted, but at most three of the 192 voxels are
                    // reported. The increment runs only after a mismatch, because && stops earlier
                    // otherwise.
                    if (Voxel(volume, x, y, k) != expected && ++differing <= 3)
                        ADD_FAILURE() << x << "," << y << "," << k << ": " << Voxel(volume, x, y, k) << " against "
                                      << expected;
                }
        EXPECT_EQ(differing, 0);
    }
}

TEST(SeriesVolume, LogsUnevenFrameOffsetsAndUsesTheFirstStep) {
    fixtures::FixtureImage image;
    image.studyInstanceUid = "2.25.101.1";
    image.seriesInstanceUid = "2.25.101.2";
    image.sopInstanceUid = "2.25.101.3";
    image.columns = 8;
    image.rows = 8;
    image.frames = 3;
    image.orientation = fixtures::AxialOrientation;
    image.position = {0.0, 0.0, 0.0};
    // Without a thickness, the 2.5 expected below has to come from the frame offsets.
    image.sliceThickness.clear();
    image.customise = [](DcmDataset& dataset) {
        dataset.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_GridFrameOffsetVector);
        // The backslash separates the values 0, 2.5 and 10. The steps are 2.5 and 7.5; the first
        // becomes the spacing and the unevenness is logged, whereas a stack of images with uneven
        // gaps is refused.
        dataset.putAndInsertString(DCM_GridFrameOffsetVector, "0\\2.5\\10");
    };
    auto directory = std::make_shared<DicomDirectory>();
    directory->AddFile(std::shared_ptr<DcmDataset>(fixtures::MakeImageDataset(image).release()));
    LogWatch log;
    FloatVolumePointer volume = directory->FindSeries("2.25.101.2")->LoadImageVolume();
    ASSERT_TRUE(volume);
    ExpectSize(volume, 8, 8, 3);
    EXPECT_EQ(volume->GetSpacing()[2], 2.5);
    const std::string text = log.NewText();
    EXPECT_NE(text.find("2.25.101.2: the frame offsets are not evenly spaced"), std::string::npos) << text;
}

TEST(SeriesVolume, KeepsThePartOfASeriesThatDecodes) {
    // Three undecodable JPEG 2000 images at z 0, 2, 4 and one decodable image of the series at z 6.
    auto directory = LoadFolder(FixtureSet("jpeg2000"));
    auto series = FindSeriesByDescription(*directory, series_names::Jpeg2000);
    ASSERT_TRUE(series);
    ASSERT_EQ(series->GetImages().size(), 3u);
    const auto first = series->GetImage(0);
    fixtures::FixtureImage image;
    // Patient, study and series identifiers are copied from the fixture, so that the new image is
    // filed into the existing series; the count of 4 below confirms it.
    image.patientId = first->GetTagString(DCM_PatientID);
    image.patientName = first->GetTagString(DCM_PatientName);
    image.studyInstanceUid = first->GetTagString(DCM_StudyInstanceUID);
    image.seriesInstanceUid = series->GetTag(DCM_SeriesInstanceUID);
    image.sopInstanceUid = "2.25.102.1";
    image.orientation = fixtures::AxialOrientation;
    // Continues the even steps 0, 2, 4 with 6; another height could make the slices uneven and the
    // series refused.
    image.position = {-32.0, -32.0, 6.0};
    // The added 1 keeps each pixel above zero, so decoded pixels cannot be mistaken for blank
    // slices: the values run from 1 to 4096.
    image.pixel = [](uint32_t x, uint32_t y, uint32_t) { return static_cast<int32_t>(x + 64 * y + 1); };
    directory->AddFile(std::shared_ptr<DcmDataset>(fixtures::MakeImageDataset(image).release()));
    ASSERT_EQ(series->GetImages().size(), 4u);

    LogWatch log;
    FloatVolumePointer volume = series->LoadImageVolume();
    ASSERT_TRUE(volume) << "a series that decodes in part still gives its volume";
    ExpectSize(volume, 64, 64, 4);
    // Slices 0 to 2 did not decode and hold zeros but keep their places, so the decoded image
    // stays in slice 3 and at its own height.
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned y : {0u, 31u, 63u})
            for (unsigned x : {0u, 17u, 63u})
                ASSERT_EQ(Voxel(volume, x, y, k), k == 3 ? static_cast<float>(x + 64 * y + 1) : 0.0f)
                    << x << "," << y << "," << k;
    EXPECT_NE(log.NewText().find("Error: cannot load DICOM image ("), std::string::npos);
}
