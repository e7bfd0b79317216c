// Archiving a study: the folder tree, the index, de-identification, safe names, replacement
// and failures that leave the archive folder as it was.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <itkImage.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "ScansTestSupport.h"
#include "TestSupport.h"
#include "foundation/Sha.h"
#include "scans/DatasetTags.h"
#include "scans/Deidentification.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/StudyArchive.h"
#include "tools/dicom_fixtures/FixtureImage.h"
#include "tools/dicom_fixtures/FixtureSets.h"

using namespace scans_test;
namespace fs = std::filesystem;
namespace fixtures = dicom_fixtures;

namespace {

// The replacement identity for the tests here. PatientUid hashes it into the expected paths, and
// both values also stand as literals in the expected index text and the dump checks, so a change
// has to be made in those places too.
const char* const NewId = "ANON42";
const char* const NewName = "Left Occipital Lobe GBM PostOp";

// The patient's folder is named by the SHA-1 of the id followed directly by the name, with no
// separator: here the hash input is "ANON42Left Occipital Lobe GBM PostOp". Swapping the two parts
// would give another folder.
std::string PatientUid() {
    return GetSha1Hex(std::string(NewId) + NewName);
}

// The study UID is hashed here even when its folder carries the UID as it is. Two studies of one
// patient share the first part and differ in the second, so their indexes do not overwrite each
// other.
std::string IndexName(const std::string& studyUid) {
    return PatientUid() + "." + GetSha1Hex(studyUid) + ".xml";
}

// Every entry below the folder with its kind, to compare a folder before and after.
std::set<std::string> Snapshot(const std::string& folder) {
    // A set makes the comparison independent of the order in which the file system lists entries.
    // It holds paths and kinds but no contents, so a rewritten file with the same name compares
    // equal.
    std::set<std::string> entries;
    std::error_code error;
    // With an error code the walk stops on a failure instead of throwing, and a missing folder
    // gives an empty set. The trailing slash tells a folder from a file of the same name.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.insert(it->path().string() + (it->is_directory() ? "/" : ""));
    return entries;
}

// The size checks are EXPECT because ASSERT cannot return from a function that yields a value. If
// the list is empty, at(0) then throws and the test fails there rather than reading past the end.
std::shared_ptr<ImportDicomStudy> OnlyStudy(DicomDirectory& directory) {
    auto patients = directory.GetPatients();
    EXPECT_EQ(patients.size(), 1u);
    auto studies = patients.at(0)->GetStudies();
    EXPECT_EQ(studies.size(), 1u);
    return studies.at(0);
}

// One element line of dcmdump's output: "(gggg,eeee) VR ...", indented inside sequences.
struct DumpLine {
    bool topLevel = false;
    std::string tag;
    // Held as a number so that its parity can be tested: an odd group marks a private element.
    unsigned group = 0;
    std::string vr;
};

// Returns false for lines that are not elements, such as headings and blank lines, and leaves the
// element untouched then.
bool ParseDumpLine(const std::string& line, DumpLine& element) {
    const size_t start = line.find_first_not_of(' ');
    // The length test has to come before the indexing. In "(0010,0020) LO [ANON42]" the comma is
    // at offset 5, the closing bracket at 10 and the VR at 12 and 13, so 15 characters from the
    // start cover every offset used below.
    if (start == std::string::npos || line.size() < start + 15 || line[start] != '(' || line[start + 5] != ',' ||
        line[start + 10] != ')')
        return false;
    // Nested elements are indented, so an element belongs to the data set itself when its bracket
    // is in the first column.
    element.topLevel = start == 0;
    element.tag = line.substr(start, 11);
    element.group = static_cast<unsigned>(std::stoul(line.substr(start + 1, 4), nullptr, 16));
    element.vr = line.substr(start + 12, 2);
    return true;
}

// Lower-case, zero-padded hex matches the dump's spelling: Tag(0x0010, 0x21b0) gives
// "(0010,21b0)". That is 11 characters and the terminator, which fit the buffer.
std::string Tag(uint16_t group, uint16_t element) {
    char text[16];
    std::snprintf(text, sizeof(text), "(%04x,%04x)", group, element);
    return text;
}

} // namespace

// The index is compared byte for byte, so attribute order, indentation and the empty attributes
// are part of what is checked. The written tree is then loaded into a second directory to show
// that the index alone is enough to rebuild the records.
TEST(StudyArchive, WritesTheTreeAndAnIndexOfTheStudy) {
    auto directory = LoadFolder(FixtureSet("phi"));
    auto study = OnlyStudy(*directory);
    auto series = study->GetSeries().at(0);
    const std::string studyUid = study->GetTag(DCM_StudyInstanceUID);
    const std::string seriesUid = series->GetTag(DCM_SeriesInstanceUID);
    const std::string archive = NewFolder("archive");

    // The result is the bare file name of the index inside the archive folder, or an empty string
    // when nothing was archived; callers put the folder in front of it.
    const std::string index = ArchiveStudy(study, archive, NewId, NewName);
    ASSERT_EQ(index, IndexName(studyUid));

    // The index carries the de-identified values. StudyDate is empty here although the live study
    // of the same fixture set has 20240102, while the descriptions, the modality and the series
    // number stay.
    std::string expected = "<?xml version=\"1.0\" ?>\n"
                           "<Patient PatientUID=\"" +
                           PatientUid() + "\" PatientID=\"ANON42\" PatientName=\"" + NewName +
                           "\" PatientSex=\"\" PatientAge=\"\">\n"
                           "    <Study StudyInstanceUID=\"" +
                           studyUid +
                           "\" StudyDate=\"\" StudyTime=\"\" "
                           "StudyDescription=\"PHI fixtures\" StudyID=\"\" AccessionNumber=\"\">\n"
                           "        <Series SeriesInstanceUID=\"" +
                           seriesUid +
                           "\" SeriesNumber=\"1\" "
                           "SeriesDate=\"\" SeriesTime=\"\" Modality=\"MR\" SeriesDescription=\"PHI series\" "
                           "PatientPosition=\"\">\n";
    std::set<std::string> expectedFiles;
    // One pass builds both expectations. The Image lines must come in the order of GetImages,
    // whereas the file paths go into a set and have no order.
    for (const auto& image : series->GetImages()) {
        const std::string sop = image->GetTagString(DCM_SOPInstanceUID);
        expected += "            <Image SOPInstanceUID=\"" + sop + "\" />\n";
        expectedFiles.insert(archive + "/" + PatientUid() + "/" + studyUid + "/" + seriesUid + "/" + sop + ".dcm");
    }
    expected += "        </Series>\n    </Study>\n</Patient>\n";
    EXPECT_EQ(testing_support::ReadFileBytes(archive + "/" + index), expected);

    // Comparing whole sets finds a surplus file, such as a leftover temporary one, as well as a
    // missing one.
    std::set<std::string> files;
    for (const std::string& file : FilesBelow(archive))
        files.insert(file);
    expectedFiles.insert(archive + "/" + index);
    EXPECT_EQ(files, expectedFiles);

    // Read back: the tree is rebuilt from the index; each image reads its file on first use.
    auto archived = std::make_shared<DicomDirectory>();
    int patientsAdded = 0;
    // Connected before the load, since a signal sent earlier would not be counted.
    archived->PatientAdded.connect([&](std::shared_ptr<ImportDicomPatient>) { ++patientsAdded; });
    ASSERT_TRUE(archived->LoadArchive(archive, archive + "/" + index));
    EXPECT_EQ(patientsAdded, 1);
    auto readStudy = OnlyStudy(*archived);
    EXPECT_EQ(readStudy->GetParent()->GetTag(DCM_PatientName), NewName);
    EXPECT_EQ(readStudy->GetTag(DCM_StudyDescription), "PHI fixtures");
    auto readSeries = readStudy->GetSeries().at(0);
    // The index text holds no window values, so a series built from it has no window yet.
    EXPECT_TRUE(readSeries->IsWindowUnset());
    auto readImages = readSeries->GetImages();
    ASSERT_EQ(readImages.size(), 3u);
    // Deleting the file before the first tag access tells the two cases apart: a data set read
    // along with the index would still return its UID, while a late read finds nothing and gives
    // an empty string. The second image still has its file and returns the new id.
    fs::remove(readImages[0]->GetFilePath());
    EXPECT_EQ(readImages[0]->GetTagString(DCM_SOPInstanceUID), "") << "the file was not read with the index";
    EXPECT_EQ(readImages[1]->GetTagString(DCM_PatientID), NewId);
}

// The written files are examined through their text dumps in three ways: by listed tags, by marker
// words in the values, and by a walk over the elements that judges VR and group. The live records
// are read afterwards to show that the changes were made to copies.
TEST(StudyArchive, DeidentifiesTheWrittenFilesOnly) {
    auto directory = LoadFolder(FixtureSet("phi"));
    auto study = OnlyStudy(*directory);
    const std::string archive = NewFolder("archive");
    ASSERT_FALSE(ArchiveStudy(study, archive, NewId, NewName).empty());

    // The permitted private tags come from the list that the scans code itself provides. The walk
    // below compares the files with that list, and the fixed count at its end notices when
    // elements that should survive are dropped.
    std::set<std::string> kept;
    for (const DcmTagKey& tag : KeptPrivateTags())
        kept.insert(Tag(tag.getGroup(), tag.getElement()));
    // These are searched for in the whole dump, so a match inside a sequence item fails the test
    // just as a top-level one does.
    const std::vector<std::string> removed = {
        Tag(0x0010, 0x1005), Tag(0x0010, 0x0030), Tag(0x0010, 0x0032), Tag(0x0010, 0x1020), Tag(0x0010, 0x1030),
        Tag(0x0010, 0x2180), Tag(0x0010, 0x1000), Tag(0x0010, 0x1001), Tag(0x0010, 0x21b0), Tag(0x0008, 0x1080),
        Tag(0x0038, 0x0020), Tag(0x0038, 0x0021), Tag(0x0010, 0x1090), Tag(0x0010, 0x4000), Tag(0x0008, 0x0081),
        Tag(0x0008, 0x1040), Tag(0x0008, 0x0090), Tag(0x0008, 0x0092), Tag(0x0008, 0x0094), Tag(0x0008, 0x1050),
        Tag(0x0008, 0x1060), Tag(0x0008, 0x1048), Tag(0x0008, 0x1010), Tag(0x0008, 0x1070), Tag(0x0008, 0x2111),
        Tag(0x0018, 0x1000), Tag(0x0008, 0x0080), Tag(0x0010, 0x1040), Tag(0x0010, 0x2154), Tag(0x0010, 0x1002),
        Tag(0x0008, 0x1120), Tag(0x0032, 0x1032), Tag(0x0010, 0x0040), Tag(0x0010, 0x1010), Tag(0x0008, 0x0050),
        Tag(0x0020, 0x0010),
    };
    // Listing starts at the patient's folder, which leaves out the index beside it; that is XML
    // and not a DICOM file to dump.
    const std::vector<std::string> files = FilesBelow(archive + "/" + PatientUid());
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string dump = DumpFile(file);
        for (const std::string& tag : removed)
            EXPECT_EQ(dump.find(tag), std::string::npos) << tag;
        EXPECT_NE(dump.find("(0010,0010) PN [Left Occipital Lobe GBM PostOp]"), std::string::npos);
        EXPECT_NE(dump.find("(0010,0020) LO [ANON42]"), std::string::npos);
        // Marker words in the values catch identifying text that survived under a tag missing from
        // the list above.
        EXPECT_EQ(dump.find("SECRET"), std::string::npos);
        EXPECT_EQ(dump.find("NESTED"), std::string::npos);
        // The study UID and nested references keep their values, so links between the archived
        // objects still resolve.
        EXPECT_NE(dump.find("(0020,000d) UI [2.25.6.1]"), std::string::npos);
        EXPECT_NE(dump.find("(0008,1155) UI [2.25.6.2]"), std::string::npos) << "nested references stay";
        EXPECT_EQ(dump.find("(0008,0014)"), std::string::npos);
        EXPECT_EQ(dump.find("2.25.999"), std::string::npos) << "top-level references and removed sequences";
        EXPECT_NE(dump.find("=LittleEndianExplicit"), std::string::npos);
        // Counted afresh for each file, so a surplus in one cannot make up for a loss in another.
        int keptPrivate = 0;
        std::istringstream lines(dump);
        for (std::string line; std::getline(lines, line);) {
            DumpLine element;
            if (!ParseDumpLine(line, element))
                continue;
            // Judging by VR catches dates and times under tags the list does not name, including
            // those in sequence items.
            EXPECT_TRUE(element.vr != "DA" && element.vr != "DT" && element.vr != "TM") << line;
            // Name and id are replaced at the top level, where the checks above expect them; a
            // copy inside a sequence item has to be gone.
            EXPECT_FALSE(!element.topLevel && (element.tag == "(0010,0010)" || element.tag == "(0010,0020)")) << line;
            // A private element must pass two conditions: it is on the kept list and it is not
            // nested. A kept tag inside a sequence item would therefore fail.
            if (element.group % 2 == 1) {
                EXPECT_TRUE(element.topLevel && kept.count(element.tag) == 1) << line;
                ++keptPrivate;
            }
        }
        EXPECT_EQ(keptPrivate, 13) << "the GE and Philips diffusion blocks and their creators";
    }

    // The live records keep what they had.
    for (const auto& image : study->GetSeries().at(0)->GetImages()) {
        // Both the image data sets and the patient and study records are read, because each could
        // be altered separately by an archival that worked on the originals.
        EXPECT_EQ(image->GetTagString(DCM_PatientBirthDate), "19700101");
        EXPECT_EQ(image->GetTagString(DCM_InstitutionName), "GENERAL HOSPITAL");
        EXPECT_EQ(image->GetTagString(DCM_PatientName), "SECRET^PATIENT");
    }
    EXPECT_EQ(study->GetParent()->GetTag(DCM_PatientName), "SECRET^PATIENT");
    EXPECT_EQ(study->GetTag(DCM_StudyDate), "20240102");
}

// Both cases expect the same syntax in the written files. In the second the pixel data has been
// decoded for the volume first, which must not lead to uncompressed files.
TEST(StudyArchive, WritesCompressedStudiesWithoutReencoding) {
    const std::string folder = FixtureSet("transfer-syntaxes") + "/jpeg-lossless";
    const struct {
        bool assembleFirst;
        const char* syntax;
    } cases[] = {{false, "=JPEGLossless:Non-hierarchical-1stOrderPrediction"},
                 // Assembly decodes slices into the volume and leaves the data sets as they were.
                 {true, "=JPEGLossless:Non-hierarchical-1stOrderPrediction"}};
    for (const auto& c : cases) {
        // A new directory and archive folder for each case keep the undecoded case free of
        // anything the other one loads or writes.
        auto directory = LoadFolder(folder);
        auto study = OnlyStudy(*directory);
        if (c.assembleFirst) {
            ASSERT_TRUE(study->GetSeries().at(0)->LoadImageVolume());
        }
        const std::string archive = NewFolder("archive");
        ASSERT_FALSE(ArchiveStudy(study, archive, NewId, NewName).empty());
        const std::vector<std::string> files = FilesBelow(archive + "/" + PatientUid());
        ASSERT_EQ(files.size(), 8u);
        for (const std::string& file : files)
            EXPECT_NE(DumpFile(file).find(c.syntax), std::string::npos) << file;
    }
}

// Each UID here is unfit as a path part in its own way: one climbs out of the folder, one has a
// backslash, one starts like an absolute path, and one has 32 + 1 + 32 = 65 characters where a
// DICOM UID may have 64.
TEST(StudyArchive, NamesUnsafeUidsByTheirHashInsideTheArchive) {
    const std::string study = "../../x";
    const std::string series = "a\\b";
    const std::string sop = "/abs";
    const std::string longUid = std::string(32, '1') + "." + std::string(32, '2');
    ASSERT_EQ(longUid.size(), 65u);
    auto directory = std::make_shared<DicomDirectory>();
    for (const std::string& uid : {sop, longUid}) {
        fixtures::FixtureImage image;
        image.studyInstanceUid = study;
        image.seriesInstanceUid = series;
        image.sopInstanceUid = uid;
        image.columns = 4;
        image.rows = 4;
        // The release gives up the fixture's ownership of the data set, and the shared pointer
        // takes over deleting it.
        directory->AddFile(std::shared_ptr<DcmDataset>(fixtures::MakeImageDataset(image).release()));
    }
    // The archive lies one level below the listed folder so that an escape is visible. Used
    // unchanged, the study UID would turn archive/patient/../../x into parent/x, which the prefix
    // check below would report.
    const std::string parent = NewFolder("unsafe");
    const std::string archive = parent + "/Archive";
    const std::string index = ArchiveStudy(OnlyStudy(*directory), archive, NewId, NewName);
    ASSERT_FALSE(index.empty());

    const std::string seriesFolder = archive + "/" + PatientUid() + "/" + GetSha1Hex(study) + "/" + GetSha1Hex(series);
    EXPECT_TRUE(testing_support::PathExists(seriesFolder + "/" + GetSha1Hex(sop) + ".dcm"));
    EXPECT_TRUE(testing_support::PathExists(seriesFolder + "/" + GetSha1Hex(longUid) + ".dcm"));
    // Searching backwards from position 0 can match at the start alone, which makes this a test
    // for the prefix.
    for (const std::string& file : FilesBelow(parent))
        EXPECT_EQ(file.rfind(archive + "/", 0), 0u) << file;

    // Hashes replace the UIDs in paths, not in the data. The index has to give back the true UIDs,
    // and the loader has to arrive at the same hashed paths to open the image files.
    auto archived = std::make_shared<DicomDirectory>();
    ASSERT_TRUE(archived->LoadArchive(archive, archive + "/" + index));
    auto images = OnlyStudy(*archived)->GetSeries().at(0)->GetImages();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->GetTagString(DCM_SOPInstanceUID), sop);
    // An over-long value reads back as it was stored; nothing shortens it on reading.
    EXPECT_EQ(images[1]->GetTagString(DCM_SOPInstanceUID), longUid);
    EXPECT_EQ(OnlyStudy(*archived)->GetTag(DCM_StudyInstanceUID), study);
}

// Follows one archive folder through four steps: two studies side by side, a plain repeat, a
// repeat after the study has grown, and a reload from the indexes.
TEST(StudyArchive, KeepsOneIndexPerStudyAndReplacesARepeatedArchival) {
    // Two studies of one patient archived under one identity.
    auto directory = std::make_shared<DicomDirectory>();
    for (const char* studyUid : {"2.25.93.1", "2.25.93.2"}) {
        for (int i = 0; i < 2; ++i) {
            fixtures::FixtureImage image;
            image.studyInstanceUid = studyUid;
            image.seriesInstanceUid = std::string(studyUid) + ".1";
            image.sopInstanceUid = std::string(studyUid) + ".1." + std::to_string(i);
            image.columns = 4;
            image.rows = 4;
            directory->AddFile(std::shared_ptr<DcmDataset>(fixtures::MakeImageDataset(image).release()));
        }
    }
    const std::string archive = NewFolder("archive");
    const auto studies = directory->GetPatients().at(0)->GetStudies();
    ASSERT_EQ(studies.size(), 2u);
    std::set<std::string> indexes;
    for (const auto& study : studies)
        indexes.insert(ArchiveStudy(study, archive, NewId, NewName));
    EXPECT_EQ(indexes.size(), 2u);
    // Reference for the repeat: a second copy, a renamed file or a leftover temporary folder would
    // change this listing.
    const std::set<std::string> once = Snapshot(archive);
    EXPECT_EQ(ArchiveStudy(studies[0], archive, NewId, NewName), IndexName("2.25.93.1"));
    EXPECT_EQ(Snapshot(archive), once) << "the same study again replaces its own files and index";

    // The study grew meanwhile: archiving it again writes the new image; the other study's
    // index is not rewritten.
    const std::string otherIndex = archive + "/" + IndexName("2.25.93.2");
    const std::string otherText = testing_support::ReadFileBytes(otherIndex);
    struct stat before {};
    ASSERT_EQ(stat(otherIndex.c_str(), &before), 0);
    // Same study and series as before with a new SOP instance, so the existing record grows from
    // two images to three. The study pointer fetched earlier sees the addition, as the three files
    // found below show.
    fixtures::FixtureImage grown;
    grown.studyInstanceUid = "2.25.93.1";
    grown.seriesInstanceUid = "2.25.93.1.1";
    grown.sopInstanceUid = "2.25.93.1.1.2";
    grown.columns = 4;
    grown.rows = 4;
    directory->AddFile(std::shared_ptr<DcmDataset>(fixtures::MakeImageDataset(grown).release()));
    EXPECT_EQ(ArchiveStudy(studies[0], archive, NewId, NewName), IndexName("2.25.93.1"));
    EXPECT_EQ(FilesBelow(archive + "/" + PatientUid() + "/2.25.93.1").size(), 3u);
    struct stat after {};
    ASSERT_EQ(stat(otherIndex.c_str(), &after), 0);
    // The text alone cannot show that the index was left alone, since a replacement may have
    // identical contents. A file written anew and renamed into place would have another inode
    // number.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(testing_support::ReadFileBytes(otherIndex), otherText);

    // A fresh directory reading every file of the folder, as the browser does at start.
    auto archived = std::make_shared<DicomDirectory>();
    // The indexes are met in no fixed order and name the same patient, so whichever comes second
    // must join the existing patient record instead of adding another.
    for (const auto& entry : fs::directory_iterator(archive)) {
        if (entry.is_regular_file())
            archived->LoadArchive(archive, entry.path().string());
    }
    auto patients = archived->GetPatients();
    ASSERT_EQ(patients.size(), 1u);
    EXPECT_EQ(patients[0]->GetStudies().size(), 2u);
    ASSERT_TRUE(archived->FindStudy("2.25.93.1"));
    EXPECT_EQ(archived->FindStudy("2.25.93.1")->GetSeries().at(0)->GetImages().size(), 3u);
    EXPECT_TRUE(archived->FindStudy("2.25.93.2"));
}

// Runs through the four combinations of name and id being present. A value that exists is replaced
// and one that is absent stays absent, so de-identification does not add elements the source
// lacked.
TEST(StudyArchive, AnonymisesACopyAndCreatesNoMissingIdentity) {
    const struct {
        bool hasName;
        bool hasId;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hasName ? "with" : "without") + " PatientName, " + (c.hasId ? "with" : "without") +
                     " PatientID");
        fixtures::FixtureImage fixture;
        fixture.sopInstanceUid = "2.25.103.1";
        fixture.columns = 4;
        fixture.rows = 4;
        // Plain copies that the callback captures by value, so it does not refer to the loop's
        // case.
        const bool hasName = c.hasName;
        const bool hasId = c.hasId;
        fixture.customise = [hasName, hasId](DcmDataset& d) {
            d.putAndInsertString(DCM_PatientBirthDate, "19700101");
            if (!hasName)
                d.findAndDeleteElement(DCM_PatientName);
            if (!hasId)
                d.findAndDeleteElement(DCM_PatientID);
        };
        auto image = std::make_shared<ImportDicomImage>();
        // The record gets its data set from memory and an empty path, so no file is involved.
        image->Init({}, std::shared_ptr<DcmDataset>(fixtures::MakeImageDataset(fixture).release()), false);

        std::shared_ptr<DcmDataset> copy = image->Anonymise(NewId, NewName);
        ASSERT_TRUE(copy);
        // Presence is tested apart from the text, because an element added with an empty value
        // would read the same as a missing one.
        EXPECT_EQ(copy->tagExists(DCM_PatientName), c.hasName);
        EXPECT_EQ(copy->tagExists(DCM_PatientID), c.hasId);
        EXPECT_EQ(GetDatasetTagText(copy, DCM_PatientName), c.hasName ? NewName : "");
        EXPECT_EQ(GetDatasetTagText(copy, DCM_PatientID), c.hasId ? NewId : "");
        EXPECT_FALSE(copy->tagExists(DCM_PatientBirthDate));
        EXPECT_EQ(GetDatasetTagText(copy, DCM_SOPInstanceUID), "2.25.103.1");

        // The record's own data set is untouched.
        EXPECT_EQ(image->GetTagString(DCM_PatientBirthDate), "19700101");
        EXPECT_EQ(image->GetTagString(DCM_PatientName), c.hasName ? "FIXTURE^PATIENT" : "");
        EXPECT_EQ(image->GetTagString(DCM_PatientID), c.hasId ? "FIXTURE0001" : "");
    }
    // A record that was never given a data set has nothing to copy and returns null.
    EXPECT_FALSE(std::make_shared<ImportDicomImage>()->Anonymise(NewId, NewName));
}

// Makes archival fail in three ways and compares the folder listing after each. An earlier
// archival under another identity fills the folder first, so the test also shows that existing
// content survives.
TEST(StudyArchive, LeavesTheArchiveAsItWasWhenArchivalFails) {
    auto directory = LoadFolder(FixtureSet("phi"));
    auto study = OnlyStudy(*directory);
    const std::string archive = NewFolder("archive");
    ASSERT_FALSE(ArchiveStudy(study, archive, "EARLIER", "ARCHIVAL").empty());
    const std::set<std::string> before = Snapshot(archive);

    {
        // Write permission goes while read and execute stay, so the folder can still be entered.
        // Mode bits do not stop a process running as root, so the scope object has to be alive
        // during the call; it ends before write permission is restored.
        fs::permissions(archive, fs::perms::owner_read | fs::perms::owner_exec);
        ScopedWithoutPermissionOverride readOnly;
        EXPECT_EQ(ArchiveStudy(study, archive, NewId, NewName), "");
    }
    fs::permissions(archive, fs::perms::owner_all);
    EXPECT_EQ(Snapshot(archive), before) << "read-only archive folder";

    // Records rebuilt from an archive whose image file has gone.
    const std::string earlierIndex = *std::find_if(before.begin(), before.end(), [](const std::string& path) {
        return path.size() > 4 && path.substr(path.size() - 4) == ".xml";
    });
    auto archived = std::make_shared<DicomDirectory>();
    ASSERT_TRUE(archived->LoadArchive(archive, earlierIndex));
    auto archivedStudy = OnlyStudy(*archived);
    // The third of three images, so the other two can still be read when the archival is
    // attempted.
    const std::string vanished = archivedStudy->GetSeries().at(0)->GetImage(2)->GetFilePath();
    // Kept so that the file can be put back afterwards; the last comparison with the first listing
    // needs the folder complete again.
    const std::string kept = testing_support::ReadFileBytes(vanished);
    fs::remove(vanished);
    // Removing the image changes the folder itself, so this step needs its own reference listing.
    const std::set<std::string> withoutFile = Snapshot(archive);
    EXPECT_EQ(ArchiveStudy(archivedStudy, archive, NewId, NewName), "");
    EXPECT_EQ(Snapshot(archive), withoutFile) << "image file vanished";
    testing_support::WriteFileBytes(vanished, kept);

    // A file filed with its pixel data left on disk, gone before the archival.
    const std::string source = NewFolder("source");
    // Works on copies, because a file is deleted below and the fixture set is shared with other
    // tests.
    for (const std::string& file : FilesBelow(FixtureSet("phi")))
        fs::copy_file(file, source + "/" + fs::path(file).filename().string());
    auto lazy = LoadFolder(source);
    // Deleted after loading, so the records exist and the loss shows when the archival needs the
    // pixel data.
    fs::remove(FilesBelow(source).at(1));
    EXPECT_EQ(ArchiveStudy(OnlyStudy(*lazy), archive, NewId, NewName), "");
    EXPECT_EQ(Snapshot(archive), before) << "pixel data on disk vanished";

    // After a failure the live records are as they were.
    for (const auto& image : study->GetSeries().at(0)->GetImages()) {
        EXPECT_EQ(image->GetTagString(DCM_PatientBirthDate), "19700101");
        EXPECT_EQ(image->GetTagString(DCM_InstitutionName), "GENERAL HOSPITAL");
    }
}

// The three refusals share one archive folder, and the single check at the end shows that none of
// them left a file or a folder behind.
TEST(StudyArchive, RefusesStudiesItCannotWriteWhole) {
    const std::string archive = NewFolder("archive");
    {
        // An image without a SOP instance UID.
        auto directory = std::make_shared<DicomDirectory>();
        // No SOP instance UID is set here, unlike in the other images built in memory; without it
        // the image has no name for its file or its index line.
        fixtures::FixtureImage image;
        image.studyInstanceUid = "2.25.94.1";
        image.seriesInstanceUid = "2.25.94.2";
        image.columns = 4;
        image.rows = 4;
        directory->AddFile(std::shared_ptr<DcmDataset>(fixtures::MakeImageDataset(image).release()));
        EXPECT_EQ(ArchiveStudy(OnlyStudy(*directory), archive, NewId, NewName), "");
    }
    {
        // A study whose patient is gone.
        auto directory = LoadFolder(FixtureSet("ct") + "/single");
        // The local pointer keeps the study alive while resetting the directory lets the patient
        // go.
        auto study = directory->GetPatients().at(0)->GetStudies().at(0);
        directory.reset();
        EXPECT_EQ(ArchiveStudy(study, archive, NewId, NewName), "");
    }
    EXPECT_EQ(ArchiveStudy(nullptr, archive, NewId, NewName), "");
    EXPECT_TRUE(Snapshot(archive).empty());
}

// A leftover is recognised by its name prefix, and the next successful archival into the same
// folder clears it away.
TEST(StudyArchive, RemovesTemporaryFoldersLeftByAnEarlierRun) {
    const std::string archive = NewFolder("archive");
    const std::string stale = archive + "/" + ArchiveTemporaryPrefix + "abc123";
    testing_support::WriteFileBytes(stale + "/study/x.dcm", "partial");
    auto directory = LoadFolder(FixtureSet("ct") + "/single");
    const std::string index = ArchiveStudy(directory->GetPatients().at(0)->GetStudies().at(0), archive, NewId, NewName);
    ASSERT_FALSE(index.empty());
    EXPECT_FALSE(testing_support::PathExists(stale));
    // This also covers the temporary folder of the present run. Index and patient folder names
    // start with a hex digit of a hash, so a leading dot can belong to neither.
    for (const auto& entry : fs::directory_iterator(archive))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}
