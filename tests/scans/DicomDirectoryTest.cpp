// The patient tree: filing, matching, signals, flags, sorting and record lifetimes.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ScansTestSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/DicomRegistry.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "tools/dicom_fixtures/FixtureImage.h"
#include "tools/dicom_fixtures/FixtureSets.h"

using namespace scans_test;
namespace fixtures = dicom_fixtures;
namespace series_names = dicom_fixtures::series;

namespace {

// Takes the data set over from the fixture's owning pointer, because AddFile is given shared
// ownership.
std::shared_ptr<DcmDataset> Dataset(const fixtures::FixtureImage& image) {
    return std::shared_ptr<DcmDataset>(fixtures::MakeImageDataset(image).release());
}

// Builds a small axial image with the three UIDs given. The patient stays at the fixture's
// default, so all images made here belong to one patient unless a test changes that. The position
// is the same for each too, which leaves sorting to the other keys.
fixtures::FixtureImage Image(const std::string& study, const std::string& series, const std::string& sop) {
    fixtures::FixtureImage image;
    image.studyInstanceUid = study;
    image.seriesInstanceUid = series;
    image.sopInstanceUid = sop;
    image.orientation = fixtures::AxialOrientation;
    image.position = {0.0, 0.0, 0.0};
    image.columns = 8;
    image.rows = 8;
    return image;
}

// Kept a plain aggregate so that the steps below can write expected counts as {patients, studies,
// series, images}; the order of the fields matters.
struct SignalCounts {
    int patients = 0;
    int studies = 0;
    int series = 0;
    int images = 0;
};

} // namespace

TEST(DicomDirectory, MatchesPatientsByExactIdAndName) {
    auto directory = LoadFolder(FixtureSet("tree") + "/patients");
    // The five are the entries marked true below: two names under P1, abc and ABC apart, and the
    // patient with neither ID nor name.
    EXPECT_EQ(directory->GetPatients().size(), 5u);
    const struct {
        const char* id;
        const char* name;
        bool found;
    } cases[] = {
        {"P1", "DOE^JOHN", true}, {"P1", "DOE^JANE", true}, {"abc", "CASE^TEST", true},  {"ABC", "CASE^TEST", true},
        {"", "", true},           {"P1", "DOE^JIM", false}, {"Abc", "CASE^TEST", false}, {"P1 ", "DOE^JOHN", false},
    };
    // The misses show that the match is exact: another name, another letter case, and an ID with
    // one trailing blank each find nothing.
    for (const auto& c : cases) {
        auto patient = directory->FindPatient(c.id, c.name);
        EXPECT_EQ(patient != nullptr, c.found) << c.id << " / " << c.name;
        if (patient) {
            EXPECT_EQ(patient->GetTag(DCM_PatientID), c.id);
            EXPECT_EQ(patient->GetStudies().size(), 1u);
        }
    }
}

TEST(DicomDirectory, FilesDataSetsWithoutKeysUnderEmptyKeys) {
    auto directory = LoadFolder(FixtureSet("tree") + "/patients");
    // A missing key is filed as an empty string, so the empty string finds the record at each
    // level: patient, study and series.
    auto keyless = directory->FindPatient("", "");
    ASSERT_TRUE(keyless);
    auto study = directory->FindStudy("");
    ASSERT_TRUE(study);
    // Compares the record itself, which shows that the three look-ups lead into one branch of the
    // tree.
    EXPECT_EQ(study->GetParent(), keyless);
    auto series = directory->FindSeries("");
    ASSERT_TRUE(series);
    EXPECT_EQ(series->GetImages().size(), 1u);
    // A tag the data set lacks reads as an empty string as well.
    EXPECT_EQ(series->GetTag(DCM_Laterality), "");
}

TEST(DicomDirectory, AnnouncesOnlyTheNewRecordAndOnlyWhenComplete) {
    auto directory = std::make_shared<DicomDirectory>();
    SignalCounts counts;
    bool completeWhenAnnounced = false;
    // Looks at the patient from inside the slot, since checking after AddFile returned could not
    // tell whether the tree was complete when the signal was sent.
    directory->PatientAdded.connect([&](std::shared_ptr<ImportDicomPatient> patient) {
        ++counts.patients;
        const auto studies = patient->GetStudies();
        completeWhenAnnounced = studies.size() == 1 && studies[0]->GetSeries().size() == 1 &&
                                studies[0]->GetSeries()[0]->GetImages().size() == 1;
    });
    directory->AddFile(Dataset(Image("2.25.71.1", "2.25.71.2", "2.25.71.3")));
    EXPECT_EQ(counts.patients, 1);
    EXPECT_TRUE(completeWhenAnnounced);

    auto patient = directory->GetPatients().at(0);
    auto study = patient->GetStudies().at(0);
    auto series = study->GetSeries().at(0);
    // These slots are connected after the first filing, so its study, series and image are not
    // counted; only the patient count starts at 1.
    patient->StudyAdded.connect([&](std::shared_ptr<ImportDicomStudy>) { ++counts.studies; });
    study->SeriesAdded.connect([&](std::shared_ptr<ImportDicomSeries> added) {
        ++counts.series;
        EXPECT_EQ(added->GetImages().size(), 1u);
    });
    series->ImageAdded.connect([&](std::shared_ptr<ImportDicomImage>) { ++counts.images; });

    // The expected values are running totals. In the last step the new study also brings a series
    // and an image, yet those counts stay at 1: the slots sit on the first study and the first
    // series, and the patient announces the study alone.
    const struct {
        const char* study;
        const char* series;
        const char* sop;
        SignalCounts expected;
    } steps[] = {
        {"2.25.71.1", "2.25.71.2", "2.25.71.4", {1, 0, 0, 1}}, // another image of the series
        {"2.25.71.1", "2.25.71.5", "2.25.71.6", {1, 0, 1, 1}}, // a new series of the study
        {"2.25.71.7", "2.25.71.8", "2.25.71.9", {1, 1, 1, 1}}, // a new study of the patient
    };
    for (const auto& step : steps) {
        directory->AddFile(Dataset(Image(step.study, step.series, step.sop)));
        EXPECT_EQ(counts.patients, step.expected.patients) << step.sop;
        EXPECT_EQ(counts.studies, step.expected.studies) << step.sop;
        EXPECT_EQ(counts.series, step.expected.series) << step.sop;
        EXPECT_EQ(counts.images, step.expected.images) << step.sop;
    }
    // The first series holds its original image and the one from the first step; the other two
    // went elsewhere.
    EXPECT_EQ(series->GetImages().size(), 2u);
    EXPECT_EQ(patient->GetStudies().size(), 2u);
}

TEST(DicomDirectory, FilesADuplicateFileOnceWithoutASignal) {
    const std::string folder = FixtureSet("tree") + "/duplicate";
    const std::vector<std::string> files = FilesBelow(folder);
    ASSERT_EQ(files.size(), 2u);
    auto directory = std::make_shared<DicomDirectory>();
    int patientsAdded = 0;
    directory->PatientAdded.connect([&](std::shared_ptr<ImportDicomPatient>) { ++patientsAdded; });
    directory->AddFile(LoadDataset(files[0]));
    // The series exists only once the first file is in, so its signal can be connected only here.
    // Any count above 0 then comes from the second file.
    auto series = directory->GetPatients().at(0)->GetStudies().at(0)->GetSeries().at(0);
    int imagesAdded = 0;
    series->ImageAdded.connect([&](std::shared_ptr<ImportDicomImage>) { ++imagesAdded; });

    // Has to be created before the second filing, so that the message about the dropped copy
    // counts as new text.
    LogWatch log;
    directory->AddFile(LoadDataset(files[1]));
    EXPECT_EQ(series->GetImages().size(), 1u);
    EXPECT_EQ(imagesAdded, 0);
    EXPECT_EQ(patientsAdded, 1);
    const std::string sop = series->GetImage(0)->GetTagString(DCM_SOPInstanceUID);
    EXPECT_NE(log.NewText().find(sop), std::string::npos) << "the dropped copy is logged by its UID";
}

TEST(DicomDirectory, FilesEveryImageWithoutASopInstanceUid) {
    auto directory = std::make_shared<DicomDirectory>();
    directory->AddFile(Dataset(Image("2.25.74.1", "2.25.74.2", "")));
    auto series = directory->FindSeries("2.25.74.2");
    ASSERT_TRUE(series);
    int imagesAdded = 0;
    series->ImageAdded.connect([&](std::shared_ptr<ImportDicomImage>) { ++imagesAdded; });
    // Two images without a SOP Instance UID are not duplicates of each other. Matching on the
    // empty string would drop the second one and lose an image.
    directory->AddFile(Dataset(Image("2.25.74.1", "2.25.74.2", "")));
    EXPECT_EQ(series->GetImages().size(), 2u);
    // The slot was connected after the first filing, so 1 stands for the second image alone.
    EXPECT_EQ(imagesAdded, 1);
}

TEST(DicomDirectory, SetsRTFlagsOnExactModalitiesOnly) {
    auto directory = LoadFolder(FixtureSet("tree") + "/rt");
    auto patient = directory->FindPatient("RT1", "RT^FLAGS");
    ASSERT_TRUE(patient);
    auto studies = patient->GetStudies();
    ASSERT_EQ(studies.size(), 2u);
    for (const auto& study : studies) {
        // The number of series tells the two studies of the fixture apart: the one with two series
        // must have both flags set, and the other must have neither.
        const bool both = study->GetSeries().size() == 2;
        EXPECT_EQ(study->HasRTStruct.load(), both);
        EXPECT_EQ(study->HasRTDose.load(), both);
    }
}

TEST(DicomDirectory, TakesTheWindowFromTheFirstDataSet) {
    auto directory = LoadFolder(FixtureSet("tree") + "/window");
    // The second case has no window in its data set and falls back to center 0 and width 1000.
    const struct {
        const char* description;
        double center;
        double width;
    } cases[] = {{series_names::TreeWindow, 40.0, 400.0}, {series_names::TreeNoWindow, 0.0, 1000.0}};
    for (const auto& c : cases) {
        auto series = FindSeriesByDescription(*directory, c.description);
        ASSERT_TRUE(series);
        EXPECT_EQ(series->GetWindow().center, c.center) << c.description;
        EXPECT_EQ(series->GetWindow().width, c.width) << c.description;
        // Filing a data set settles the window even when the fallback is used. A series that was
        // never given a data set still reports it as unset, as the last check shows.
        EXPECT_FALSE(series->IsWindowUnset());
        // -1 means that no image is current yet; filing does not choose one.
        EXPECT_EQ(series->CurrentImage, -1);
        EXPECT_EQ(series->VoiMode, 2);
        EXPECT_EQ(series->PresentationLutShape, 0);
    }
    EXPECT_TRUE(std::make_shared<ImportDicomSeries>()->IsWindowUnset());
}

TEST(DicomDirectory, SortsBySliceLocationThenAcquisitionOrInstanceNumber) {
    {
        auto directory = LoadFolder(FixtureSet("ct") + "/acquisition");
        auto series = FindSeriesByDescription(*directory, series_names::CtAcquisitions);
        ASSERT_TRUE(series);
        // Before sorting, the images stand in the order they were filed, with acquisition 2 in
        // front. This makes sure that SortImages has something to change.
        EXPECT_EQ(series->GetImage(0)->GetAcquisitionNumber(), 2);
        series->SortImages();
        EXPECT_EQ(series->GetImage(0)->GetAcquisitionNumber(), 1);
        EXPECT_EQ(series->GetImage(1)->GetAcquisitionNumber(), 2);
    }
    {
        // Negative acquisition numbers on both sides: the instance number decides.
        auto directory = std::make_shared<DicomDirectory>();
        // Filed as 5 then 3, at one position and with the same acquisition number, so that the
        // instance number is the key left to put 3 first.
        for (const char* instance : {"5", "3"}) {
            fixtures::FixtureImage image = Image("2.25.72.1", "2.25.72.2", std::string("2.25.72.1") + instance);
            image.acquisitionNumber = "-1";
            image.instanceNumber = instance;
            directory->AddFile(Dataset(image));
        }
        auto series = directory->FindSeries("2.25.72.2");
        series->SortImages();
        EXPECT_EQ(series->GetImage(0)->GetInstanceNumber(), 3);
        EXPECT_EQ(series->GetImage(1)->GetInstanceNumber(), 5);
    }
    {
        // Geometry never read: list order stays.
        auto series = std::make_shared<ImportDicomSeries>();
        std::vector<std::shared_ptr<ImportDicomImage>> images;
        // Files that do not exist give records without geometry. The paths are out of alphabetical
        // order, so a sort that fell back on the path would show up as a, b, c.
        for (const char* path : {"/nonexistent/b.dcm", "/nonexistent/a.dcm", "/nonexistent/c.dcm"}) {
            auto image = std::make_shared<ImportDicomImage>();
            image->InitFromFile(series, path);
            images.push_back(image);
        }
        series->AddImages(images);
        series->SortImages();
        // Compares the pointers, so the same records must still be there in the same order.
        EXPECT_EQ(series->GetImages(), images);
    }
}

TEST(DicomDirectory, AnswersLookUpsOnEmptyRecords) {
    auto directory = std::make_shared<DicomDirectory>();
    EXPECT_FALSE(directory->FindSeries("1.2.3"));
    EXPECT_FALSE(directory->FindStudy("1.2.3"));
    EXPECT_FALSE(directory->FindPatient("", ""));
    auto series = std::make_shared<ImportDicomSeries>();
    // A series without images counts as multi-frame, so callers cannot take true to mean that
    // there is a frame to show.
    EXPECT_TRUE(series->IsMultiFrame());
    // An index outside the list gives a null pointer, for negative values too, so the result must
    // be checked before use.
    EXPECT_FALSE(series->GetImage(0));
    EXPECT_FALSE(series->GetImage(-1));
    EXPECT_EQ(series->GetPhotometricInterpretation(), 0);
}

TEST(DicomDirectory, ReportsPhotometricInterpretationAndImageFlags) {
    auto directory = std::make_shared<DicomDirectory>();
    fixtures::FixtureImage image = Image("2.25.73.1", "2.25.73.2", "2.25.73.3");
    // The description is what this test sets to suggest DTI; the flag is checked below, after
    // UpdateImageFlags.
    image.seriesDescription = "Brain DTI 30 directions";
    directory->AddFile(Dataset(image));
    auto series = directory->FindSeries("2.25.73.2");
    ASSERT_TRUE(series);
    EXPECT_EQ(series->GetPhotometricInterpretation(), 0) << "no current image";
    // The photometric interpretation is that of the current image. While CurrentImage is -1 the
    // answer is 0, even though the series already holds an image.
    series->CurrentImage = 0;
    EXPECT_EQ(series->GetPhotometricInterpretation(), 3); // MONOCHROME2
    series->UpdateImageFlags();
    EXPECT_TRUE(series->IsDTI);
    EXPECT_TRUE(series->IsMonochrome);
}

TEST(DicomDirectory, AppendsChosenImagesAndAnnouncesThemInOrder) {
    auto source = LoadFolder(FixtureSet("ct") + "/duplicate");
    // The images still belong to the source directory. AddImages is given the shared records
    // themselves, not new ones.
    auto images = FindSeriesByDescription(*source, series_names::CtDuplicate)->GetImages();
    auto series = std::make_shared<ImportDicomSeries>();
    std::vector<std::shared_ptr<ImportDicomImage>> announced;
    series->ImageAdded.connect([&](std::shared_ptr<ImportDicomImage> image) { announced.push_back(image); });
    series->AddImages(images);
    // Both lists are compared by pointer and in order: one signal per image, in the order given,
    // and no copies made on the way.
    EXPECT_EQ(announced, images);
    EXPECT_EQ(series->GetImages(), images);
}

TEST(DicomDirectory, FilesTheDataSetOfALoadedFile) {
    auto directory = std::make_shared<DicomDirectory>();
    auto file = std::make_shared<DcmFileFormat>();
    ASSERT_TRUE(file->loadFile(FilesBelow(FixtureSet("tree") + "/window").at(0).c_str()).good());
    directory->AddFile(file);
    // Drops the test's own hold on the file. The tags read below must still be there, so the filed
    // image has to keep the data it needs alive by itself.
    file.reset();
    auto patient = directory->FindPatient("W1", "WINDOW^CASES");
    ASSERT_TRUE(patient);
    auto series = patient->GetStudies().at(0)->GetSeries().at(0);
    EXPECT_EQ(series->GetImage(0)->GetTagString(DCM_Modality), "CT");
}

TEST(DicomDirectory, KeepsAHeldPatientAliveAfterItsDirectory) {
    // The counters cover the whole process, so the test compares with the values from before
    // rather than with fixed numbers.
    const int32_t patientsBefore = LivePatientCount.load();
    const int32_t directoriesBefore = LiveDirectoryCount.load();
    auto directory = LoadFolder(FixtureSet("ct") + "/duplicate");
    EXPECT_EQ(LiveDirectoryCount.load(), directoriesBefore + 1);
    std::shared_ptr<ImportDicomPatient> held = directory->GetPatients().at(0);
    // A weak pointer, because a shared one would keep the image alive and the last check could not
    // hold.
    std::weak_ptr<ImportDicomImage> image = held->GetStudies().at(0)->GetSeries().at(0)->GetImage(0);
    EXPECT_EQ(LivePatientCount.load(), patientsBefore + 1);

    // The directory goes, but the patient is still held and keeps its studies, series and images
    // with it. Its link back to the parent does not own the directory, so it turns null.
    directory.reset();
    EXPECT_EQ(LiveDirectoryCount.load(), directoriesBefore);
    EXPECT_EQ(LivePatientCount.load(), patientsBefore + 1);
    EXPECT_FALSE(held->GetParent());
    EXPECT_FALSE(image.expired());
    EXPECT_EQ(held->GetStudies().at(0)->GetSeries().at(0)->GetImages().size(), 5u);

    // This was the last hold on the patient, so the whole branch below it is released, down to the
    // image.
    held.reset();
    EXPECT_EQ(LivePatientCount.load(), patientsBefore);
    EXPECT_TRUE(image.expired());
}

TEST(DicomDirectory, KeepsASeriesFindableWhileAnyDirectoryHoldsIt) {
    const std::string folder = FixtureSet("ct") + "/single";
    std::string seriesUid;
    std::string studyUid;
    {
        // Loads the folder just to learn the UIDs. The block then releases the tree, so that the
        // registry no longer knows the series when the count is taken.
        auto probe = LoadFolder(folder);
        auto series = FindSeriesByDescription(*probe, series_names::CtSingle);
        seriesUid = series->GetTag(DCM_SeriesInstanceUID);
        studyUid = series->GetParent()->GetTag(DCM_StudyInstanceUID);
    }
    EXPECT_FALSE(FindRegisteredSeries(seriesUid));
    const size_t seriesCount = RegisteredSeriesCount();
    // Runs both orders of release. A registry that remembered only the first or only the latest
    // record of a UID would pass one round and lose the series in the other.
    for (bool dropFirst : {true, false}) {
        auto first = LoadFolder(folder);
        auto second = LoadFolder(folder);
        EXPECT_EQ(RegisteredSeriesCount(), seriesCount + 1) << "one UID counts once";
        // References, so that the resets below clear first and second themselves; copies would
        // keep both directories alive.
        std::shared_ptr<DicomDirectory>& dropped = dropFirst ? first : second;
        std::shared_ptr<DicomDirectory>& kept = dropFirst ? second : first;
        dropped.reset();
        auto registered = FindRegisteredSeries(seriesUid);
        ASSERT_TRUE(registered) << (dropFirst ? "first dropped" : "second dropped");
        // The registry must hand out the record of the remaining directory, not merely some record
        // with the same UID.
        EXPECT_EQ(registered, kept->FindSeries(seriesUid));
        EXPECT_EQ(FindRegisteredStudy(studyUid), kept->FindStudy(studyUid));
        // This pointer holds the series as well, so it has to go before the test can expect the
        // registry to forget it.
        registered.reset();
        kept.reset();
        EXPECT_FALSE(FindRegisteredSeries(seriesUid));
        EXPECT_FALSE(FindRegisteredStudy(studyUid));
        EXPECT_EQ(RegisteredSeriesCount(), seriesCount);
    }
}

namespace {

// Atomic because the hook is called on the thread that changed a count, which may be a worker.
std::atomic<int> countChanges{0};

void CountChange() {
    ++countChanges;
}

} // namespace

namespace {

// The hook is a plain function without arguments, so the series to look at and the number it saw
// pass through these two globals.
std::atomic<ImportDicomSeries*> watchedSeries{nullptr};
std::atomic<size_t> imagesSeenByHook{0};

// Each call overwrites the number, so what remains after a filing is what the last call saw.
// Without a watched series it does nothing.
void SeeSeriesImages() {
    if (ImportDicomSeries* series = watchedSeries.load())
        imagesSeenByHook = series->GetImages().size();
}

} // namespace

// The browser's image views show a series' image count and ask for their frame through the hook:
// its last call for an image filed into a shown series must already see that image (a call made
// only when the image record is built would draw the older count, and nothing would ask again).
TEST(DicomDirectory, TheRecordCountHookCalledLastForAFiledImageSeesItInItsSeries) {
    auto directory = std::make_shared<DicomDirectory>();
    directory->AddFile(Dataset(Image("2.25.77.1", "2.25.77.2", "2.25.77.3")));
    const auto series = FindRegisteredSeries("2.25.77.2");
    ASSERT_TRUE(series);
    // The global does not own the series; the shared pointer above keeps it alive for as long as
    // the hook can use it.
    watchedSeries = series.get();
    SetRecordCountHook(SeeSeriesImages);
    for (const char* sop : {"2.25.77.4", "2.25.77.5", "2.25.77.6"}) {
        // Files from another thread, as a worker would, and joins it at once, so that the hook's
        // last call is over before the number is read.
        std::thread([&] { directory->AddFile(Dataset(Image("2.25.77.1", "2.25.77.2", sop))); }).join();
        // After the first round both sides must be 2. A last call made before the image joined its
        // series would have left 1.
        EXPECT_EQ(imagesSeenByHook.load(), series->GetImages().size()) << sop;
    }
    EXPECT_EQ(series->GetImages().size(), 4u);
    // The hook is removed before the series pointer is cleared, so that releasing the records at
    // the end of the test no longer calls into it.
    SetRecordCountHook(nullptr);
    watchedSeries = nullptr;
}

// The browser's title shows the live counts; every change of them reaches the hook, on the thread
// that made it, as much from a worker filing a folder as from the records being released.
TEST(DicomDirectory, EveryChangeOfTheLiveCountsCallsTheRecordCountHook) {
    SetRecordCountHook(CountChange);
    countChanges = 0;
    std::shared_ptr<DicomDirectory> directory;
    std::thread([&] { directory = LoadFolder(FixtureSet("ct") + "/single"); }).join();
    // The patient, the study, the series and each image, made and later released.
    int records = 3;
    if (auto series = FindSeriesByDescription(*directory, series_names::CtSingle))
        records += static_cast<int>(series->GetImages().size());
    EXPECT_GE(records, 4);
    // At least, not exactly, since the hook may be called more than once for a record.
    EXPECT_GE(countChanges.load(), records);
    countChanges = 0;
    // The pointer is moved into the thread, so the last hold on the directory is dropped there and
    // the records are released on that thread. The lambda must be mutable to reset what it
    // captured.
    std::thread([doomed = std::move(directory)]() mutable { doomed.reset(); }).join();
    EXPECT_GE(countChanges.load(), records) << "releasing the records changes the counts as much";
    SetRecordCountHook(nullptr);
    // Set to zero after the hook is removed, so that a count other than 0 below could only come
    // from a call made without a hook.
    countChanges = 0;
    std::thread([&] { directory = LoadFolder(FixtureSet("ct") + "/single"); }).join();
    EXPECT_EQ(countChanges.load(), 0) << "no hook, no call";
    directory.reset();
}
