#include "scans/ImportDicomDataset.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <cmath>

#include "foundation/StringHelpers.h"
#include "scans/DatasetTags.h"
#include "scans/DicomCodecs.h"
#include "scans/DiffusionDictionary.h"

namespace {

// Values longer than this stay in the file until loadAllDataIntoMemory reads them.
constexpr Uint32 HolderMaxReadLength = 32;

bool ParseFiniteDouble(const OFString& text, double& value) {
    const std::string copy(text.c_str(), text.length());
    if (!IsNumber(copy))
        return false;
    value = ToDouble(copy);
    return std::isfinite(value);
}

} // namespace

ImportDicomDataset::ImportDicomDataset(const std::string& path) {
    // Private VRs of implicit-VR files resolve through the dictionary at parse time.
    RegisterDiffusionDictionary();
    DcmFileFormat file;
    if (file.loadFile(path.c_str(), EXS_Unknown, EGL_recalcGL, HolderMaxReadLength, ERM_autoDetect).bad())
        return;
    std::shared_ptr<DcmDataset> dataset(file.getAndRemoveDataset());
    if (!dataset)
        return;
    if (dataset->loadAllDataIntoMemory().bad())
        return;
    dataset->verify(OFTrue);
    dataset_ = std::move(dataset);
}

ImportDicomDataset::ImportDicomDataset(std::shared_ptr<DcmDataset> dataset) : dataset_(std::move(dataset)) {}

ImportDicomDataset::~ImportDicomDataset() = default;

bool ImportDicomDataset::HasDataset() {
    ScopedLock lock(lock_);
    return dataset_ != nullptr;
}

bool ImportDicomDataset::HasTag(const DcmTagKey& tag) {
    ScopedLock lock(lock_);
    return dataset_ && dataset_->tagExists(tag, OFFalse);
}

std::string ImportDicomDataset::GetString(const DcmTagKey& tag) {
    ScopedLock lock(lock_);
    return GetDatasetTagText(dataset_, tag);
}

std::string ImportDicomDataset::GetStringAt(const DcmTagKey& tag, uint32_t position) {
    ScopedLock lock(lock_);
    OFString text;
    if (!dataset_ || dataset_->findAndGetOFString(tag, text, position, OFFalse).bad())
        return {};
    return std::string(text.c_str(), text.length());
}

uint16_t ImportDicomDataset::GetUint16(const DcmTagKey& tag) {
    ScopedLock lock(lock_);
    Uint16 value = 0;
    if (!dataset_ || dataset_->findAndGetUint16(tag, value, 0, OFFalse).bad())
        return 0;
    return value;
}

int64_t ImportDicomDataset::GetLongInt(const DcmTagKey& tag) {
    ScopedLock lock(lock_);
    long value = 0;
    if (!dataset_ || dataset_->findAndGetLongInt(tag, value, 0, OFFalse).bad())
        return 0;
    return value;
}

float ImportDicomDataset::GetFloat(const DcmTagKey& tag, uint32_t position) {
    ScopedLock lock(lock_);
    OFString text;
    if (!dataset_ || dataset_->findAndGetOFString(tag, text, position, OFFalse).bad())
        return 0.0f;
    double parsed = 0.0;
    if (!ParseFiniteDouble(text, parsed))
        return 0.0f;
    const float value = ToFloat(std::string(text.c_str(), text.length()));
    return std::isfinite(value) ? value : 0.0f;
}

bool ImportDicomDataset::GetDouble(const DcmTagKey& tag, uint32_t position, double& value) {
    ScopedLock lock(lock_);
    value = 0.0;
    OFString text;
    if (!dataset_ || dataset_->findAndGetOFString(tag, text, position, OFFalse).bad())
        return false;
    double parsed = 0.0;
    if (!ParseFiniteDouble(text, parsed))
        return false;
    value = parsed;
    return true;
}

std::shared_ptr<DicomImage> ImportDicomDataset::CreateDicomImage(unsigned long flags) {
    RegisterDicomCodecs();
    ScopedLock lock(lock_);
    if (!dataset_)
        return {};
    // DicomImage keeps a pointer to the data set: the deleter keeps the data set alive for as
    // long as any view holds the decoded image.
    std::shared_ptr<DcmDataset> keepAlive = dataset_;
    return std::shared_ptr<DicomImage>(new DicomImage(dataset_.get(), EXS_Unknown, flags, 0UL, 0UL),
                                       [keepAlive](DicomImage* image) { delete image; });
}

void ImportDicomDataset::PutString(const DcmTagKey& tag, const std::string& text) {
    ScopedLock lock(lock_);
    if (!dataset_ || !dataset_->tagExists(tag, OFFalse))
        return;
    dataset_->putAndInsertString(tag, text.c_str(), OFTrue);
}

void ImportDicomDataset::DeleteTag(const DcmTagKey& tag) {
    ScopedLock lock(lock_);
    if (dataset_)
        dataset_->findAndDeleteElement(tag, OFFalse, OFFalse);
}

OFCondition ImportDicomDataset::SaveFile(const std::string& path) {
    ScopedLock lock(lock_);
    if (!dataset_)
        return EC_IllegalCall;
    return SaveDatasetFile(*dataset_, path);
}

std::shared_ptr<DcmDataset> ImportDicomDataset::CopyDataset() {
    ScopedLock lock(lock_);
    if (!dataset_)
        return {};
    return std::make_shared<DcmDataset>(*dataset_);
}

void ImportDicomDataset::RemoveAllButCurrentRepresentations() {
    ScopedLock lock(lock_);
    if (dataset_)
        dataset_->removeAllButCurrentRepresentations();
}

OFCondition SaveDatasetFile(DcmDataset& dataset, const std::string& path) {
    const E_TransferSyntax transferSyntax = dataset.getCurrentXfer();
    DcmFileFormat file(&dataset, OFTrue);
    // Values left in their file (data sets read with a maximum read length) are loaded now: DCMTK
    // would write a value it cannot read any more as empty and still report success.
    const OFCondition loaded = file.getDataset()->loadAllDataIntoMemory();
    if (loaded.bad())
        return loaded;
    return file.saveFile(path.c_str(), transferSyntax, EET_UndefinedLength, EGL_recalcGL, EPD_noChange);
}
