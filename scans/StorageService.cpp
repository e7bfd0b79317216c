#include "scans/StorageService.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "scans/DicomCodecs.h"
#include "scans/DicomDirectory.h"
#include "scans/dicom/storescp/StoreSCP.h"

void FileReceivedObject(const std::string& path, PatientDirectories& directories) {
    PrepareDicomParsing();
    auto file = std::make_shared<DcmFileFormat>();
    OFString sopInstanceUid;
    // Loaded whole: the scratch file is replaced by a re-send and deleted at exit, so the
    // record must not read from it later.
    const bool loaded =
        file->loadFile(path.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_autoDetect).good() &&
        file->loadAllDataIntoMemory().good() && file->getDataset() &&
        file->getDataset()->findAndGetOFString(DCM_SOPInstanceUID, sopInstanceUid).good() && !sopInstanceUid.empty();
    if (!loaded) {
        // The name is the digest of the UIDs: no patient text reaches the log.
        Log("Received file not filed: " + GetFileName(path));
        return;
    }
    directories.Get(DirectoryKind::Received)->AddFile(file);
}

std::shared_ptr<StoreSCP> StartStorageService(PatientDirectories& directories, const std::string& programFolder) {
    auto service = std::make_shared<StoreSCP>(ReadStoreSCPSettings(programFolder));
    service->SetStorageDirectory((programFolder.empty() ? std::string(".") : programFolder) + "/Scratch/");
    service->FileStored.connect([&directories](const std::shared_ptr<StoreSCP>&, const std::string& path) {
        FileReceivedObject(path, directories);
    });
    service->Start();
    return service;
}

void StopStorageService(const std::shared_ptr<StoreSCP>& service) {
    if (!service)
        return;
    service->Stop();
    service->DeleteStorageDirectory();
}
