// Reading archive indexes: malformed and hostile files, repeated reads and 8-bit text.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include "ScansTestSupport.h"
#include "TestSupport.h"
#include "foundation/Sha.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/StudyArchive.h"
#include "tools/dicom_fixtures/FixtureImage.h"

using namespace scans_test;
namespace fixtures = dicom_fixtures;

namespace {

// The patient UID is the SHA-1 hex digest of the patient ID directly followed by the name, here of
// "IDNAME". It has to agree with the ID and NAME that Index() writes; change one of them and the
// other must follow.
const std::string Uid = GetSha1Hex("ID" + std::string("NAME"));

// The arguments are pasted in as they are, so markup characters in them must be escaped by the
// caller. An empty studyBody gives a well-formed Patient element without a study, which is the "no
// study" case below.
std::string Index(const std::string& patientUid, const std::string& studyBody) {
    return "<?xml version=\"1.0\" ?>\n<Patient PatientUID=\"" + patientUid +
           "\" PatientID=\"ID\" PatientName=\"NAME\" PatientSex=\"\" PatientAge=\"\">\n" + studyBody + "</Patient>\n";
}

// Two series with one image each, under UIDs that are all different, so that a file path built
// from them shows which study, series and image it came from.
const std::string TwoSeriesStudy = "<Study StudyInstanceUID=\"2.25.95.1\" StudyDescription=\"Two\">\n"
                                   "<Series SeriesInstanceUID=\"2.25.95.2\"><Image SOPInstanceUID=\"2.25.95.3\" />"
                                   "</Series>\n"
                                   "<Series SeriesInstanceUID=\"2.25.95.4\"><Image SOPInstanceUID=\"2.25.95.5\" />"
                                   "</Series>\n</Study>\n";

// A directory together with a count of the patients it announced. Each Read() goes into the same
// directory, so a second call shows how an index merges with records that are already there, while
// a new Reading starts from nothing.
struct Reading {
    std::shared_ptr<DicomDirectory> directory = std::make_shared<DicomDirectory>();
    int patientsAdded = 0;
    Reading() {
        // The slot keeps the address of this object. A copied or moved Reading would share the
        // directory but leave the count in the first object, so use a Reading where it was made.
        directory->PatientAdded.connect([this](std::shared_ptr<ImportDicomPatient>) { ++patientsAdded; });
    }
    // Writes the text under the given name and loads it with the same folder as the archive root.
    // The result is that of LoadArchive, so false means the index was refused or reading stopped
    // early.
    bool Read(const std::string& folder, const std::string& name, const std::string& text) {
        testing_support::WriteFileBytes(folder + "/" + name, text);
        return directory->LoadArchive(folder, folder + "/" + name);
    }
};

} // namespace

TEST(ArchiveIndexReader, RefusesIndexesWithoutPatientOrStudyOrWithABadPatientUid) {
    const std::string folder = NewFolder("indexes");
    // The patient UID becomes a folder name in the image paths, so it must not be able to lead out
    // of the archive, as "../x" would. The other bad UIDs each break one property: 'G' lies just
    // past the hex digits, 'a' is lower case, and substr(1) leaves 39 of the 40 characters.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"no study", Index(Uid, "")},
        {"no patient", "<?xml version=\"1.0\" ?>\n<Study StudyInstanceUID=\"1\" />\n"},
        {"not xml", "this is not an index"},
        {"empty", ""},
        {"uid climbing", Index("../x", TwoSeriesStudy)},
        {"uid not hex", Index(std::string(40, 'G'), TwoSeriesStudy)},
        {"uid lower case", Index(std::string(40, 'a'), TwoSeriesStudy)},
        {"uid short", Index(Uid.substr(1), TwoSeriesStudy)},
    };
    for (const auto& c : cases) {
        // A new directory for each case, so that a record left behind by one index cannot be taken
        // for the result of another.
        Reading reading;
        EXPECT_FALSE(reading.Read(folder, std::string("index ") + c.name + ".xml", c.text)) << c.name;
        // Returning false is not enough: a refused index must leave no patient behind and must not
        // have announced one.
        EXPECT_TRUE(reading.directory->GetPatients().empty()) << c.name;
        EXPECT_EQ(reading.patientsAdded, 0) << c.name;
    }
    // The content is the same as that of two.xml, which loads in the tests below, so here it is
    // the file name that makes the reader refuse it. A path with no file behind it also gives
    // false.
    Reading hidden;
    EXPECT_FALSE(hidden.Read(folder, ".index.xml.part", Index(Uid, TwoSeriesStudy)));
    EXPECT_FALSE(hidden.directory->LoadArchive(folder, folder + "/missing.xml"));
}

TEST(ArchiveIndexReader, StopsAtACommentAfterAppendingWhatCameBefore) {
    const std::string folder = NewFolder("indexes");
    const std::string withComment = "<Study StudyInstanceUID=\"2.25.96.1\">\n"
                                    "<Series SeriesInstanceUID=\"2.25.96.2\"><Image SOPInstanceUID=\"2.25.96.3\" />"
                                    "</Series>\n<!-- written by hand -->\n"
                                    "<Series SeriesInstanceUID=\"2.25.96.4\" />\n</Study>\n";
    {
        Reading reading;
        // The comment makes the whole read fail. A new patient joins the directory only after its
        // index was read to the end, so the study and series read before the comment are dropped
        // with it.
        EXPECT_FALSE(reading.Read(folder, "comment.xml", Index(Uid, withComment)));
        EXPECT_TRUE(reading.directory->GetPatients().empty()) << "a new patient is not added";
    }
    {
        // The patient exists already: the new study and its first series stay appended.
        Reading reading;
        // Puts the patient into the directory first. The next index then finds it by its key and
        // appends to the existing record, which a later failure does not undo.
        ASSERT_TRUE(reading.Read(folder, "two.xml", Index(Uid, TwoSeriesStudy)));
        EXPECT_FALSE(reading.Read(folder, "comment.xml", Index(Uid, withComment)));
        auto patients = reading.directory->GetPatients();
        ASSERT_EQ(patients.size(), 1u);
        auto study = patients[0]->FindStudy("2.25.96.1");
        ASSERT_TRUE(study);
        ASSERT_EQ(study->GetSeries().size(), 1u);
        EXPECT_EQ(study->GetSeries()[0]->GetImages().size(), 1u);
    }
    {
        // The same rule one level deeper: a comment inside a Series element also ends the read
        // with false.
        const std::string commentInSeries = "<Study StudyInstanceUID=\"2.25.97.1\">\n"
                                            "<Series SeriesInstanceUID=\"2.25.97.2\"><!-- no images --></Series>\n"
                                            "</Study>\n";
        Reading reading;
        EXPECT_FALSE(reading.Read(folder, "series-comment.xml", Index(Uid, commentInSeries)));
    }
}

TEST(ArchiveIndexReader, ReadsAnEmptyStudyAndReadsTwiceIntoOneRecord) {
    const std::string folder = NewFolder("indexes");
    Reading reading;
    // A study without any series is accepted, unlike a patient without any study.
    ASSERT_TRUE(reading.Read(folder, "empty-study.xml", Index(Uid, "<Study StudyInstanceUID=\"2.25.98.1\" />\n")));
    auto patients = reading.directory->GetPatients();
    ASSERT_EQ(patients.size(), 1u);
    ASSERT_EQ(patients[0]->GetStudies().size(), 1u);
    EXPECT_TRUE(patients[0]->GetStudies()[0]->GetSeries().empty());
    EXPECT_EQ(patients[0]->GetTag(DCM_PatientSex), "");

    ASSERT_TRUE(reading.Read(folder, "two.xml", Index(Uid, TwoSeriesStudy)));
    // Reading the same index again must find the patient, study, series and images by their UIDs
    // and add none of them twice.
    ASSERT_TRUE(reading.Read(folder, "two.xml", Index(Uid, TwoSeriesStudy)));
    EXPECT_EQ(reading.patientsAdded, 1);
    // The earlier list is a copy taken before the two reads, so it has to be fetched again.
    patients = reading.directory->GetPatients();
    ASSERT_EQ(patients.size(), 1u);
    EXPECT_EQ(patients[0]->GetStudies().size(), 2u);
    auto study = reading.directory->FindStudy("2.25.95.1");
    ASSERT_TRUE(study);
    EXPECT_EQ(study->GetSeries().size(), 2u);
    EXPECT_EQ(study->GetSeries()[1]->GetImages().size(), 1u);
    // The path is put together as folder, patient UID, study UID, series UID and image UID with
    // ".dcm". The index holds no path, and the test writes no image files for it to find.
    EXPECT_EQ(study->GetSeries()[1]->GetImage(0)->GetFilePath(),
              folder + "/" + Uid + "/2.25.95.1/2.25.95.4/2.25.95.5.dcm");
    EXPECT_FALSE(study->HasRTStruct.load());
}

TEST(ArchiveIndexReader, KeepsLatin1AndMarkupCharactersOfValues) {
    // 8-bit text as the system keeps it; the last character before the closing quote is 0xE9.
    const std::string name = "Caf\xE9";
    // Holds the markup characters &, <, > and the quote beside 8-bit letters. In UTF-8 the byte
    // 0xE9 would open a three-byte sequence, so a reader that decoded the text that way could
    // swallow the closing quote. In a literal, \x takes in every hex digit that follows it, so
    // mind the next letter when editing.
    const std::string description = "M\xFCller & <S\xF6hne> \"quoted\" \xE9";
    {
        const std::string folder = NewFolder("indexes");
        // The digest is taken over the raw bytes of the name, 0xE9 included, without converting
        // them first.
        const std::string uid = GetSha1Hex("ID" + name);
        const std::string text = "<?xml version=\"1.0\" ?>\n<Patient PatientUID=\"" + uid +
                                 "\" PatientID=\"ID\" PatientName=\"" + name +
                                 "\"><Study StudyInstanceUID=\"1\" StudyDescription=\"M\xFCller &amp; &lt;S\xF6hne&gt; "
                                 "&quot;quoted&quot; \xE9\" /></Patient>\n";
        Reading reading;
        ASSERT_TRUE(reading.Read(folder, "latin1.xml", text));
        ASSERT_TRUE(reading.directory->FindPatient("ID", name));
        EXPECT_EQ(reading.directory->FindStudy("1")->GetTag(DCM_StudyDescription), description);
    }
    {
        // The same values through the writer.
        fixtures::FixtureImage image;
        image.studyInstanceUid = "2.25.99.1";
        image.seriesInstanceUid = "2.25.99.2";
        image.sopInstanceUid = "2.25.99.3";
        image.studyDescription = description;
        image.seriesDescription = name;
        image.columns = 4;
        image.rows = 4;
        auto source = std::make_shared<DicomDirectory>();
        // release() hands the data set over to the shared pointer, which deletes it from then on.
        source->AddFile(std::shared_ptr<DcmDataset>(fixtures::MakeImageDataset(image).release()));
        const std::string archive = NewFolder("archive");
        // The last argument becomes the patient name of the archived study, so the markup
        // characters also pass through the PatientName attribute. The function returns the name of
        // the index file inside the archive folder, and the test takes an empty name as failure.
        const std::string index =
            ArchiveStudy(source->GetPatients().at(0)->GetStudies().at(0), archive, "ID", description);
        ASSERT_FALSE(index.empty());
        auto archived = std::make_shared<DicomDirectory>();
        ASSERT_TRUE(archived->LoadArchive(archive, archive + "/" + index));
        ASSERT_TRUE(archived->FindPatient("ID", description));
        auto study = archived->FindStudy("2.25.99.1");
        ASSERT_TRUE(study);
        EXPECT_EQ(study->GetTag(DCM_StudyDescription), description);
        EXPECT_EQ(study->GetSeries().at(0)->GetTag(DCM_SeriesDescription), name);
        // The fixture was given no patient name, so this value can only come from the one passed
        // to ArchiveStudy. It shows that the image takes the new name as well as the index.
        EXPECT_EQ(study->GetSeries().at(0)->GetImage(0)->GetTagString(DCM_PatientName), description);
    }
}
