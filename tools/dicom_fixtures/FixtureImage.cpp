/*
 * Turns FixtureImage descriptions into DICOM datasets and files. MakeImageDataset writes the tags,
 * fills the pixels by calling the image's pixel function and lets the customise hook have the last
 * word; WriteDicomFile saves one dataset, and WriteSeriesFiles does both for a whole list under
 * shuffled file names. UIDs come from a counter and the shuffle from a seed, so the same calls in
 * the same order repeat the same identifiers and names.
 */
#include "tools/dicom_fixtures/FixtureImage.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <random>
#include <sstream>

namespace dicom_fixtures {

namespace {

std::string JoinNumbers(const double* values, size_t count) {
    std::ostringstream text;
    // The classic locale keeps the decimal point a point and adds no digit grouping, whatever the
    // global locale is. The stream's default precision gives six significant digits.
    text.imbue(std::locale::classic());
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            text << '\\';
        text << values[i];
    }
    return text.str();
}

void PutIfGiven(DcmDataset& dataset, const DcmTagKey& tag, const std::string& value) {
    // An empty text leaves the tag out altogether instead of writing it without a value.
    if (!value.empty())
        dataset.putAndInsertString(tag, value.c_str());
}

void PutPixelData(DcmDataset& dataset, const FixtureImage& image) {
    // Widened before multiplying, so the product is not formed in int.
    const size_t samples = static_cast<size_t>(image.columns) * image.rows * image.frames * image.samplesPerPixel;
    auto value = [&](size_t index) {
        // The samples of one pixel lie next to each other and get the same value, which fits the
        // planar configuration 0 set in MakeImageDataset. With 32 columns and one sample, index 70
        // is x = 6, y = 2.
        const size_t pixelIndex = index / image.samplesPerPixel;
        const size_t perFrame = static_cast<size_t>(image.columns) * image.rows;
        const auto frame = static_cast<uint32_t>(pixelIndex / perFrame);
        const size_t inFrame = pixelIndex % perFrame;
        return image.pixel(static_cast<uint32_t>(inFrame % image.columns),
                           static_cast<uint32_t>(inFrame / image.columns), frame);
    };
    if (image.bitsAllocated == 8) {
        // DICOM values have even length, so an odd count gets one zero byte at the end: 5 samples
        // take 6 bytes.
        std::vector<Uint8> bytes(samples + (samples % 2));
        for (size_t i = 0; i < samples; ++i)
            bytes[i] = static_cast<Uint8>(value(i));
        dataset.putAndInsertUint8Array(DCM_PixelData, bytes.data(), static_cast<unsigned long>(bytes.size()));
        return;
    }
    // Every depth other than 8 is stored as 16-bit words. Negative values wrap, -1 to 65535, and
    // read back as -1 when the image is marked as signed.
    std::vector<Uint16> words(samples);
    for (size_t i = 0; i < samples; ++i)
        words[i] = static_cast<Uint16>(value(i));
    dataset.putAndInsertUint16Array(DCM_PixelData, words.data(), static_cast<unsigned long>(words.size()));
}

} // namespace

// The set number is part of each UID, so two sources with the same number hand out the same UIDs;
// sets that must stay apart need different ones.
UidSource::UidSource(uint32_t setNumber) : prefix_("2.25." + std::to_string(setNumber) + ".") {}

std::string UidSource::Next() {
    return prefix_ + std::to_string(next_++);
}

std::unique_ptr<DcmDataset> MakeImageDataset(const FixtureImage& image) {
    auto dataset = std::make_unique<DcmDataset>();
    DcmDataset& d = *dataset;
    d.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    d.putAndInsertString(DCM_ImageType, image.imageType.c_str());
    d.putAndInsertString(DCM_SOPClassUID, image.sopClassUid.c_str());
    PutIfGiven(d, DCM_SOPInstanceUID, image.sopInstanceUid);
    PutIfGiven(d, DCM_StudyDate, image.studyDate);
    PutIfGiven(d, DCM_StudyTime, image.studyTime);
    d.putAndInsertString(DCM_Modality, image.modality.c_str());
    PutIfGiven(d, DCM_Manufacturer, image.manufacturer);
    PutIfGiven(d, DCM_StudyDescription, image.studyDescription);
    PutIfGiven(d, DCM_SeriesDescription, image.seriesDescription);
    PutIfGiven(d, DCM_PatientName, image.patientName);
    PutIfGiven(d, DCM_PatientID, image.patientId);
    PutIfGiven(d, DCM_SliceThickness, image.sliceThickness);
    PutIfGiven(d, DCM_StudyInstanceUID, image.studyInstanceUid);
    PutIfGiven(d, DCM_SeriesInstanceUID, image.seriesInstanceUid);
    PutIfGiven(d, DCM_FrameOfReferenceUID, image.frameOfReferenceUid);
    PutIfGiven(d, DCM_SeriesNumber, image.seriesNumber);
    PutIfGiven(d, DCM_AcquisitionNumber, image.acquisitionNumber);
    PutIfGiven(d, DCM_InstanceNumber, image.instanceNumber);
    if (image.position)
        d.putAndInsertString(DCM_ImagePositionPatient, JoinNumbers(image.position->data(), 3).c_str());
    if (image.orientation)
        d.putAndInsertString(DCM_ImageOrientationPatient, JoinNumbers(image.orientation->data(), 6).c_str());
    d.putAndInsertUint16(DCM_SamplesPerPixel, image.samplesPerPixel);
    d.putAndInsertString(DCM_PhotometricInterpretation, image.photometric.c_str());
    if (image.samplesPerPixel > 1)
        d.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    // A single frame normally goes without the tag; writeNumberOfFrames forces it in.
    if (image.frames > 1 || image.writeNumberOfFrames)
        d.putAndInsertString(DCM_NumberOfFrames, std::to_string(image.frames).c_str());
    d.putAndInsertUint16(DCM_Rows, image.rows);
    d.putAndInsertUint16(DCM_Columns, image.columns);
    PutIfGiven(d, DCM_PixelSpacing, image.pixelSpacing);
    d.putAndInsertUint16(DCM_BitsAllocated, image.bitsAllocated);
    // The stored bits fill the allocated ones, so the high bit is 15 for 16-bit images and 7 for
    // 8-bit ones.
    d.putAndInsertUint16(DCM_BitsStored, image.bitsAllocated);
    d.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(image.bitsAllocated - 1));
    d.putAndInsertUint16(DCM_PixelRepresentation, image.signedPixels ? 1 : 0);
    PutIfGiven(d, DCM_WindowCenter, image.windowCenter);
    PutIfGiven(d, DCM_WindowWidth, image.windowWidth);
    PutIfGiven(d, DCM_RescaleIntercept, image.rescaleIntercept);
    PutIfGiven(d, DCM_RescaleSlope, image.rescaleSlope);
    // Without this flag the dataset has its image tags but no pixels, and the pixel function is
    // not called.
    if (image.pixelData)
        PutPixelData(d, image);
    // Runs last so that it can add, replace or remove anything set above.
    if (image.customise)
        image.customise(d);
    return dataset;
}

bool WriteDicomFile(DcmDataset& dataset, const std::string& path, E_TransferSyntax transferSyntax) {
    // A directory that cannot be created is not reported here; saving then fails and the function
    // returns false.
    std::error_code ignored;
    const std::filesystem::path file(path);
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ignored);
    // The deep copy leaves the dataset with the caller. Without it the file format would take
    // ownership and delete an object that its unique_ptr deletes as well.
    DcmFileFormat format(&dataset, OFTrue);
    return format.saveFile(path.c_str(), transferSyntax, EET_ExplicitLength, EGL_recalcGL, EPD_noChange).good();
}

std::vector<std::string> WriteSeriesFiles(const std::vector<FixtureImage>& images, const std::string& folder,
                                          uint32_t seed, E_TransferSyntax transferSyntax) {
    // Holds the file number of each image, 1 to n, so after the shuffle names are still unique but
    // no longer follow instance order. With 0 or 1 images the shuffle does nothing.
    std::vector<uint32_t> numbers(images.size());
    std::iota(numbers.begin(), numbers.end(), 1U);
    std::mt19937 generator(seed);
    // Fisher-Yates with the generator's raw output, so every standard library gives one order.
    for (size_t i = numbers.size(); i > 1; --i)
        std::swap(numbers[i - 1], numbers[generator() % i]);
    std::vector<std::string> paths;
    for (size_t i = 0; i < images.size(); ++i) {
        char name[32];
        // Four digits at least: 7 gives IMG0007.dcm, and numbers above 9999 simply grow longer.
        std::snprintf(name, sizeof(name), "IMG%04u.dcm", numbers[i]);
        const std::string path = folder + "/" + name;
        std::unique_ptr<DcmDataset> dataset = MakeImageDataset(images[i]);
        // Stops at the first failure and returns an empty list, though files written before it
        // stay on disk. An empty input gives the same result.
        if (!WriteDicomFile(*dataset, path, transferSyntax))
            return {};
        paths.push_back(path);
    }
    // In the order of the images, not of the file names.
    return paths;
}

} // namespace dicom_fixtures
