// Filing into one directory from several threads at once, as parallel associations do.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <set>
#include <thread>

#include "scans/DicomDirectory.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "tools/dicom_fixtures/FixtureImage.h"

namespace fixtures = dicom_fixtures;

TEST(ConcurrentFiling, EightThreadsBuildOnePatientAndFileEachInstanceOnce) {
    constexpr int Threads = 8;
    constexpr int ImagesPerThread = 50;
    // Every thread files these same instances too. Of the 8 * 5 = 40 attempts 5 may stay, so the
    // series must end with 8 * 50 + 5 = 405 images.
    constexpr int SharedDuplicates = 5;

    auto directory = std::make_shared<DicomDirectory>();
    // Atomic because the slot runs on whichever thread files the first image.
    std::atomic<int> patientsAdded{0};
    directory->PatientAdded.connect([&](std::shared_ptr<ImportDicomPatient>) { ++patientsAdded; });

    auto dataset = [](const std::string& sop, int index) {
        fixtures::FixtureImage image;
        image.patientId = "CONCURRENT";
        image.patientName = "PARALLEL^ASSOCIATIONS";
        image.studyInstanceUid = "2.25.81.1";
        image.seriesInstanceUid = "2.25.81.2";
        image.sopInstanceUid = sop;
        image.columns = 4;
        image.rows = 4;
        image.orientation = fixtures::AxialOrientation;
        image.position = {0.0, 0.0, 1.0 + index};
        return std::shared_ptr<DcmDataset>(fixtures::MakeImageDataset(image).release());
    };

    // Holds each thread until all have built their data sets, so that the AddFile calls overlap.
    // Without it the first threads could be done before the last ones start.
    std::latch start(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // The thread number is captured by value, since the loop goes on changing t while the
        // threads run. It keeps the UIDs of each thread apart.
        threads.emplace_back([&, t] {
            std::vector<std::shared_ptr<DcmDataset>> datasets;
            for (int i = 0; i < ImagesPerThread; ++i)
                datasets.push_back(dataset("2.25.81.3." + std::to_string(t) + "." + std::to_string(i), i));
            for (int i = 0; i < SharedDuplicates; ++i)
                datasets.push_back(dataset("2.25.81.4." + std::to_string(i), i));
            start.arrive_and_wait();
            for (const auto& d : datasets)
                directory->AddFile(d);
        });
    }
    // The checks below read the tree without further care, so every filing must have ended first.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(patientsAdded.load(), 1);
    const auto patients = directory->GetPatients();
    ASSERT_EQ(patients.size(), 1u);
    const auto studies = patients[0]->GetStudies();
    ASSERT_EQ(studies.size(), 1u);
    const auto series = studies[0]->GetSeries();
    ASSERT_EQ(series.size(), 1u);
    std::set<std::string> uids;
    for (const auto& image : series[0]->GetImages())
        uids.insert(image->GetTagString(DCM_SOPInstanceUID));
    EXPECT_EQ(series[0]->GetImages().size(), static_cast<size_t>(Threads * ImagesPerThread + SharedDuplicates));
    // The total alone would still be right if one instance were filed twice and another lost;
    // comparing it with the distinct UIDs rules that out.
    EXPECT_EQ(uids.size(), series[0]->GetImages().size());
}
