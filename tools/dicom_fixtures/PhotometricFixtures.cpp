/*
 * Writes six small series that differ in photometric interpretation, bit depth, matrix size or
 * image count. WritePhotometricSet fills a Template per series, adjusts it for the case, turns it
 * into a stack of images and passes them to Write. The monochrome series take their pixels from
 * PhotometricStoredValue, so a reader can compute the expected value of a pixel; the palette
 * series has its own pixel function and adds colour tables through the customise hook. All series
 * share one study UID and one UID source, so call order affects the UIDs.
 */
#include "tools/dicom_fixtures/PhotometricFixtures.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <stdexcept>
#include <vector>

#include "tools/dicom_fixtures/FixtureBuilders.h"
#include "tools/dicom_fixtures/FixtureImage.h"
#include "tools/dicom_fixtures/FixtureSets.h"

namespace dicom_fixtures {

namespace {

const char* const SecondaryCaptureStorage = "1.2.840.10008.5.1.4.1.1.7";

// An empty path list means failure and becomes the exception that the header promises.
void Write(const std::vector<FixtureImage>& images, const std::string& folder, uint32_t seed) {
    if (WriteSeriesFiles(images, folder, seed).empty())
        throw std::runtime_error("cannot write " + folder);
}

// Holds what the series have in common. Matrix size, pixel function and position are left to the
// caller, and the window is a default that some cases replace or clear.
FixtureImage Template(const std::string& study, const char* description, const char* number) {
    FixtureImage image;
    image.sopClassUid = "1.2.840.10008.5.1.4.1.1.4"; // MR Image Storage
    image.modality = "MR";
    image.studyInstanceUid = study;
    image.patientId = "PHOTO0001";
    image.patientName = "FIXTURE^PHOTOMETRIC";
    image.studyDescription = "Photometric fixtures";
    image.seriesDescription = description;
    image.seriesNumber = number;
    image.pixelSpacing = "1\\1";
    image.sliceThickness = "2";
    image.windowCenter = "1000";
    image.windowWidth = "2000";
    return image;
}

// A stack of monochrome images of the given size with the set's stored values.
std::vector<FixtureImage> MonochromeStack(UidSource& uids, FixtureImage base, uint16_t columns, uint16_t rows,
                                          uint32_t count) {
    // The base is a copy, so setting the size here does not touch the caller's image.
    base.columns = columns;
    base.rows = rows;
    SeriesBuilder builder(uids, base);
    std::vector<FixtureImage> images = Stack(builder, count, {-32.0, -32.0, 0.0}, AxialOrientation, 2.0);
    for (uint32_t k = 0; k < images.size(); ++k)
        images[k].pixel = [k](uint32_t x, uint32_t y, uint32_t) { return PhotometricStoredValue(x, y, k); };
    return images;
}

// 8-bit indices into 16-bit tables: red rises, green falls, blue stays at half.
void PutPaletteTables(DcmDataset& dataset) {
    // Number of entries, first index mapped, bits per entry. The entry count must match the 256
    // values put into each table below.
    const Uint16 descriptor[3] = {256, 0, 16};
    std::vector<Uint16> red(256), green(256), blue(256);
    for (Uint16 i = 0; i < 256; ++i) {
        // The factor 257 is 65535 / 255, so it stretches 8 bits over the full 16-bit range: 0
        // stays 0 and 255 becomes 65535.
        red[i] = static_cast<Uint16>(i * 257);
        green[i] = static_cast<Uint16>((255 - i) * 257);
        blue[i] = 0x8000;
    }
    dataset.putAndInsertUint16Array(DCM_RedPaletteColorLookupTableDescriptor, descriptor, 3);
    dataset.putAndInsertUint16Array(DCM_GreenPaletteColorLookupTableDescriptor, descriptor, 3);
    dataset.putAndInsertUint16Array(DCM_BluePaletteColorLookupTableDescriptor, descriptor, 3);
    dataset.putAndInsertUint16Array(DCM_RedPaletteColorLookupTableData, red.data(), 256);
    dataset.putAndInsertUint16Array(DCM_GreenPaletteColorLookupTableData, green.data(), 256);
    dataset.putAndInsertUint16Array(DCM_BluePaletteColorLookupTableData, blue.data(), 256);
}

} // namespace

int32_t PhotometricStoredValue(uint32_t x, uint32_t y, uint32_t image) {
    // The remainder keeps values within 0 to 1999. Pixel (10, 5) of image 2 gives 170 + 145 + 202
    // + 3 = 520.
    return static_cast<int32_t>((x * 17 + y * 29 + image * 101 + 3) % 2000);
}

void WritePhotometricSet(const std::string& folder) {
    UidSource uids(30);
    const std::string study = uids.Next();
    {
        FixtureImage base = Template(study, series::PhotometricMonochrome1, "1");
        base.photometric = "MONOCHROME1";
        base.windowCenter = "600";
        base.windowWidth = "1000";
        Write(MonochromeStack(uids, base, 64, 64, 3), folder + "/monochrome1", 3001);
    }
    {
        FixtureImage base = Template(study, series::PhotometricPalette, "2");
        base.sopClassUid = SecondaryCaptureStorage;
        base.modality = "OT";
        base.photometric = "PALETTE COLOR";
        base.bitsAllocated = 8;
        // Clears the window set by Template, as palette indices select colours and are not grey
        // levels.
        base.windowCenter.clear();
        base.windowWidth.clear();
        // The remainder keeps the index within the 256 table entries: pixel (63, 63) gives 315,
        // stored as 59. The slice plays no part in the formula.
        base.pixel = [](uint32_t x, uint32_t y, uint32_t) { return static_cast<int32_t>((x * 4 + y) % 256); };
        base.customise = PutPaletteTables;
        SeriesBuilder builder(uids, base);
        Write(Stack(builder, 3, {-32.0, -32.0, 0.0}, AxialOrientation, 2.0), folder + "/palette", 3002);
    }
    // An odd width: 8-bit rows of 63 bytes are not 4-byte aligned.
    Write(MonochromeStack(uids, Template(study, series::PhotometricOddWidth, "3"), 63, 31, 1), folder + "/columns63",
          3003);
    Write(MonochromeStack(uids, Template(study, series::PhotometricWide, "4"), 512, 256, 1), folder + "/wide", 3004);
    Write(MonochromeStack(uids, Template(study, series::PhotometricTall, "5"), 256, 512, 1), folder + "/tall", 3005);
    Write(MonochromeStack(uids, Template(study, series::PhotometricTwelve, "6"), 64, 64, 12), folder + "/twelve", 3006);
}

} // namespace dicom_fixtures
