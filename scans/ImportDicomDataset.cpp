/*
 * Gives several threads access to one DICOM data set: reading and editing tags, decoding pixels,
 * copying and saving. A public call takes lock_ first and then runs its DCMTK work through
 * Guarded, which turns an exception into a failure value; HasDataset and Visit take the lock but
 * run without Guarded. Pixels have two routes. CreateDicomImage lets Measure compare the header
 * with the stored bytes before it builds a DicomImage, while DecodeFirstFrameToFloat converts
 * plain grey images directly and answers NeedsDicomImage when the caller has to take the first
 * route. Both routes register the codecs before they lock.
 */
#include "scans/ImportDicomDataset.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <cmath>
#include <cstdlib>
#include <exception>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "scans/DatasetTags.h"
#include "scans/DicomCodecs.h"
#include "scans/DicomFileReader.h"

namespace {

// Values longer than this stay in the file until loadAllDataIntoMemory reads them.
constexpr Uint32 HolderMaxReadLength = 32;

// The most bytes a codec gives per compressed byte (run-length and JPEG-LS runs of blank
// frames stay well below); a header asking for more describes pixels its data cannot hold.
constexpr uint64_t MaxCompressionRatio = 4096;

// IsNumber screens the text before it is converted. When the number parses but is not finite,
// value already holds it although the result is false, so callers must not use value after a
// false.
bool ParseFiniteDouble(const OFString& text, double& value) {
    const std::string copy(text.c_str(), text.length());
    if (!IsNumber(copy))
        return false;
    value = ToDouble(copy);
    return std::isfinite(value);
}

// The whole text is one number (blank or NUL padding aside): the values DicomImage's own parser
// surely reads the same way.
bool ParsePlainNumber(const OFString& text, double& value) {
    // Built with the explicit length, so bytes after an embedded NUL stay in the copy and the loop
    // below can look at them.
    const std::string copy(text.c_str(), text.length());
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    // An unmoved end means strtod found no number, as in a blank text. The finite test is needed
    // because strtod also accepts words such as "inf" and "nan".
    if (end == copy.c_str() || !std::isfinite(value))
        return false;
    // Walks what strtod left over: "1.5 " passes, while "1.5x" and "1.5 2" are turned down because
    // something other than padding follows the number.
    for (const char* rest = end; rest < copy.c_str() + copy.size(); ++rest) {
        if (*rest != ' ' && *rest != '\0')
            return false;
    }
    return true;
}

// Runs one step of the holder; what DCMTK or the standard library throws becomes the step's
// failure value and a log line naming the step.
template <typename Result, typename Step> Result Guarded(const char* name, Result failure, Step step) {
    // Result is deduced from the failure argument, so callers write typed values such as
    // uint16_t{0} or std::string(), and the step's own result has to convert to that type. The
    // step runs on the calling thread, inside the lock its caller holds.
    try {
        return step();
    } catch (const std::exception& error) {
        Log(std::string("ImportDicomDataset::") + name + ": " + error.what());
    } catch (...) {
        Log(std::string("ImportDicomDataset::") + name + ": unknown exception");
    }
    return failure;
}

// Searches the top level only. The absent value also stands in for an element that exists but
// cannot be read as an unsigned 16-bit number, so callers choose a default that fits the tag: 1
// for SamplesPerPixel, 0 where zero means unusable.
uint16_t Uint16Of(DcmDataset& dataset, const DcmTagKey& tag, uint16_t absent) {
    Uint16 value = 0;
    return dataset.findAndGetUint16(tag, value, 0, OFFalse).good() ? value : absent;
}

// The fallback wording completes the log lines in Measure, which then read "SOP instance without a
// UID: ...". The lookup status needs no check, because a failed lookup leaves uid empty.
std::string SopInstanceOf(DcmDataset& dataset) {
    OFString uid;
    dataset.findAndGetOFString(DCM_SOPInstanceUID, uid, 0, OFFalse);
    return uid.empty() ? std::string("without a UID") : std::string(uid.c_str());
}

// The sequence returned still belongs to the pixel data element, so callers must not delete it.
// Null means there is no compressed representation for this transfer syntax.
DcmPixelSequence* FragmentsOf(DcmPixelData& pixels, E_TransferSyntax syntax) {
    DcmPixelSequence* sequence = nullptr;
    if (pixels.getEncapsulatedRepresentation(syntax, nullptr, sequence).bad())
        return nullptr;
    return sequence;
}

// Adds up the item lengths without asking for the values, so fragments still in the file are not
// loaded for it. The offset table item counts too. Without a sequence the sum is 0, which makes
// Measure refuse the image.
uint64_t CompressedBytes(DcmPixelData& pixels, E_TransferSyntax syntax) {
    DcmPixelSequence* sequence = FragmentsOf(pixels, syntax);
    uint64_t bytes = 0;
    for (unsigned long i = 0; sequence != nullptr && i < sequence->card(); ++i) {
        DcmPixelItem* item = nullptr;
        if (sequence->getItem(item, i).good() && item != nullptr)
            bytes += item->getLength();
    }
    return bytes;
}

// Works out how many bytes one frame needs and compares that with what is stored. The early
// returns leave measured false and fits true: without pixel data, or with a zero size in the
// header, there is nothing to compare.
PixelDataExtent Measure(DcmDataset& dataset) {
    PixelDataExtent extent;
    long declaredFrames = 0;
    // A missing, unreadable, zero or negative NumberOfFrames counts as one frame, the normal case
    // for single-slice images.
    if (dataset.findAndGetLongInt(DCM_NumberOfFrames, declaredFrames, 0, OFFalse).bad() || declaredFrames < 1)
        declaredFrames = 1;
    extent.frames = static_cast<uint32_t>(std::min<long>(declaredFrames, UINT32_MAX));
    DcmElement* element = nullptr;
    if (dataset.findAndGetElement(DCM_PixelData, element, OFFalse).bad() || element == nullptr)
        return extent;
    const uint64_t rows = Uint16Of(dataset, DCM_Rows, 0);
    const uint64_t columns = Uint16Of(dataset, DCM_Columns, 0);
    // The default covers an absent tag and the outer max a stored 0, so this factor alone never
    // makes frameBits zero.
    const uint64_t samples = std::max<uint16_t>(Uint16Of(dataset, DCM_SamplesPerPixel, 1), 1);
    const uint64_t bits = Uint16Of(dataset, DCM_BitsAllocated, 0);
    // Four factors of at most 65535 each stay below 2^64, so the product cannot wrap.
    const uint64_t frameBits = rows * columns * samples * bits;
    if (frameBits == 0)
        return extent; // DCMTK refuses such an image without allocating
    // A pixel data element stored with another VR is plain bytes to DCMTK.
    auto* pixels = dynamic_cast<DcmPixelData*>(element);
    const E_TransferSyntax syntax = dataset.getCurrentXfer();
    const bool encapsulated = pixels != nullptr && DcmXfer(syntax).isEncapsulated();
    const uint64_t held = encapsulated ? CompressedBytes(*pixels, syntax) : element->getLength();
    // Compressed data does not tell how many frames it holds, so the largest count is used and the
    // cut further down never applies to it. Uncompressed example: 512 x 512 x 1 x 16 bits are
    // 4194304 bits a frame, so 1048576 bytes hold 2 frames.
    const uint64_t heldFrames = encapsulated ? UINT32_MAX : held * 8 / frameBits;
    const uint64_t firstFrameBytes = (frameBits + 7) / 8;
    extent.measured = true;
    // Compressed pixels must plausibly expand to all frames: one frame of 524288 bytes needs at
    // least 128 compressed bytes at the ratio of 4096. Uncompressed pixels need only one whole
    // frame, since a shorter count can still be read.
    const bool fits = encapsulated ? firstFrameBytes * extent.frames <= held * MaxCompressionRatio : heldFrames >= 1;
    const std::string sizes = "Rows " + std::to_string(rows) + " x Columns " + std::to_string(columns) + " x " +
                              std::to_string(extent.frames) + " frames x " + std::to_string(samples) + " samples x " +
                              std::to_string(bits) + " bits";
    if (!fits) {
        extent.fits = false;
        extent.problem = "SOP instance " + SopInstanceOf(dataset) + ": " + sizes + " need more than the " +
                         std::to_string(held) + " bytes of " + (encapsulated ? "compressed " : "") +
                         "pixel data; the image is refused";
    } else if (heldFrames < extent.frames) {
        // The image stays usable here: with 3 frames declared and 2 held, fits remains true,
        // problem tells about the difference and frames becomes 2.
        extent.problem = "SOP instance " + SopInstanceOf(dataset) + ": NumberOfFrames is " +
                         std::to_string(extent.frames) + " but the " + std::to_string(held) +
                         " bytes of pixel data hold " + std::to_string(heldFrames) + "; only those are read";
        extent.frames = static_cast<uint32_t>(heldFrames);
    }
    return extent;
}

// How a stored sample becomes an integer value, as DicomImage's input stage reads it.
struct SampleLayout {
    uint16_t bitsAllocated = 0;
    uint16_t bitsStored = 0;
    bool isSigned = false;
};

template <typename Stored>
void StoredToFloat(const Stored* source, size_t count, const SampleLayout& layout, bool rescale, double slope,
                   double intercept, float* destination) {
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. For 12 stored bits the
    // mask is 0xFFF. bitsStored must be at least 1, because signBit shifts by one less;
    // DecodeFirstFrame turns 0 away.
    const uint32_t mask = layout.bitsStored >= 32 ? 0xFFFFFFFFu : (1u << layout.bitsStored) - 1u;
    const int64_t signBit = int64_t{1} << (layout.bitsStored - 1);
    for (size_t i = 0; i < count; ++i) {
        // Bits above bitsStored are not part of the sample and may carry other data, so they are
        // cleared before the sign is looked at.
        int64_t value = static_cast<uint32_t>(source[i]) & mask;
        // Two's complement by hand for any width: with 12 bits, 0xFFF is 4095, its bit 2048 is
        // set, and 4095 - 4096 gives -1.
        if (layout.isSigned && (value & signBit) != 0)
            value -= signBit * 2;
        // The arithmetic runs in double and is rounded to float once, at the end. A stored 1000
        // with slope 1 and intercept -1024 becomes -24.
        destination[i] =
            rescale ? static_cast<float>(static_cast<double>(value) * slope + intercept) : static_cast<float>(value);
    }
}

// Frees the compressed fragments a decode read into memory; they stay readable from the file.
void CompactFragments(DcmPixelData& pixels, E_TransferSyntax syntax) {
    DcmPixelSequence* sequence = FragmentsOf(pixels, syntax);
    if (sequence == nullptr)
        return;
    for (unsigned long i = 0; i < sequence->card(); ++i) {
        DcmPixelItem* item = nullptr;
        if (sequence->getItem(item, i).good() && item != nullptr)
            item->compact();
    }
}

// Checks the header first, then lets DCMTK deliver frame 0 into scratch and converts it sample by
// sample. The count has to be Rows x Columns, as it sets both the frame size and the number of
// floats written. The destination is touched only on the way to Decoded, so after another result
// the caller can fill it by other means.
FrameDecoding DecodeFirstFrame(DcmDataset& dataset, float* destination, size_t count, std::vector<uint8_t>& scratch) {
    OFString photometric;
    dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric, 0, OFFalse);
    SampleLayout layout;
    layout.bitsAllocated = Uint16Of(dataset, DCM_BitsAllocated, 0);
    layout.bitsStored = Uint16Of(dataset, DCM_BitsStored, 0);
    layout.isSigned = Uint16Of(dataset, DCM_PixelRepresentation, 0) == 1;
    const uint16_t highBit = Uint16Of(dataset, DCM_HighBit, 0);
    // StoredToFloat masks from bit 0 upwards, so the high bit must sit right at the top of the
    // stored bits. 12 stored bits with high bit 11 pass; 12 stored bits with high bit 15 lie
    // shifted in their word and go to DicomImage.
    if (photometric != "MONOCHROME2" || Uint16Of(dataset, DCM_SamplesPerPixel, 1) != 1 ||
        (layout.bitsAllocated != 8 && layout.bitsAllocated != 16) || layout.bitsStored == 0 ||
        layout.bitsStored > layout.bitsAllocated || highBit + 1 != layout.bitsStored ||
        dataset.tagExists(DCM_ModalityLUTSequence, OFFalse))
        return FrameDecoding::NeedsDicomImage;

    // DicomImage rescales only with both values; one alone or an unreadable one is its case.
    const bool hasSlope = dataset.tagExists(DCM_RescaleSlope, OFFalse);
    const bool hasIntercept = dataset.tagExists(DCM_RescaleIntercept, OFFalse);
    double slope = 1.0;
    double intercept = 0.0;
    if (hasSlope != hasIntercept)
        return FrameDecoding::NeedsDicomImage;
    if (hasSlope) {
        OFString slopeText;
        OFString interceptText;
        dataset.findAndGetOFString(DCM_RescaleSlope, slopeText, 0, OFFalse);
        dataset.findAndGetOFString(DCM_RescaleIntercept, interceptText, 0, OFFalse);
        // Slope and intercept must both be plain numbers, otherwise the two routes could rescale
        // the same image differently. A zero slope, which would flatten every sample to the
        // intercept, is left to DicomImage too.
        if (!ParsePlainNumber(slopeText, slope) || !ParsePlainNumber(interceptText, intercept) || slope == 0.0)
            return FrameDecoding::NeedsDicomImage;
    }

    DcmElement* element = nullptr;
    if (dataset.findAndGetElement(DCM_PixelData, element, OFFalse).bad() || element == nullptr)
        return FrameDecoding::Failed;
    auto* pixels = dynamic_cast<DcmPixelData*>(element);
    if (pixels == nullptr)
        return FrameDecoding::NeedsDicomImage;
    const size_t samples = count;
    const size_t frameBytes = samples * (layout.bitsAllocated / 8);
    // DICOM values have an even length, so an odd frame gets one spare byte: 3 x 3 samples of 8
    // bits take 9 bytes and the buffer 10. A caller that passes the same vector again saves the
    // allocation.
    scratch.resize(frameBytes + (frameBytes & 1));
    Uint32 startFragment = 0;
    OFString colourModel;
    const E_TransferSyntax syntax = dataset.getCurrentXfer();
    // Fetches one frame into scratch without converting the whole element, so the data set keeps
    // its compressed form, unlike with CreateDicomImage.
    const OFCondition decoded = pixels->getUncompressedFrame(&dataset, 0, startFragment, scratch.data(),
                                                             static_cast<Uint32>(scratch.size()), colourModel);
    // Runs before the status check, so a decode that ends with an error gives its fragments'
    // memory back as well.
    if (DcmXfer(syntax).isEncapsulated())
        CompactFragments(*pixels, syntax);
    if (decoded.bad())
        return FrameDecoding::Failed;
    // The decoder reports the colour model it really produced, which need not be the one in the
    // header checked above.
    if (colourModel != "MONOCHROME2")
        return FrameDecoding::NeedsDicomImage;
    // Slope 1 with intercept 0 changes nothing, so the multiplication is skipped for such images.
    const bool rescale = hasSlope && (slope != 1.0 || intercept != 0.0);
    if (layout.bitsAllocated == 8)
        StoredToFloat(scratch.data(), samples, layout, rescale, slope, intercept, destination);
    else
        StoredToFloat(reinterpret_cast<const uint16_t*>(scratch.data()), samples, layout, rescale, slope, intercept,
                      destination);
    return FrameDecoding::Decoded;
}

} // namespace

ImportDicomDataset::ImportDicomDataset(const std::string& path)
    : dataset_(ReadDicomFile(path, HolderMaxReadLength, true)) {}

// The data set is shared, not copied: code that keeps the producer's pointer reaches it without
// this holder's lock.
ImportDicomDataset::ImportDicomDataset(std::shared_ptr<DcmDataset> dataset) : dataset_(std::move(dataset)) {}

ImportDicomDataset::~ImportDicomDataset() = default;

bool ImportDicomDataset::HasDataset() {
    ScopedLock lock(lock_);
    return dataset_ != nullptr;
}

bool ImportDicomDataset::HasTag(const DcmTagKey& tag) {
    ScopedLock lock(lock_);
    return Guarded("HasTag", false, [&] { return dataset_ && dataset_->tagExists(tag, OFFalse); });
}

std::string ImportDicomDataset::GetString(const DcmTagKey& tag) {
    ScopedLock lock(lock_);
    return Guarded("GetString", std::string(), [&] { return GetDatasetTagText(dataset_, tag); });
}

// Position picks one part of a multi-valued element, counted from 0: position 1 of "0.5\0.7" gives
// "0.7". A position past the last value gives an empty text, like an absent tag.
std::string ImportDicomDataset::GetStringAt(const DcmTagKey& tag, uint32_t position) {
    ScopedLock lock(lock_);
    return Guarded("GetStringAt", std::string(), [&] {
        OFString text;
        if (!dataset_ || dataset_->findAndGetOFString(tag, text, position, OFFalse).bad())
            return std::string();
        return std::string(text.c_str(), text.length());
    });
}

// An absent tag and a stored 0 look the same to the caller; HasTag tells them apart.
uint16_t ImportDicomDataset::GetUint16(const DcmTagKey& tag) {
    ScopedLock lock(lock_);
    return Guarded("GetUint16", uint16_t{0}, [&] { return dataset_ ? Uint16Of(*dataset_, tag, 0) : uint16_t{0}; });
}

int64_t ImportDicomDataset::GetLongInt(const DcmTagKey& tag) {
    ScopedLock lock(lock_);
    return Guarded("GetLongInt", int64_t{0}, [&] {
        long value = 0;
        if (!dataset_ || dataset_->findAndGetLongInt(tag, value, 0, OFFalse).bad())
            return int64_t{0};
        return static_cast<int64_t>(value);
    });
}

float ImportDicomDataset::GetFloat(const DcmTagKey& tag, uint32_t position) {
    ScopedLock lock(lock_);
    return Guarded("GetFloat", 0.0f, [&] {
        OFString text;
        if (!dataset_ || dataset_->findAndGetOFString(tag, text, position, OFFalse).bad())
            return 0.0f;
        double parsed = 0.0;
        if (!ParseFiniteDouble(text, parsed))
            return 0.0f;
        const float value = ToFloat(std::string(text.c_str(), text.length()));
        // A number such as 1e39 is finite as a double but too large for a float, so the float is
        // tested again and 0 is returned instead of infinity.
        return std::isfinite(value) ? value : 0.0f;
    });
}

bool ImportDicomDataset::GetDouble(const DcmTagKey& tag, uint32_t position, double& value) {
    ScopedLock lock(lock_);
    value = 0.0;
    // The step parses into its own variable because ParseFiniteDouble can leave a non-finite
    // number behind; value then keeps the 0.0 set above.
    double parsed = 0.0;
    const bool read = Guarded("GetDouble", false, [&] {
        OFString text;
        if (!dataset_ || dataset_->findAndGetOFString(tag, text, position, OFFalse).bad())
            return false;
        return ParseFiniteDouble(text, parsed);
    });
    if (read)
        value = parsed;
    return read;
}

std::shared_ptr<DicomImage> ImportDicomDataset::CreateDicomImage(unsigned long flags) {
    RegisterDicomCodecs();
    ScopedLock lock(lock_);
    return Guarded("CreateDicomImage", std::shared_ptr<DicomImage>(), [&] {
        if (!dataset_)
            return std::shared_ptr<DicomImage>();
        // Measured under the same lock hold that builds the image, so no edit can change the sizes
        // in between.
        const PixelDataExtent extent = Measure(*dataset_);
        if (!extent.problem.empty())
            Log(extent.problem);
        if (!extent.fits)
            return std::shared_ptr<DicomImage>();
        // DicomImage keeps a pointer to the data set: the deleter keeps the data set alive for
        // as long as any view holds the decoded image.
        std::shared_ptr<DcmDataset> keepAlive = dataset_;
        // EXS_Unknown leaves the transfer syntax to DCMTK; the last two arguments are the first
        // frame and the frame count, which Measure keeps at 1 or more. The lock covers only this
        // construction. Later work on the image needs a lock of its own, as renderLock_ is for
        // RenderDicomImage.
        return std::shared_ptr<DicomImage>(new DicomImage(dataset_.get(), EXS_Unknown, flags, 0UL, extent.frames),
                                           [keepAlive](DicomImage* image) { delete image; });
    });
}

PixelDataExtent ImportDicomDataset::MeasurePixelData() {
    ScopedLock lock(lock_);
    return Guarded("MeasurePixelData", PixelDataExtent(),
                   [&] { return dataset_ ? Measure(*dataset_) : PixelDataExtent(); });
}

FrameDecoding ImportDicomDataset::DecodeFirstFrameToFloat(float* destination, size_t count,
                                                          std::vector<uint8_t>& scratch) {
    RegisterDicomCodecs();
    ScopedLock lock(lock_);
    return Guarded("DecodeFirstFrameToFloat", FrameDecoding::Failed, [&] {
        return dataset_ ? DecodeFirstFrame(*dataset_, destination, count, scratch) : FrameDecoding::Failed;
    });
}

void ImportDicomDataset::PutString(const DcmTagKey& tag, const std::string& text) {
    ScopedLock lock(lock_);
    // Guarded has to return something, so the edits without a result use a 0 that nobody reads.
    Guarded("PutString", 0, [&] {
        if (dataset_ && dataset_->tagExists(tag, OFFalse))
            dataset_->putAndInsertString(tag, text.c_str(), OFTrue);
        return 0;
    });
}

void ImportDicomDataset::DeleteTag(const DcmTagKey& tag) {
    ScopedLock lock(lock_);
    Guarded("DeleteTag", 0, [&] {
        if (dataset_)
            dataset_->findAndDeleteElement(tag, OFFalse, OFFalse);
        return 0;
    });
}

OFCondition ImportDicomDataset::SaveFile(const std::string& path) {
    ScopedLock lock(lock_);
    return Guarded("SaveFile", OFCondition(EC_IllegalCall), [&] {
        if (!dataset_)
            return OFCondition(EC_IllegalCall);
        return SaveDatasetFile(*dataset_, path);
    });
}

bool ImportDicomDataset::Visit(const std::function<void(DcmDataset&)>& function) {
    ScopedLock lock(lock_);
    if (!dataset_)
        return false;
    // Runs outside Guarded so that exceptions pass through. The reference is for use inside the
    // function only: kept any longer, it would reach the data set without the lock.
    function(*dataset_);
    return true;
}

// The caller alone owns the copy and may change it without this lock. Pixel data is copied along,
// so large images cost their size again.
std::shared_ptr<DcmDataset> ImportDicomDataset::CopyDataset() {
    ScopedLock lock(lock_);
    return Guarded("CopyDataset", std::shared_ptr<DcmDataset>(),
                   [&] { return dataset_ ? std::make_shared<DcmDataset>(*dataset_) : std::shared_ptr<DcmDataset>(); });
}

void ImportDicomDataset::RemoveAllButCurrentRepresentations() {
    ScopedLock lock(lock_);
    Guarded("RemoveAllButCurrentRepresentations", 0, [&] {
        if (dataset_)
            dataset_->removeAllButCurrentRepresentations();
        return 0;
    });
}

// Takes no lock itself, so the caller must keep other threads off the data set; SaveFile does this
// by holding lock_ until the file is written.
OFCondition SaveDatasetFile(DcmDataset& dataset, const std::string& path) {
    return Guarded("SaveDatasetFile", OFCondition(EC_IllegalCall), [&] {
        const E_TransferSyntax transferSyntax = dataset.getCurrentXfer();
        // OFTrue asks for a deep copy, so loading the remaining values below fills the copy and
        // leaves the caller's data set as it was.
        DcmFileFormat file(&dataset, OFTrue);
        // Values left in their file (data sets read with a maximum read length) are loaded now: DCMTK
        // would write a value it cannot read any more as empty and still report success.
        const OFCondition loaded = file.getDataset()->loadAllDataIntoMemory();
        if (loaded.bad())
            return loaded;
        return file.saveFile(path.c_str(), transferSyntax, EET_UndefinedLength, EGL_recalcGL, EPD_noChange);
    });
}
