#include "scans/DicomFileReader.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <exception>

#include "foundation/Log.h"
#include "scans/DicomCodecs.h"

namespace {

std::shared_ptr<DcmDataset> Read(const std::string& path, uint32_t maxReadLength, bool loadAll) {
    DcmFileFormat file;
    const OFCondition loaded = file.loadFile(path.c_str(), EXS_Unknown, EGL_recalcGL, maxReadLength, ERM_autoDetect);
    std::shared_ptr<DcmDataset> dataset(file.getAndRemoveDataset());
    if (!dataset)
        return {};
    if (loaded.bad()) {
        // A copy cut short (an interrupted transfer, a full disk) still names its image; only
        // its pixels are lost, so the slice fails and the rest of its series loads.
        if (!dataset->tagExists(DCM_PixelData, OFFalse))
            return {};
        dataset->findAndDeleteElement(DCM_PixelData, OFFalse, OFFalse);
        Log("File " + path + " ends inside its pixel data (" + loaded.text() + "); the image has no pixels");
    }
    if (loadAll && dataset->loadAllDataIntoMemory().bad())
        return {};
    return dataset;
}

} // namespace

std::shared_ptr<DcmDataset> ReadDicomFile(const std::string& path, uint32_t maxReadLength, bool loadAll) {
    try {
        // Private VRs of implicit-VR files and UN values resolve through the dictionary at
        // parse time.
        PrepareDicomParsing();
        return Read(path, maxReadLength, loadAll);
    } catch (const std::exception& error) {
        Log("Reading DICOM file " + path + ": " + error.what());
    } catch (...) {
        Log("Reading DICOM file " + path + ": unknown exception");
    }
    return {};
}
