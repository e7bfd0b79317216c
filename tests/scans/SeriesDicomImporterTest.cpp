/*
 * Runs the importer on fixture studies and checks what lands in the target series: the chosen
 * reference image and the structures with their colours and contours. A test loads a study folder
 * into a directory, reaches the study through its CT series, binds an importer to a new series and
 * calls Load. Named volumes are then read from the importer, structures from the series. Other
 * cases cover a null study, a holder without a data set and imports running in parallel.
 */
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ScansTestSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomDataset.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/SeriesDicomImporter.h"
#include "tools/dicom_fixtures/FixtureSets.h"
#include "tools/dicom_fixtures/RtStudyFixtures.h"

using namespace scans_test;
namespace series_names = dicom_fixtures::series;

namespace {

// Holds the directory next to the study, since tests look up series in it again after the import.
struct LoadedStudy {
    std::shared_ptr<DicomDirectory> directory;
    std::shared_ptr<ImportDicomStudy> study;
};

LoadedStudy LoadRtStudy(const std::string& folder) {
    LoadedStudy loaded;
    loaded.directory = LoadFolder(FixtureSet("rt-study") + "/" + folder);
    auto ct = FindSeriesByDescription(*loaded.directory, series_names::RtStudyCt);
    // Without the CT series the study stays empty, and the look-up has already recorded a failure;
    // tests assert on the study before using it.
    if (ct)
        loaded.study = ct->GetParent();
    return loaded;
}

std::string UidOf(DicomDirectory& directory, const char* description) {
    auto series = FindSeriesByDescription(directory, description);
    return series ? series->GetTag(DCM_SeriesInstanceUID) : std::string();
}

struct ExpectedStructure {
    const char* name;
    std::array<uint8_t, 4> colour;
    size_t contours;
};

TEST(SeriesDicomImporter, ImportsTheRtStudy) {
    const LoadedStudy loaded = LoadRtStudy("study");
    ASSERT_TRUE(loaded.study);
    Series::Pointer series = Series::New();
    SeriesDicomImporter importer(series);
    // Made right before Load, so the text taken below covers the import and nothing earlier.
    LogWatch log;
    importer.Load(loaded.study);
    const std::string logged = log.NewText();

    DicomDirectory& directory = *loaded.directory;
    const std::string ct = UidOf(directory, series_names::RtStudyCt);
    const std::string dose = UidOf(directory, series_names::RtStudyDose);
    const std::string doseTwo = UidOf(directory, series_names::RtStudyDoseTwoObjects);
    const std::string jpeg2000 = UidOf(directory, series_names::RtStudyJpeg2000);
    // The CT volume is named by its series UID alone, a dose volume by UID, space and a numbered
    // label. The second dose series holds two objects and so gives two names.
    std::vector<std::string> others = {dose + " Dose Voolume1", doseTwo + " Dose Voolume1", doseTwo + " Dose Voolume2"};
    // The order of the dose names depends on the fixtures' UIDs, so they are sorted here; the CT
    // is expected in front of them regardless.
    std::sort(others.begin(), others.end());
    std::vector<std::string> expectedNames = {ct};
    expectedNames.insert(expectedNames.end(), others.begin(), others.end());
    // The JPEG 2000 UID is missing from this list: GetVolumeNames leaves out a volume that is
    // null, while GetVolumes keeps its key.
    EXPECT_EQ(importer.GetVolumeNames(), expectedNames);
    for (const std::string& name : expectedNames)
        EXPECT_TRUE(importer.GetVolume(name).IsNotNull()) << name;

    // The undecodable series is larger than the CT but entered as null and never chosen.
    ASSERT_EQ(importer.GetVolumes().count(jpeg2000), 1u);
    // The count above shows that the key exists, so null here means an entry without an image and
    // not an unknown name.
    EXPECT_TRUE(importer.GetVolume(jpeg2000).IsNull());
    EXPECT_EQ(series->ReferenceImage, importer.GetVolume(ct));
    EXPECT_EQ(series->ReferenceImage->GetLargestPossibleRegion().GetSize()[2], 20u);

    // Item order; ROI 99 refers to nothing; the second ROI 1 takes its contours and colour; the
    // lower-case copy of the structure set adds nothing.
    const ExpectedStructure expected[] = {
        {"Square", {255, 255, 255, 255}, 0}, {"Ring", {0, 255, 0, 255}, 2},         {"Points", {128, 128, 128, 255}, 0},
        {"Unused", {255, 255, 255, 255}, 0}, {"Triangle", {255, 255, 255, 255}, 1}, {"Edges", {0, 0, 255, 255}, 2},
        {"Short", {10, 20, 30, 255}, 1},     {"After", {255, 255, 0, 255}, 1},      {"Square", {255, 0, 0, 255}, 6},
    };
    // Fatal on a mismatch, because GetStructure throws for an index past the end and the loop runs
    // over nine expected entries.
    ASSERT_EQ(series->GetNumberOfStructures(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        Structure::Pointer structure = series->GetStructure(i);
        EXPECT_EQ(structure->Name, expected[i].name) << i;
        EXPECT_EQ(structure->Color, expected[i].colour) << i;
        EXPECT_EQ(structure->GetNumberOfContours(), expected[i].contours) << i;
        EXPECT_EQ(structure->Owner, series.GetPointer()) << i;
    }

    // A 4-point square is closed explicitly; heights are the first z in single precision.
    Structure::Pointer square = series->GetStructure(8);
    for (size_t i = 0; i < square->GetNumberOfContours(); ++i) {
        const auto& points = square->GetContour(i)->GetPoints();
        ASSERT_EQ(points.size(), 5u);
        EXPECT_EQ(points.back().GetPositionInObjectSpace(), points.front().GetPositionInObjectSpace());
        EXPECT_TRUE(square->GetContour(i)->GetIsClosed());
        // The six contours lie on planes 4 to 9, from 10.0 to 22.5 in steps of 2.5. These heights
        // are exact in single precision, so plain equality holds.
        EXPECT_EQ(square->GetContourZ(i), 2.5 * (4 + i));
    }
    Structure::Pointer edges = series->GetStructure(5);
    // 0.49 * 2.5 is 1.225, which binary floating point cannot hold exactly; rounding to float and
    // widening again gives a value that differs from the double. It still lies below 1.25, so this
    // contour comes first and stays separate from its neighbour.
    EXPECT_EQ(edges->GetContourZ(0), static_cast<double>(static_cast<float>(0.49 * 2.5)));
    EXPECT_EQ(edges->GetContourZ(1), 1.25);
    Structure::Pointer ring = series->GetStructure(1);
    EXPECT_EQ(ring->GetContour(0)->GetPoints()[0].GetPositionInObjectSpace()[0], 20.25) << "outer first";
    EXPECT_EQ(ring->GetContour(1)->GetPoints()[0].GetPositionInObjectSpace()[0], -5.25);
    EXPECT_EQ(series->GetStructure(4)->GetContour(0)->GetPoints().size(), 4u) << "three points and the closing one";

    // "Short" announces 10 points and holds 4: it keeps them, and "After" is still read.
    EXPECT_EQ(series->GetStructure(6)->GetContour(0)->GetPoints().size(), 5u);
    EXPECT_NE(logged.find("ROI 7: a contour announces 10 points and holds 4; 4 read"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("Unknown exception 3"), std::string::npos) << logged;
}

TEST(SeriesDicomImporter, ChoosesTheFirstNameOnATieAndLeavesAnEmptyStudyAlone) {
    {
        const LoadedStudy loaded = LoadRtStudy("tie");
        ASSERT_TRUE(loaded.study);
        Series::Pointer series = Series::New();
        SeriesDicomImporter importer(series);
        importer.Load(loaded.study);
        std::vector<std::string> names = {UidOf(*loaded.directory, series_names::RtStudyCt),
                                          UidOf(*loaded.directory, series_names::RtStudyCtSecond)};
        // Sorting makes the check independent of which CT has the smaller UID: names[0] is the
        // expected winner in either case.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(importer.GetVolumeNames(), names);
        EXPECT_EQ(series->ReferenceImage, importer.GetVolume(names[0]));
        EXPECT_EQ(series->GetNumberOfStructures(), 0u);
    }
    {
        Series::Pointer series = Series::New();
        // Kept to show by pointer that Load with a null study leaves the initial image in place.
        const auto emptyImage = series->ReferenceImage;
        SeriesDicomImporter importer(series);
        LogWatch log;
        importer.Load(nullptr);
        EXPECT_NE(log.NewText().find("Study didn't exist, how did we get here?!"), std::string::npos);
        EXPECT_TRUE(importer.GetVolumeNames().empty());
        EXPECT_TRUE(importer.GetVolumes().empty());
        EXPECT_EQ(series->ReferenceImage, emptyImage);
    }
}

TEST(SeriesDicomImporter, ReadsTheVariantStudiesStructures) {
    for (const char* folder : {"spacing", "prone"}) {
        const LoadedStudy loaded = LoadRtStudy(folder);
        ASSERT_TRUE(loaded.study) << folder;
        Series::Pointer series = Series::New();
        SeriesDicomImporter importer(series);
        importer.Load(loaded.study);
        ASSERT_EQ(series->GetNumberOfStructures(), 1u) << folder;
        EXPECT_EQ(series->GetStructure(0)->GetNumberOfContours(), 3u) << folder;
        // The lambda returns a copy, and the const reference keeps that temporary alive to the end
        // of the loop body. An unknown folder falls back to the first study.
        const auto& geometry = [&] {
            for (const auto& study : dicom_fixtures::RtStudies())
                if (study.folder == folder)
                    return study.ct;
            return dicom_fixtures::RtStudies()[0].ct;
        }();
        const auto spacing = series->ReferenceImage->GetSpacing();
        const auto origin = series->ReferenceImage->GetOrigin();
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(spacing[axis], geometry.spacing[axis], 1e-9) << folder << " axis " << axis;
            EXPECT_NEAR(origin[axis], geometry.origin[axis], 1e-9) << folder << " axis " << axis;
        }
        // The first orientation value is the x part of the row direction, which ITK keeps at row
        // 0, column 0 of its matrix; its sign shows whether rows run the other way.
        EXPECT_NEAR(series->ReferenceImage->GetDirection()[0][0], geometry.orientation[0], 1e-9) << folder;
    }
}

TEST(SeriesDicomImporter, AHolderWithoutDataSetIsNotVisitedAndAddsNothing) {
    // There is no file at this path, so the holder has no data set; Visit then answers false and
    // does not run the callback.
    ImportDicomDataset empty(std::string("/nonexistent/RS0001.dcm"));
    bool called = false;
    EXPECT_FALSE(empty.Visit([&](DcmDataset&) { called = true; }));
    EXPECT_FALSE(called);
    Series::Pointer series = Series::New();
    SeriesDicomImporter importer(series);
    importer.ParseStructureSet(empty);
    EXPECT_EQ(series->GetNumberOfStructures(), 0u);

    // A data set without elements still counts as one. The flag is still false at this point, so
    // it can turn true only through this visit.
    ImportDicomDataset held(std::make_shared<DcmDataset>());
    EXPECT_TRUE(held.Visit([&](DcmDataset&) { called = true; }));
    EXPECT_TRUE(called);
}

TEST(SeriesDicomImporter, TwoImportersOnTwoThreadsGiveTheResultOfOne) {
    const LoadedStudy loaded = LoadRtStudy("study");
    ASSERT_TRUE(loaded.study);
    // The first import on this thread also makes ITK's process-wide singletons, which ITK does
    // not make safely from two threads at once.
    Series::Pointer series[3] = {Series::New(), Series::New(), Series::New()};
    std::vector<std::string> names[3];
    // Each run writes to its own slot in series and names; the loaded study is shared by the runs,
    // and two threads work from it at once.
    auto import = [&](int i) {
        SeriesDicomImporter importer(series[i]);
        importer.Load(loaded.study);
        names[i] = importer.GetVolumeNames();
    };
    import(0);
    std::thread threads[2] = {std::thread(import, 1), std::thread(import, 2)};
    // Both threads must finish before names and series are read, and before the arrays they refer
    // to go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    // Three imports that found nothing would agree with each other, so the baseline has to hold
    // something.
    ASSERT_FALSE(names[0].empty());
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(names[i], names[0]);
        // Fatal, so that the structure index below is valid in both series.
        ASSERT_EQ(series[i]->GetNumberOfStructures(), series[0]->GetNumberOfStructures());
        for (size_t s = 0; s < series[0]->GetNumberOfStructures(); ++s) {
            EXPECT_EQ(series[i]->GetStructure(s)->Name, series[0]->GetStructure(s)->Name);
            EXPECT_EQ(series[i]->GetStructure(s)->Color, series[0]->GetStructure(s)->Color);
            EXPECT_EQ(series[i]->GetStructure(s)->GetNumberOfContours(),
                      series[0]->GetStructure(s)->GetNumberOfContours());
        }
        EXPECT_EQ(series[i]->ReferenceImage->GetLargestPossibleRegion(),
                  series[0]->ReferenceImage->GetLargestPossibleRegion());
    }
}

} // namespace
