/*
 * Supplies the building blocks from which fixture series are put together. A template image goes
 * into a SeriesBuilder, Stack draws numbered copies from it and places them along the slice
 * normal, and the dose and diffusion helpers add tags to a dataset that already exists. The JPEG
 * 2000 writer goes the whole way to a file, swapping the native pixels for an encapsulated
 * fragment.
 */
#include "tools/dicom_fixtures/FixtureBuilders.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <cstdio>

namespace dicom_fixtures {

namespace {

// Joins the multiples of step with the DICOM value separator: 3 frames at step 2 give 0\2\4, and 0
// frames an empty text.
std::string Offsets(uint32_t frames, double step) {
    std::string text;
    for (uint32_t i = 0; i < frames; ++i) {
        char value[32];
        std::snprintf(value, sizeof(value), "%g", step * i);
        text += (i ? "\\" : "") + std::string(value);
    }
    return text;
}

const char* const MrImageStorage = "1.2.840.10008.5.1.4.1.1.4";

} // namespace

std::array<double, 3> Along(const std::array<double, 3>& origin, const std::array<double, 6>& orientation,
                            double distance) {
    // The normal is the cross product of the row and column directions: (1, 0, 0) and (0, 1, 0)
    // give (0, 0, 1). Both must be perpendicular unit vectors for distance to be in mm.
    const double nx = orientation[1] * orientation[5] - orientation[2] * orientation[4];
    const double ny = orientation[2] * orientation[3] - orientation[0] * orientation[5];
    const double nz = orientation[0] * orientation[4] - orientation[1] * orientation[3];
    return {origin[0] + nx * distance, origin[1] + ny * distance, origin[2] + nz * distance};
}

// A stack of slices along the normal of the orientation, spacing apart, from the origin.
std::vector<FixtureImage> Stack(const SeriesBuilder& builder, uint32_t count, const std::array<double, 3>& origin,
                                const std::array<double, 6>& orientation, double spacing) {
    std::vector<FixtureImage> images;
    for (uint32_t k = 0; k < count; ++k) {
        // Draws a fresh SOP instance UID from the shared source although the builder is const, so
        // every call moves the counter on.
        FixtureImage image = builder.Image(k + 1);
        image.orientation = orientation;
        // Computed from the origin each time rather than from the previous slice, so rounding
        // errors do not add up.
        image.position = Along(origin, orientation, spacing * k);
        images.push_back(image);
    }
    return images;
}

std::function<void(DcmDataset&)> DoseModule(uint32_t frames, double step, const char* scaling) {
    const std::string offsets = Offsets(frames, step);
    // Building a string from a null pointer is undefined, so null is replaced here and remembered
    // in hasScaling, which also tells it from an empty text.
    const std::string scalingText = scaling ? scaling : "";
    const bool hasScaling = scaling != nullptr;
    // Owns copies of its texts, so it may run long after the scaling pointer has gone.
    return [offsets, scalingText, hasScaling](DcmDataset& dataset) {
        // The value of this element is itself a tag: it names the vector that holds the frame
        // positions.
        dataset.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_GridFrameOffsetVector);
        dataset.putAndInsertString(DCM_GridFrameOffsetVector, offsets.c_str());
        dataset.putAndInsertString(DCM_DoseUnits, "GY");
        dataset.putAndInsertString(DCM_DoseType, "PHYSICAL");
        dataset.putAndInsertString(DCM_DoseSummationType, "PLAN");
        if (hasScaling)
            dataset.putAndInsertString(DCM_DoseGridScaling, scalingText.c_str());
    };
}

FixtureImage MrTemplate(const std::string& studyUid, const std::string& description, const std::string& number) {
    FixtureImage image;
    image.sopClassUid = MrImageStorage;
    image.modality = "MR";
    image.studyInstanceUid = studyUid;
    image.patientId = "MR0001";
    image.patientName = "FIXTURE^MR";
    image.studyDescription = "MR fixtures";
    image.seriesDescription = description;
    image.seriesNumber = number;
    image.pixelSpacing = "1\\1";
    image.sliceThickness = "2";
    // A ramp that differs along x and y, so swapped axes show: (2, 1) gives 66 and (1, 2) gives
    // 78. The frame is ignored.
    image.pixel = [](uint32_t x, uint32_t y, uint32_t) { return static_cast<int32_t>(x * 17 + y * 29 + 3); };
    return image;
}

void PutStandardDiffusion(DcmDataset& dataset, const DiffusionValues& v) {
    const Float64 gradient[3] = {v.x, v.y, v.z};
    dataset.putAndInsertFloat64(DCM_DiffusionBValue, v.b);
    dataset.putAndInsertFloat64Array(DCM_DiffusionGradientOrientation, gradient, 3);
}

bool WriteJpeg2000File(const FixtureImage& image, const std::string& path) {
    std::unique_ptr<DcmDataset> dataset = MakeImageDataset(image);
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    auto* sequence = new DcmPixelSequence(DcmTag(DCM_PixelData, EVR_OB));
    // The first item of an encapsulated pixel sequence is the offset table, which may be empty;
    // the data fragment has to come second.
    sequence->insert(new DcmPixelItem(DcmTag(DCM_Item, EVR_OB)));
    auto* fragment = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
    const Uint8 dummy[16] = {0xFF, 0x4F, 0xFF, 0x51, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xD9};
    fragment->putUint8Array(dummy, sizeof(dummy));
    sequence->insert(fragment);
    pixelData->putOriginalRepresentation(EXS_JPEG2000LosslessOnly, nullptr, sequence);
    // Hands the element to the dataset and replaces native pixels that MakeImageDataset may have
    // put there.
    dataset->insert(pixelData, OFTrue);
    // Must name the syntax of the stored representation, as any other would call for a codec.
    return WriteDicomFile(*dataset, path, EXS_JPEG2000LosslessOnly);
}

} // namespace dicom_fixtures
