/*
 * Writes a study under a new patient identity into an archive folder with an XML index, and
 * rebuilds patient, study, series and image objects from such an index. Archiving assembles files
 * and index in a temporary folder under the root, then renames the study folder into place and the
 * index last. Reading derives the file paths from the UIDs in the index, so both directions must
 * agree on path components and attribute names. Archivals in one process share a locked set of
 * temporary folders, which keeps one run's cleanup from deleting another's work.
 */
#include "scans/StudyArchive.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <tinyxml.h>
#include <vector>

#include "foundation/Locks.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Sha.h"
#include "scans/DatasetTags.h"
#include "scans/Deidentification.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomDataset.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/PendingSignals.h"

namespace fs = std::filesystem;

namespace {

// Pairs an XML attribute name with its DICOM tag. The same tables drive writing and reading, so
// after renaming an entry the value in existing indexes is read back as empty.
struct IndexAttribute {
    const char* name;
    DcmTagKey tag;
};

// After PatientUID, PatientID and PatientName, which hold the new identity.
const IndexAttribute PatientAttributes[] = {{"PatientSex", DCM_PatientSex}, {"PatientAge", DCM_PatientAge}};

const IndexAttribute StudyAttributes[] = {
    {"StudyInstanceUID", DCM_StudyInstanceUID}, {"StudyDate", DCM_StudyDate}, {"StudyTime", DCM_StudyTime},
    {"StudyDescription", DCM_StudyDescription}, {"StudyID", DCM_StudyID},     {"AccessionNumber", DCM_AccessionNumber},
};

const IndexAttribute SeriesAttributes[] = {
    {"SeriesInstanceUID", DCM_SeriesInstanceUID},
    {"SeriesNumber", DCM_SeriesNumber},
    {"SeriesDate", DCM_SeriesDate},
    {"SeriesTime", DCM_SeriesTime},
    {"Modality", DCM_Modality},
    {"SeriesDescription", DCM_SeriesDescription},
    {"PatientPosition", DCM_PatientPosition},
};

// Accepts exactly 40 digits or capitals A to F, the length of a SHA-1 digest in hex. The value
// becomes a folder name when an index is read, so separators and dots must not get through;
// lower-case hex is refused too.
bool IsPatientUid(const std::string& text) {
    if (text.size() != 40)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

fs::path ArchiveRoot(const std::string& archiveFolder) {
    std::string folder = NormalizePath(archiveFolder);
    // Trailing slashes go, so "/data/archive//" becomes "/data/archive", while a lone "/" stays.
    // InsideRoot compares paths element by element and relies on this one form.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return fs::path(folder).lexically_normal();
}

// The joined path, normalised, when it stays inside the root; empty otherwise.
fs::path InsideRoot(const fs::path& root, const fs::path& joined) {
    const fs::path normal = joined.lexically_normal();
    // The comparison works on the text of the paths and does not resolve symbolic links. With root
    // "/a", "/a/../b" normalises to "/b", whose relative path "../b" starts with ".." and is
    // refused; "." is the root itself and is refused as well.
    const fs::path relative = normal.lexically_relative(root);
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return {};
    return normal;
}

std::string Attribute(const TiXmlElement* element, const char* name) {
    // TinyXML gives null for an absent attribute, which must not reach the string constructor;
    // callers see absent and empty alike.
    const char* value = element->Attribute(name);
    return value ? std::string(value) : std::string();
}

// Temporary folders of archivals running in this process; any other one is left over from a
// failed run and removed by the next archival.
CriticalSection& TemporaryFoldersLock() {
    // Never deleted, so the lock stays usable by a thread that is still archiving while static
    // objects are destroyed at exit.
    static auto* lock = new CriticalSection();
    return *lock;
}

// Callers hold TemporaryFoldersLock for as long as they use the returned set.
std::set<std::string>& TemporaryFoldersInUse() {
    static auto* folders = new std::set<std::string>();
    return *folders;
}

void RemoveStaleTemporaryFolders(const fs::path& root) {
    // The lock is held for the whole sweep, so no folder can be created and registered between the
    // check and the removal.
    ScopedLock lock(TemporaryFoldersLock());
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The rfind at position 0 is a starts-with test. Registered paths and the iterator's paths
        // are both the root joined with a name, which is why they can be compared as strings.
        if (name.rfind(ArchiveTemporaryPrefix, 0) != 0 || TemporaryFoldersInUse().count(it->path().string()) != 0)
            continue;
        // A separate error code keeps a failed removal from ending the loop; the leftover stays
        // for a later sweep.
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

// Owns one temporary folder for the length of an archival: the constructor creates and registers
// it, the destructor deletes it with whatever is still inside. Copying is disabled because two
// owners would delete the same folder.
class TemporaryArchiveFolder {
  public:
    explicit TemporaryArchiveFolder(const fs::path& root) {
        std::string pattern = (root / (std::string(ArchiveTemporaryPrefix) + "XXXXXX")).string();
        // Creation and registration share one lock; otherwise another archival's sweep could find
        // the folder before it is registered and delete it.
        ScopedLock lock(TemporaryFoldersLock());
        // mkdtemp replaces the six X characters in the buffer itself, so pattern holds the real
        // name afterwards. On failure path_ stays empty, which is how the caller learns of it.
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        path_ = pattern;
        TemporaryFoldersInUse().insert(path_.string());
    }
    ~TemporaryArchiveFolder() {
        if (path_.empty())
            return;
        std::error_code ignored;
        // The folder stays registered until it is gone, so a sweep running at the same time leaves
        // it to this destructor.
        fs::remove_all(path_, ignored);
        ScopedLock lock(TemporaryFoldersLock());
        TemporaryFoldersInUse().erase(path_.string());
    }
    TemporaryArchiveFolder(const TemporaryArchiveFolder&) = delete;
    TemporaryArchiveFolder& operator=(const TemporaryArchiveFolder&) = delete;

    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

bool MakeFolder(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    // create_directories returns false for a folder that already exists, so success is judged by
    // whether a directory is there now.
    return fs::is_directory(path, error);
}

// Writes every image of the study below the study folder and fills the study element.
bool WriteStudyFiles(const std::shared_ptr<ImportDicomStudy>& study, const fs::path& studyFolder,
                     TiXmlElement& studyElement, const std::string& newPatientId, const std::string& newPatientName) {
    // The first failure ends the whole study with false. Files written up to then lie in the
    // temporary folder and go with it.
    if (!MakeFolder(studyFolder))
        return false;
    for (const std::shared_ptr<ImportDicomSeries>& series : study->GetSeries()) {
        if (!series)
            return false;
        const std::string seriesUid = series->GetTag(DCM_SeriesInstanceUID);
        const fs::path seriesFolder = InsideRoot(studyFolder, studyFolder / ArchivePathComponent(seriesUid));
        if (seriesFolder.empty() || !MakeFolder(seriesFolder))
            return false;
        auto* seriesElement = new TiXmlElement("Series");
        // Linking hands the element to its parent, which frees it, so the early returns below leak
        // nothing.
        studyElement.LinkEndChild(seriesElement);
        for (const IndexAttribute& attribute : SeriesAttributes) {
            // A tag that de-identification removes is still written, as an empty attribute, so the
            // index does not reveal what the data sets no longer hold.
            const std::string value =
                IsRemovedByDeidentification(attribute.tag) ? std::string() : series->GetTag(attribute.tag);
            seriesElement->SetAttribute(attribute.name, value);
        }
        for (const std::shared_ptr<ImportDicomImage>& image : series->GetImages()) {
            if (!image)
                return false;
            std::shared_ptr<DcmDataset> copy = image->Anonymise(newPatientId, newPatientName);
            if (!copy) {
                Log("Archive: series " + seriesUid + " holds an image without a readable data set");
                return false;
            }
            // The UID is taken from the anonymised copy, not the source image, so the file name
            // and the index entry match the data set that is saved.
            const std::string sopInstanceUid = GetDatasetTagText(copy, DCM_SOPInstanceUID);
            if (sopInstanceUid.empty()) {
                Log("Archive: series " + seriesUid + " holds an image without a SOP instance UID");
                return false;
            }
            const fs::path file =
                InsideRoot(seriesFolder, seriesFolder / (ArchivePathComponent(sopInstanceUid) + ".dcm"));
            if (file.empty())
                return false;
            const OFCondition saved = SaveDatasetFile(*copy, file.string());
            if (saved.bad()) {
                Log("Archive: cannot write SOP instance " + sopInstanceUid + ": " + saved.text());
                return false;
            }
            // The entry is added only after the file was saved, and it holds just the UID; the
            // reader works out the path again.
            auto* imageElement = new TiXmlElement("Image");
            imageElement->SetAttribute("SOPInstanceUID", sopInstanceUid);
            seriesElement->LinkEndChild(imageElement);
        }
    }
    return true;
}

// Moves the written study folder to its place, replacing an earlier copy; the earlier copy is
// parked in the temporary folder until the move succeeded.
bool MoveStudyIntoPlace(const fs::path& written, const fs::path& target, const fs::path& parking) {
    std::error_code error;
    const bool hadEarlier = fs::exists(target, error);
    if (hadEarlier) {
        // Parking leaves the target name free, since a rename cannot replace a directory that has
        // content. Both places lie under the archive root, so this is normally a plain rename
        // without copying.
        fs::rename(target, parking, error);
        if (error)
            return false;
    }
    fs::rename(written, target, error);
    if (error) {
        std::error_code ignored;
        // Puts the earlier copy back. After a successful move it stays parked and is deleted
        // together with the temporary folder.
        if (hadEarlier)
            fs::rename(parking, target, ignored);
        return false;
    }
    return true;
}

} // namespace

// Turns a UID into one safe path element. Up to 64 digits and single inner dots pass unchanged,
// such as "1.2.840"; anything else, "1..2" or an empty text included, becomes its SHA-1 digest.
// Writer and reader both depend on this mapping, so changing it makes existing archives
// unreadable.
std::string ArchivePathComponent(const std::string& uid) {
    bool valid = !uid.empty() && uid.size() <= 64 && uid.front() != '.' && uid.back() != '.';
    for (size_t i = 0; valid && i < uid.size(); ++i) {
        const char c = uid[i];
        // Reading one character ahead stays in range because a UID ending in a dot was already
        // ruled out. In "1..2" the dot at index 1 sees another at index 2 and ends the loop.
        if (c == '.')
            valid = uid[i + 1] != '.';
        else
            valid = c >= '0' && c <= '9';
    }
    return valid ? uid : GetSha1Hex(uid);
}

// Returns the index's file name, relative to the archive folder, or an empty string on failure.
// The steps run from harmless to visible: everything is written in the temporary folder before
// anything in the archive proper is touched.
std::string ArchiveStudy(const std::shared_ptr<ImportDicomStudy>& study, const std::string& archiveFolder,
                         const std::string& newPatientId, const std::string& newPatientName) {
    if (!study)
        return {};
    const std::string studyUid = study->GetTag(DCM_StudyInstanceUID);
    const fs::path root = ArchiveRoot(archiveFolder);
    if (!MakeFolder(root)) {
        Log("Archive: cannot create the archive folder");
        return {};
    }
    std::shared_ptr<ImportDicomPatient> patient = study->GetParent();
    if (!patient) {
        Log("Archive: study " + studyUid + " has no patient any more");
        return {};
    }

    // Derived from the new identity alone, so studies archived under the same ID and name share
    // one patient folder.
    const std::string patientUid = GetSha1Hex(newPatientId + newPatientName);
    // Patient and study digests together give each pair its own index; archiving the same study
    // again under the same identity replaces that index.
    const std::string indexName = patientUid + "." + GetSha1Hex(studyUid) + ".xml";
    const fs::path patientFolder = InsideRoot(root, root / patientUid);
    const fs::path indexPath = InsideRoot(root, root / indexName);
    const fs::path target = InsideRoot(root, patientFolder / ArchivePathComponent(studyUid));
    if (patientFolder.empty() || indexPath.empty() || target.empty())
        return {};

    RemoveStaleTemporaryFolders(root);
    // Lives until the function returns, so each early return below also removes the partly written
    // files.
    TemporaryArchiveFolder temporary(root);
    if (temporary.Path().empty()) {
        Log("Archive: cannot write into the archive folder");
        return {};
    }

    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* patientElement = new TiXmlElement("Patient");
    document.LinkEndChild(patientElement);
    // These three attributes carry the new identity; ReadArchiveIndex needs PatientUID for the
    // folder and the other two to find the patient.
    patientElement->SetAttribute("PatientUID", patientUid);
    patientElement->SetAttribute("PatientID", newPatientId);
    patientElement->SetAttribute("PatientName", newPatientName);
    for (const IndexAttribute& attribute : PatientAttributes) {
        const std::string value =
            IsRemovedByDeidentification(attribute.tag) ? std::string() : patient->GetTag(attribute.tag);
        patientElement->SetAttribute(attribute.name, value);
    }
    auto* studyElement = new TiXmlElement("Study");
    patientElement->LinkEndChild(studyElement);
    for (const IndexAttribute& attribute : StudyAttributes) {
        const std::string value =
            IsRemovedByDeidentification(attribute.tag) ? std::string() : study->GetTag(attribute.tag);
        studyElement->SetAttribute(attribute.name, value);
    }

    const fs::path written = temporary.Path() / "study";
    if (!WriteStudyFiles(study, written, *studyElement, newPatientId, newPatientName)) {
        Log("Archive: study " + studyUid + " was not archived");
        return {};
    }
    // The index is written in the temporary folder first, so a failure leaves nothing behind.
    const fs::path partialIndex = temporary.Path() / ("." + indexName + ".part");
    if (!document.SaveFile(partialIndex.string())) {
        Log("Archive: cannot write the index of study " + studyUid);
        return {};
    }
    // Noted before MakeFolder creates it, so that a failed move takes back only a folder made
    // here.
    const bool patientFolderExisted = fs::is_directory(patientFolder);
    if (!MakeFolder(patientFolder) || !MoveStudyIntoPlace(written, target, temporary.Path() / "replaced")) {
        if (!patientFolderExisted) {
            std::error_code ignored;
            // Removes the folder only if it is empty, so studies placed there in the meantime
            // survive.
            fs::remove(patientFolder, ignored);
        }
        Log("Archive: cannot move study " + studyUid + " into the archive");
        return {};
    }
    std::error_code error;
    // The index comes last, so a new one never appears before the files it lists. The rename
    // replaces an index of the same name in one step.
    fs::rename(partialIndex, indexPath, error);
    if (error) {
        Log("Archive: cannot place the index of study " + studyUid);
        return {};
    }
    return indexName;
}

// Rebuilds the objects from the index alone and hands the caller's pending signals to each add.
// Returns false for an index that is hidden, unreadable or malformed.
bool DicomDirectory::ReadArchiveIndex(const std::string& archiveFolder, const std::string& indexPath,
                                      PendingSignals& pending) {
    // Hidden files are indexes being written or left over from a failed archival.
    if (fs::path(NormalizePath(indexPath)).filename().string().rfind('.', 0) == 0)
        return false;
    // The system's text is Latin-1: read bytes as they are, whatever the declaration says.
    TiXmlDocument document;
    if (!document.LoadFile(indexPath.c_str(), TIXML_ENCODING_LEGACY))
        return false;
    const TiXmlElement* patientElement = document.FirstChildElement("Patient");
    if (!patientElement)
        return false;
    const std::string patientUid = Attribute(patientElement, "PatientUID");
    if (!IsPatientUid(patientUid)) {
        Log("Archive index with an invalid PatientUID ignored");
        return false;
    }
    const TiXmlElement* studyElement = patientElement->FirstChildElement("Study");
    if (!studyElement)
        return false;

    const fs::path root = ArchiveRoot(archiveFolder);
    const std::string patientId = Attribute(patientElement, "PatientID");
    const std::string patientName = Attribute(patientElement, "PatientName");
    // An existing patient with this ID and name receives the study and keeps its own sex and age;
    // only a new one takes them from the index.
    std::shared_ptr<ImportDicomPatient> patient = FindPatient(patientId, patientName);
    const bool created = !patient;
    if (created) {
        patient = std::make_shared<ImportDicomPatient>();
        patient->SetParent(weak_from_this());
        patient->SetTag(DCM_PatientID, patientId);
        patient->SetTag(DCM_PatientName, patientName);
        for (const IndexAttribute& attribute : PatientAttributes)
            patient->SetTag(attribute.tag, Attribute(patientElement, attribute.name));
    }

    auto study = std::make_shared<ImportDicomStudy>();
    study->SetParent(patient);
    for (const IndexAttribute& attribute : StudyAttributes)
        study->SetTag(attribute.tag, Attribute(studyElement, attribute.name));
    patient->AddStudy(study, pending);
    // Kept for the image paths below, which need the study UID exactly as the index holds it.
    const std::string studyUid = study->GetTag(DCM_StudyInstanceUID);

    // Each child counts as a series whatever its element name. A node that is not an element, such
    // as an XML comment, ends the reading with false; the image loop does the same.
    for (const TiXmlNode* node = studyElement->FirstChild(); node; node = node->NextSibling()) {
        const TiXmlElement* seriesElement = node->ToElement();
        if (!seriesElement)
            return false;
        auto series = std::make_shared<ImportDicomSeries>();
        series->SetParent(study);
        for (const IndexAttribute& attribute : SeriesAttributes)
            series->SetTag(attribute.tag, Attribute(seriesElement, attribute.name));
        study->AddSeries(series, pending);
        const std::string seriesUid = series->GetTag(DCM_SeriesInstanceUID);
        for (const TiXmlNode* imageNode = seriesElement->FirstChild(); imageNode;
             imageNode = imageNode->NextSibling()) {
            const TiXmlElement* imageElement = imageNode->ToElement();
            if (!imageElement)
                return false;
            const std::string sopInstanceUid = Attribute(imageElement, "SOPInstanceUID");
            const fs::path file =
                InsideRoot(root, root / patientUid / ArchivePathComponent(studyUid) / ArchivePathComponent(seriesUid) /
                                     (ArchivePathComponent(sopInstanceUid) + ".dcm"));
            // The path repeats ArchiveStudy's layout: patient UID, study, series, then the SOP
            // instance with ".dcm". ArchivePathComponent already strips the UIDs of separators,
            // and this check backs it up.
            if (file.empty())
                return false;
            auto image = std::make_shared<ImportDicomImage>();
            image->InitFromFile(series, file.string());
            series->AddImage(image, pending);
        }
    }
    // A new patient joins the directory only after every series and image was read, so the early
    // returns above leave it out.
    if (created)
        AppendPatient(patient, pending);
    return true;
}
