/*
 * Writes named sets of synthetic DICOM files into a folder. WriteFixtureSet looks the name up in
 * SetTable, creates the folder and runs the writer of that row. A writer fills a FixtureImage
 * template, gets slices from SeriesBuilder and Stack, gives them pixel functions and hands them to
 * WriteSeriesFiles or WriteDicomFile. The writers here start a UidSource with a number of their
 * own, 1 to 10, which keeps the UIDs of two sets apart. A failed step throws through Check, and
 * WriteFixtureSet turns that into false and a reason; files written before the failure stay on
 * disk.
 */
#include "tools/dicom_fixtures/FixtureSets.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "tools/dicom_fixtures/DtiFixtures.h"
#include "tools/dicom_fixtures/FixtureBuilders.h"
#include "tools/dicom_fixtures/FixtureImage.h"
#include "tools/dicom_fixtures/ForeignFixtures.h"
#include "tools/dicom_fixtures/PhotometricFixtures.h"
#include "tools/dicom_fixtures/RegistrationFixtures.h"
#include "tools/dicom_fixtures/RtStudyFixtures.h"
#include "tools/dicom_fixtures/RunProgram.h"
#include "tools/dicom_fixtures/SampleScanFixtures.h"

namespace dicom_fixtures {

namespace {

namespace fs = std::filesystem;

const char* const RtDoseStorage = "1.2.840.10008.5.1.4.1.1.481.2";
const char* const RtStructureSetStorage = "1.2.840.10008.5.1.4.1.1.481.3";
const char* const MrImageStorage = "1.2.840.10008.5.1.4.1.1.4";
const char* const SecondaryCaptureStorage = "1.2.840.10008.5.1.4.1.1.7";

// Carries the reason of a failed step from Check up to WriteFixtureSet. It does not derive from
// std::exception, so it needs its own catch clause there. It sits in the unnamed namespace, so
// writers defined in other files cannot throw it and have to report failure through a
// std::exception type to be caught.
struct SetFailure {
    std::string reason;
};

// Turns a false result into a SetFailure, which ends the running writer at once; the steps after a
// failed one are not tried.
void Check(bool ok, const std::string& what) {
    if (!ok)
        throw SetFailure{what};
}

// WriteSeriesFiles reports failure as an empty list of paths, so an empty list of images counts as
// a failure here too. The file numbers are shuffled by the seed; cases that depend on a fixed file
// order call WriteDicomFile themselves.
void WriteSeries(const std::vector<FixtureImage>& images, const std::string& folder, uint32_t seed,
                 E_TransferSyntax transferSyntax = EXS_LittleEndianExplicit) {
    Check(!WriteSeriesFiles(images, folder, seed, transferSyntax).empty(), "cannot write " + folder);
}

// CT body: air (stored 24, -1000 HU after the intercept) outside a disc of tissue.
int32_t CtValue(uint32_t x, uint32_t y, uint32_t slice) {
    // The disc is centred on pixel (32, 32) with a radius of 24, which fits the default 64 x 64
    // image. The coordinates are cast to int first, because an unsigned subtraction would wrap for
    // x or y below 32.
    const int dx = static_cast<int>(x) - 32;
    const int dy = static_cast<int>(y) - 32;
    if (dx * dx + dy * dy > 24 * 24)
        return 24;
    // Tissue is stored as 1064 to 1263, which is 40 to 239 HU after the intercept of -1024. Pixel
    // (32, 32) of slice 0 gives (96 + 160) % 200 = 56, stored as 1120, so 96 HU; on slice 1 the
    // same pixel is 7 higher.
    return 1024 + 40 + static_cast<int32_t>((x * 3 + y * 5 + slice * 7) % 200);
}

// Common base of the CT series. It sets no position, orientation, series UID or instance UID; a
// case changes the fields it is about and leaves the rest to SeriesBuilder and Stack.
FixtureImage CtTemplate(const std::string& studyUid, const std::string& description, const std::string& seriesNumber) {
    FixtureImage image;
    image.studyInstanceUid = studyUid;
    image.patientId = "CT0001";
    image.patientName = "FIXTURE^CT";
    image.studyDescription = "CT fixtures";
    image.seriesDescription = description;
    image.seriesNumber = seriesNumber;
    // Signed storage still holds the values of CtValue unchanged, since they run from 24 to 1263
    // and are never negative. Negative HU come only from the intercept.
    image.signedPixels = true;
    image.rescaleIntercept = "-1024";
    image.rescaleSlope = "1";
    image.pixelSpacing = "0.5\\0.5";
    image.sliceThickness = "2.5";
    image.windowCenter = "40";
    image.windowWidth = "400";
    return image;
}

// Stored values with the slice index folded in, so each slice of a stack is recognisable.
void UseCtPixels(std::vector<FixtureImage>& images) {
    // The slice number is the index in the vector at the time of the call, not a position in
    // space. Inserting or erasing images afterwards leaves the numbers already given as they are,
    // and several cases rely on that.
    for (size_t k = 0; k < images.size(); ++k) {
        // k is captured by value, because the function runs later, when the pixels are made and
        // this loop is over.
        images[k].pixel = [k](uint32_t x, uint32_t y, uint32_t) { return CtValue(x, y, static_cast<uint32_t>(k)); };
    }
}

// Writes eight CT cases into subfolders. They share one study UID and differ in series description
// and number, so a reader sees one study with eight series.
void WriteCtSet(const std::string& folder) {
    UidSource uids(1);
    const std::string study = uids.Next();
    // With 64 pixels of 0.5 mm the image is 32 mm wide, so starting at -16 centres it on the
    // patient axis in x and y.
    const std::array<double, 3> origin = {-16.0, -16.0, -50.0};

    {
        SeriesBuilder builder(uids, CtTemplate(study, series::CtAxial, "1"));
        std::vector<FixtureImage> images = Stack(builder, 20, origin, AxialOrientation, 2.5);
        UseCtPixels(images);
        // The localiser is added after UseCtPixels and so does not get the CT body. It shares the
        // series with the 20 axial slices but has a coronal orientation and its own image type,
        // which gives a reader two ways to tell it apart.
        FixtureImage localiser = builder.Image(21);
        localiser.imageType = "ORIGINAL\\PRIMARY\\LOCALIZER";
        localiser.orientation = CoronalOrientation;
        localiser.position = {-16.0, 0.0, 0.0};
        images.push_back(localiser);
        WriteSeries(images, folder + "/axial", 101);
    }
    {
        SeriesBuilder builder(uids, CtTemplate(study, series::CtTwoOrientations, "2"));
        std::vector<FixtureImage> images = Stack(builder, 6, origin, AxialOrientation, 2.5);
        // The second stack comes from the same builder, so both orientations belong to one series
        // and a reader has to split them by ImageOrientationPatient.
        std::vector<FixtureImage> sagittal = Stack(builder, 6, {-10.0, -16.0, 16.0}, SagittalOrientation, 2.5);
        images.insert(images.end(), sagittal.begin(), sagittal.end());
        // Called after the two stacks are joined, so the slice numbers run from 0 to 11 and a
        // sagittal slice does not repeat the number of an axial one.
        UseCtPixels(images);
        WriteSeries(images, folder + "/groups", 102);
    }
    {
        SeriesBuilder builder(uids, CtTemplate(study, series::CtDuplicate, "3"));
        std::vector<FixtureImage> images = Stack(builder, 5, origin, AxialOrientation, 2.5);
        UseCtPixels(images);
        // The copy is taken after the pixels are set, so it equals the third slice in UIDs,
        // position and pixels. The folder then holds six files for five different slices.
        images.push_back(images[2]);
        WriteSeries(images, folder + "/duplicate", 103);
    }
    {
        SeriesBuilder builder(uids, CtTemplate(study, series::CtAcquisitions, "4"));
        std::vector<FixtureImage> images;
        for (uint32_t i = 0; i < 2; ++i) {
            FixtureImage image = builder.Image(i + 1);
            image.orientation = AxialOrientation;
            // Both images get the same position and orientation, so geometry cannot order them;
            // the acquisition number is what differs for sorting, 2 for the first image and 1 for
            // the second.
            image.position = origin;
            image.acquisitionNumber = i == 0 ? "2" : "1";
            images.push_back(image);
        }
        // Written in this order: the second file (acquisition 1) must sort first.
        Check(WriteDicomFile(*MakeImageDataset(images[0]), folder + "/acquisition/IMG0001.dcm") &&
                  WriteDicomFile(*MakeImageDataset(images[1]), folder + "/acquisition/IMG0002.dcm"),
              "cannot write the acquisition case");
    }
    {
        SeriesBuilder builder(uids, CtTemplate(study, series::CtSliceRemoved, "5"));
        std::vector<FixtureImage> images = Stack(builder, 10, origin, AxialOrientation, 2.5);
        UseCtPixels(images);
        // Erased after UseCtPixels, so the remaining slices keep their numbers 0 to 3 and 5 to 9.
        // With a step of 2.5 mm, the neighbours of the removed slice are 5 mm apart while the
        // others stay 2.5 mm apart.
        images.erase(images.begin() + 4);
        WriteSeries(images, folder + "/gap", 105);
    }
    {
        FixtureImage base = CtTemplate(study, series::CtSingle, "6");
        // The two spacings differ, so a reader that swaps them gets a wrong shape. DICOM puts the
        // distance between rows first: 0.6 mm down the image and 0.7 mm across it.
        base.pixelSpacing = "0.6\\0.7";
        base.sliceThickness = "3";
        SeriesBuilder builder(uids, base);
        std::vector<FixtureImage> images = Stack(builder, 1, origin, AxialOrientation, 3.0);
        UseCtPixels(images);
        WriteSeries(images, folder + "/single", 106);
    }
    {
        FixtureImage base = CtTemplate(study, series::CtOnePosition, "7");
        base.sliceThickness = "3";
        SeriesBuilder builder(uids, base);
        // A step of 0 puts the four images at one position, so no slice distance can be worked out
        // from the positions, although a thickness of 3 mm is given.
        std::vector<FixtureImage> images = Stack(builder, 4, origin, AxialOrientation, 0.0);
        UseCtPixels(images);
        WriteSeries(images, folder + "/oneposition", 107);
    }
    {
        FixtureImage base = CtTemplate(study, series::Colour, "8");
        base.sopClassUid = SecondaryCaptureStorage;
        base.modality = "OT";
        base.photometric = "RGB";
        base.samplesPerPixel = 3;
        // Eight bits hold at most 255, while CtValue reaches 1263. This case therefore does not
        // call UseCtPixels and leaves the pixel function as it is; the default one of FixtureImage
        // stays within 0 to 255.
        base.bitsAllocated = 8;
        base.signedPixels = false;
        // The template sets a CT rescale. An empty string means the tag is absent, so clearing
        // both keeps HU conversion out of the colour images.
        base.rescaleIntercept.clear();
        base.rescaleSlope.clear();
        SeriesBuilder builder(uids, base);
        WriteSeries(Stack(builder, 3, origin, AxialOrientation, 2.5), folder + "/colour", 108);
    }
}

// Gives MR slices a pattern in which x, y and the slice index have different weights, so a flip, a
// transpose or a wrong slice shows in the values. Pixel (1, 1) of slice 1 is 17 + 29 + 101 + 3 =
// 150. As in UseCtPixels, the index is the place in the vector at the time of the call.
void UseMrPixels(std::vector<FixtureImage>& images) {
    for (size_t k = 0; k < images.size(); ++k) {
        images[k].pixel = [k](uint32_t x, uint32_t y, uint32_t) {
            return static_cast<int32_t>(x * 17 + y * 29 + k * 101 + 3);
        };
    }
}

void WriteMrSet(const std::string& folder) {
    UidSource uids(2);
    const std::string study = uids.Next();
    const std::array<double, 3> origin = {-24.0, -16.0, 16.0};
    {
        FixtureImage base = MrTemplate(study, series::MrSagittal, "1");
        // Rows are 0.5 mm apart and columns 0.8 mm, so on this sagittal stack a mix-up of the two
        // spacings changes the size of the volume.
        base.pixelSpacing = "0.5\\0.8";
        base.sliceThickness = "3";
        SeriesBuilder builder(uids, base);
        std::vector<FixtureImage> images = Stack(builder, 16, origin, SagittalOrientation, 3.0);
        UseMrPixels(images);
        WriteSeries(images, folder + "/sagittal", 201);
    }
    {
        FixtureImage base = MrTemplate(study, series::MrFractional, "2");
        // This rescale gives results that are not whole numbers: stored 3 becomes 3 * 0.25 + 0.5 =
        // 1.25. Rounding to integers on import would lose the fraction.
        base.rescaleSlope = "0.25";
        base.rescaleIntercept = "0.5";
        SeriesBuilder builder(uids, base);
        std::vector<FixtureImage> images = Stack(builder, 8, {-32.0, -32.0, 0.0}, AxialOrientation, 2.0);
        UseMrPixels(images);
        WriteSeries(images, folder + "/fractional", 202);
    }
    {
        FixtureImage base = MrTemplate(study, series::MrNoThickness, "3");
        // Without a thickness tag the slice distance has to come from the positions, here 1.5 mm
        // apart.
        base.sliceThickness.clear();
        SeriesBuilder builder(uids, base);
        std::vector<FixtureImage> images = Stack(builder, 8, {-32.0, -32.0, 0.0}, AxialOrientation, 1.5);
        UseMrPixels(images);
        WriteSeries(images, folder + "/nothickness", 203);
    }
    {
        // These images come straight from the builder and not from Stack, so this case sets no
        // position or orientation. Spacing and thickness are cleared as well, which leaves the
        // instance number to order the slices by.
        FixtureImage base = MrTemplate(study, series::MrNoGeometry, "4");
        base.sliceThickness.clear();
        base.pixelSpacing.clear();
        SeriesBuilder builder(uids, base);
        std::vector<FixtureImage> images;
        for (uint32_t i = 0; i < 3; ++i)
            images.push_back(builder.Image(i + 1));
        UseMrPixels(images);
        WriteSeries(images, folder + "/nogeometry", 204);
    }
    {
        SeriesBuilder builder(uids, MrTemplate(study, series::MrOtherSize, "5"));
        std::vector<FixtureImage> images = Stack(builder, 9, {-32.0, -32.0, 0.0}, AxialOrientation, 2.0);
        UseMrPixels(images);
        // Only the last of the nine images is resized, after the stack is complete. It keeps its
        // series and its place in the stack, so a reader meets a slice in the series that cannot
        // join the volume of the others.
        images.back().columns = 32;
        images.back().rows = 32;
        WriteSeries(images, folder + "/othersize", 205);
    }
}

FixtureImage DoseTemplate(const std::string& studyUid, const std::string& description, const std::string& number) {
    FixtureImage image;
    image.sopClassUid = RtDoseStorage;
    image.modality = "RTDOSE";
    image.studyInstanceUid = studyUid;
    image.patientId = "RT0001";
    image.patientName = "FIXTURE^RT";
    image.studyDescription = "RT fixtures";
    image.seriesDescription = description;
    image.seriesNumber = number;
    image.imageType = "DERIVED\\SECONDARY";
    image.pixelSpacing = "2\\2";
    image.sliceThickness.clear();
    image.orientation = AxialOrientation;
    // With 64 pixels of 2 mm the grid is 128 mm wide, so -64 centres it in x and y. The frames of
    // one object share this position; their places along z come from the offsets that DoseModule
    // is given.
    image.position = {-64.0, -64.0, -20.0};
    image.pixel = [](uint32_t, uint32_t, uint32_t) { return 10000; };
    return image;
}

void WriteRtDoseSet(const std::string& folder) {
    UidSource uids(3);
    const std::string study = uids.Next();
    // Writes one dose object per call. The scaling is a const char* so that nullptr (absent) and
    // "" (empty) stay different cases; a std::string could not hold that difference.
    auto writeDose = [&](const char* description, const std::string& number, uint32_t frames, double step,
                         const char* scaling, const std::string& subfolder) {
        FixtureImage base = DoseTemplate(study, description, number);
        base.frames = frames;
        // Makes the one-frame case carry NumberOfFrames too, which would otherwise be left out for
        // a single frame.
        base.writeNumberOfFrames = true;
        base.customise = DoseModule(frames, step, scaling);
        SeriesBuilder builder(uids, base);
        // The seed can be the same for these calls because a single image leaves nothing to
        // shuffle.
        WriteSeries({builder.Image(1)}, folder + "/" + subfolder, 300);
    };
    writeDose(series::RtDose, "1", 10, 2.5, "0.0001", "dose");
    writeDose(series::RtDoseScalingAbsent, "2", 4, 2.5, nullptr, "scaling-absent");
    writeDose(series::RtDoseScalingEmpty, "3", 4, 2.5, "", "scaling-empty");
    writeDose(series::RtDoseScalingText, "4", 4, 2.5, "abc", "scaling-text");
    writeDose(series::RtDoseScalingZero, "5", 4, 2.5, "0", "scaling-zero");
    writeDose(series::RtDoseOneFrame, "7", 1, 2.5, "0.0001", "oneframe");
    {
        FixtureImage base = DoseTemplate(study, series::RtDoseDescending, "6");
        base.frames = 4;
        // The negative step makes the frames run downwards from the image position. Stored values
        // are frame + 1 and the scaling is 1, so the doses read 1, 2, 3, 4 in file order and 4, 3,
        // 2, 1 by rising z. A reader that reorders the offsets but not the frames is found out by
        // this.
        base.customise = DoseModule(4, -2.5, "1");
        base.pixel = [](uint32_t, uint32_t, uint32_t frame) { return static_cast<int32_t>(frame + 1); };
        SeriesBuilder builder(uids, base);
        WriteSeries({builder.Image(1)}, folder + "/descending", 306);
    }
    {
        FixtureImage base = DoseTemplate(study, series::RtDoseTwoObjects, "8");
        base.frames = 3;
        base.customise = DoseModule(3, 2.5, "1");
        SeriesBuilder builder(uids, base);
        // The two objects share a series but have different doses, 100 and 200 with a scaling of
        // 1. They start at z = -20 and z = 20, and three frames of 2.5 mm span only 5 mm, so the
        // grids do not overlap.
        FixtureImage first = builder.Image(1);
        first.pixel = [](uint32_t, uint32_t, uint32_t) { return 100; };
        FixtureImage second = builder.Image(2);
        second.pixel = [](uint32_t, uint32_t, uint32_t) { return 200; };
        second.position = {-64.0, -64.0, 20.0};
        Check(WriteDicomFile(*MakeImageDataset(first), folder + "/twoobjects/IMG0001.dcm") &&
                  WriteDicomFile(*MakeImageDataset(second), folder + "/twoobjects/IMG0002.dcm"),
              "cannot write the two dose objects");
    }
    {
        FixtureImage base = DoseTemplate(study, series::RtStructures, "9");
        base.sopClassUid = RtStructureSetStorage;
        base.modality = "RTSTRUCT";
        base.pixelData = false;
        // A structure set has no pixels, but the data set is first built as an image. This
        // function runs last, so it can delete the image attributes that were put in and then add
        // the structure part.
        base.customise = [](DcmDataset& dataset) {
            for (const DcmTagKey& tag :
                 {DCM_SamplesPerPixel, DCM_PhotometricInterpretation, DCM_Rows, DCM_Columns, DCM_PixelSpacing,
                  DCM_BitsAllocated, DCM_BitsStored, DCM_HighBit, DCM_PixelRepresentation, DCM_ImagePositionPatient,
                  DCM_ImageOrientationPatient, DCM_ImageType})
                dataset.findAndDeleteElement(tag);
            dataset.putAndInsertString(DCM_StructureSetLabel, "Fixture");
            DcmItem* roi = nullptr;
            // Item 0 is created together with its sequence when it is missing. The data set owns
            // it; roi only points to it.
            if (dataset.findOrCreateSequenceItem(DCM_StructureSetROISequence, roi, 0).good()) {
                roi->putAndInsertString(DCM_ROINumber, "1");
                roi->putAndInsertString(DCM_ROIName, "Body");
            }
        };
        SeriesBuilder builder(uids, base);
        WriteSeries({builder.Image(1)}, folder + "/structures", 309);
    }
}

// Formats with at most six significant digits and no trailing zeros: 0.6 gives "0.6" and 1000
// gives "1000". From 1000000 on, %g switches to the form "1e+06", which an IS element does not
// allow, so b values have to stay below that.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Writes the gradient as three separate DS elements in the GE private group. The creator in
// (0019,0010) reserves the elements (0019,10xx), and a reader needs it to know whose elements they
// are. The VR is named in each tag, so it does not depend on a dictionary entry for private
// elements.
void PutGEDiffusion(DcmDataset& dataset, const DiffusionValues& v, bool withBValue) {
    dataset.putAndInsertString(DcmTag(0x0019, 0x0010, EVR_LO), "GEMS_ACQU_01");
    dataset.putAndInsertString(DcmTag(0x0019, 0x10BB, EVR_DS), Number(v.x).c_str());
    dataset.putAndInsertString(DcmTag(0x0019, 0x10BC, EVR_DS), Number(v.y).c_str());
    dataset.putAndInsertString(DcmTag(0x0019, 0x10BD, EVR_DS), Number(v.z).c_str());
    if (withBValue) {
        dataset.putAndInsertString(DcmTag(0x0043, 0x0010, EVR_LO), "GEMS_PARM_01");
        // The b value is the first of four values in one element, so b = 1000 is written as
        // "1000\8\0\0". A reader has to take the first value and not the whole string.
        dataset.putAndInsertString(DcmTag(0x0043, 0x1039, EVR_IS), (Number(v.b) + "\\8\\0\\0").c_str());
    }
}

// Uses the same private block (0019,10xx) as PutGEDiffusion, with another creator. Putting both
// into one data set would replace the first creator and leave elements of two makers under one
// name. The gradient is a single FD element with three values here, unlike the three elements of
// GE.
void PutSiemensDiffusion(DcmDataset& dataset, const DiffusionValues& v) {
    const Float64 gradient[3] = {v.x, v.y, v.z};
    dataset.putAndInsertString(DcmTag(0x0019, 0x0010, EVR_LO), "SIEMENS MR HEADER");
    dataset.putAndInsertString(DcmTag(0x0019, 0x100C, EVR_IS), Number(v.b).c_str());
    dataset.putAndInsertFloat64Array(DcmTag(0x0019, 0x100E, EVR_FD), gradient, 3);
}

void PutPhilipsDiffusion(DcmDataset& dataset, const DiffusionValues& v, bool numericDirection) {
    dataset.putAndInsertString(DcmTag(0x2001, 0x0010, EVR_LO), "Philips Imaging DD 001");
    dataset.putAndInsertFloat32(DcmTag(0x2001, 0x1003, EVR_FL), static_cast<Float32>(v.b));
    // The direction element holds either the three components, such as "0.6\0.8\0", or the letter
    // "I". The vector itself is written in both cases, in the 2005 group, so with the letter form
    // a reader has to take it from there.
    const std::string direction =
        numericDirection ? Number(v.x) + "\\" + Number(v.y) + "\\" + Number(v.z) : std::string("I");
    dataset.putAndInsertString(DcmTag(0x2001, 0x1004, EVR_CS), direction.c_str());
    dataset.putAndInsertString(DcmTag(0x2005, 0x0010, EVR_LO), "Philips MR Imaging DD 001");
    dataset.putAndInsertFloat32(DcmTag(0x2005, 0x10B0, EVR_FL), static_cast<Float32>(v.x));
    dataset.putAndInsertFloat32(DcmTag(0x2005, 0x10B1, EVR_FL), static_cast<Float32>(v.y));
    dataset.putAndInsertFloat32(DcmTag(0x2005, 0x10B2, EVR_FL), static_cast<Float32>(v.z));
}

// One way of writing diffusion values. The name also becomes a folder and part of the series
// description, so it has to be unique and valid in a path; the manufacturer goes into the data
// set, and put adds the tags.
struct DiffusionVariant {
    const char* name;
    const char* manufacturer;
    std::function<void(DcmDataset&, const DiffusionValues&)> put;
};

// The order of the rows sets the series numbers and the shuffle seeds in WriteDwiSet, so a new row
// belongs at the end if existing files are to stay the same. Some rows share their tags and differ
// only in the manufacturer text: "SIEMENS" and "SEIMENS", or "GE MEDICAL SYSTEMS" and "MERGE
// HEALTHCARE", where GE is merely part of a word.
const std::vector<DiffusionVariant>& DiffusionVariantTable() {
    static const std::vector<DiffusionVariant> variants = {
        {"standard", "OCULENT FIXTURES", PutStandardDiffusion},
        {"ge", "GE MEDICAL SYSTEMS", [](DcmDataset& d, const DiffusionValues& v) { PutGEDiffusion(d, v, true); }},
        {"siemens", "SIEMENS", PutSiemensDiffusion},
        {"seimens", "SEIMENS", PutSiemensDiffusion},
        {"philips-numeric", "Philips Medical Systems",
         [](DcmDataset& d, const DiffusionValues& v) { PutPhilipsDiffusion(d, v, true); }},
        {"philips-letter", "PHILIPS",
         [](DcmDataset& d, const DiffusionValues& v) { PutPhilipsDiffusion(d, v, false); }},
        {"standard-ge", "GE HEALTHCARE",
         [](DcmDataset& d, const DiffusionValues& v) {
             PutStandardDiffusion(d, v);
             // The GE block deliberately disagrees with the standard tags written just before: 500
             // along x against the values of the image. The result shows which of the two a reader
             // prefers.
             PutGEDiffusion(d, DiffusionValues{500.0, 1.0, 0.0, 0.0}, true);
         }},
        {"ge-no-bvalue", "GE MEDICAL SYSTEMS",
         [](DcmDataset& d, const DiffusionValues& v) { PutGEDiffusion(d, v, false); }},
        {"ge-in-word", "MERGE HEALTHCARE", [](DcmDataset& d, const DiffusionValues& v) { PutGEDiffusion(d, v, true); }},
    };
    return variants;
}

// Two images per variant: b = 0 without gradient and b = 1000 along (0.6, 0.8, 0).
void WriteDwiSet(const std::string& folder) {
    UidSource uids(4);
    const std::string study = uids.Next();
    uint32_t number = 1;
    for (const DiffusionVariant& variant : DiffusionVariantTable()) {
        // number is raised here, so the seeds below use the next value: the first variant has
        // series number 1 and seed 402.
        FixtureImage base = MrTemplate(study, std::string("DWI ") + variant.name, std::to_string(number++));
        base.patientId = "DWI0001";
        base.patientName = "FIXTURE^DWI";
        base.manufacturer = variant.manufacturer;
        SeriesBuilder builder(uids, base);
        // A step of 0 puts both images at the same position, as in a real diffusion series where
        // one slice is measured with several weightings.
        std::vector<FixtureImage> images = Stack(builder, 2, {-32.0, -32.0, 0.0}, AxialOrientation, 0.0);
        const DiffusionValues weighted;
        const DiffusionValues unweighted{0.0, 0.0, 0.0, 0.0};
        // Copied so that the two functions below hold their own writer and do not refer to the
        // loop variable.
        auto put = variant.put;
        images[0].customise = [put, unweighted](DcmDataset& d) { put(d, unweighted); };
        images[1].customise = [put, weighted](DcmDataset& d) { put(d, weighted); };
        const std::string variantFolder = folder + "/" + variant.name;
        WriteSeries(images, variantFolder + "/explicit", 400 + number);
        // The same images and seed as the explicit copy, so UIDs and file order match and only the
        // transfer syntax differs. Implicit VR files do not store the VR, so a reader has to know
        // the types of the private elements by itself.
        WriteSeries(images, variantFolder + "/implicit", 400 + number, EXS_LittleEndianImplicit);
    }
}

// Writes small cases for grouping files into patients, studies and series. The images are built by
// hand and not by SeriesBuilder, because here the keys themselves are what varies.
void WriteTreeSet(const std::string& folder) {
    UidSource uids(5);
    auto image = [&](const std::string& id, const std::string& name, const std::string& study,
                     const std::string& seriesUid, const std::string& modality) {
        FixtureImage fixture;
        fixture.patientId = id;
        fixture.patientName = name;
        fixture.studyInstanceUid = study;
        fixture.seriesInstanceUid = seriesUid;
        // Drawn on each call of the helper, so two images differ in their instance UID unless one
        // FixtureImage is written twice.
        fixture.sopInstanceUid = uids.Next();
        fixture.modality = modality;
        fixture.orientation = AxialOrientation;
        fixture.position = {0.0, 0.0, 0.0};
        return fixture;
    };
    auto write = [&](const FixtureImage& fixture, const std::string& path) {
        Check(WriteDicomFile(*MakeImageDataset(fixture), folder + "/" + path), "cannot write " + path);
    };
    // Patients told apart by exact PatientID and PatientName.
    write(image("P1", "DOE^JOHN", uids.Next(), uids.Next(), "CT"), "patients/IMG0001.dcm");
    // The same PatientID as the image before but another name, so the ID alone must not join them.
    // The next two files have equal names and IDs that differ only in case, "abc" and "ABC".
    write(image("P1", "DOE^JANE", uids.Next(), uids.Next(), "CT"), "patients/IMG0002.dcm");
    write(image("abc", "CASE^TEST", uids.Next(), uids.Next(), "CT"), "patients/IMG0003.dcm");
    write(image("ABC", "CASE^TEST", uids.Next(), uids.Next(), "CT"), "patients/IMG0004.dcm");
    {
        // The patient keys and the study and series UIDs are all empty here; only the instance UID
        // is drawn from the counter.
        FixtureImage keyless = image("", "", "", "", "CT");
        keyless.patientId.clear();
        keyless.patientName.clear();
        write(keyless, "patients/IMG0005.dcm");
    }
    // RT flags: RTSTRUCT and RTDOSE in one study; "RTSTRUCTX" in another.
    {
        const std::string study = uids.Next();
        write(image("RT1", "RT^FLAGS", study, uids.Next(), "RTSTRUCT"), "rt/IMG0001.dcm");
        write(image("RT1", "RT^FLAGS", study, uids.Next(), "RTDOSE"), "rt/IMG0002.dcm");
        // "RTSTRUCTX" begins with a real modality, so a reader that compares only the start of the
        // text would wrongly flag this study as having structures.
        write(image("RT1", "RT^FLAGS", uids.Next(), uids.Next(), "RTSTRUCTX"), "rt/IMG0003.dcm");
    }
    {
        const std::string study = uids.Next();
        // Both images belong to one study but to separate series, one with a window and one
        // without, so a window carried over from one series to the next becomes visible.
        FixtureImage windowed = image("W1", "WINDOW^CASES", study, uids.Next(), "CT");
        windowed.windowCenter = "40";
        windowed.windowWidth = "400";
        windowed.seriesDescription = series::TreeWindow;
        write(windowed, "window/IMG0001.dcm");
        FixtureImage plain = image("W1", "WINDOW^CASES", study, uids.Next(), "CT");
        plain.seriesDescription = series::TreeNoWindow;
        write(plain, "window/IMG0002.dcm");
    }
    {
        // One description written under two names gives two files with the same UIDs and content,
        // which a reader should count as one image.
        const FixtureImage once = image("D1", "DUPLICATE^FILE", uids.Next(), uids.Next(), "CT");
        write(once, "duplicate/IMG0001.dcm");
        write(once, "duplicate/IMG0002.dcm");
    }
}

// Every identifying element the archive removes, at the top level and inside sequences, a
// private group of a maker and the diffusion block the archive keeps.
void PutIdentifyingElements(DcmItem& item, bool nested) {
    const std::pair<DcmTagKey, const char*> texts[] = {
        {{0x0010, 0x1005}, "BIRTH^NAME"},
        {{0x0010, 0x0030}, "19700101"},
        {{0x0010, 0x0032}, "101010"},
        {{0x0010, 0x1020}, "1.8"},
        {{0x0010, 0x1030}, "80"},
        {{0x0010, 0x2180}, "SURGEON"},
        {{0x0010, 0x1000}, "OTHER-ID"},
        {{0x0010, 0x1001}, "OTHER^NAME"},
        {{0x0010, 0x21B0}, "HISTORY"},
        {{0x0008, 0x1080}, "DIAGNOSIS"},
        {{0x0038, 0x0020}, "20240101"},
        {{0x0038, 0x0021}, "090000"},
        {{0x0010, 0x1090}, "LOCATOR"},
        {{0x0010, 0x4000}, "COMMENTS"},
        {{0x0008, 0x0081}, "1 MAIN STREET"},
        {{0x0008, 0x1040}, "RADIOLOGY"},
        {{0x0008, 0x0090}, "REFERRING^DOC"},
        {{0x0008, 0x0092}, "2 MAIN STREET"},
        {{0x0008, 0x0094}, "555-0100"},
        {{0x0008, 0x1050}, "PERFORMING^DOC"},
        {{0x0008, 0x1060}, "READING^DOC"},
        {{0x0008, 0x1048}, "RECORD^DOC"},
        {{0x0008, 0x1010}, "STATION7"},
        {{0x0008, 0x1070}, "OPERATOR^ONE"},
        {{0x0008, 0x2111}, "DERIVED"},
        {{0x0018, 0x1000}, "SN-12345"},
        {{0x0008, 0x0080}, "GENERAL HOSPITAL"},
        {{0x0010, 0x1040}, "3 MAIN STREET"},
        {{0x0010, 0x2154}, "555-0199"},
        {{0x0032, 0x1032}, "REQUESTING^DOC"},
        {{0x0010, 0x0040}, "F"},
        {{0x0010, 0x1010}, "054Y"},
        {{0x0008, 0x0050}, "ACC123"},
        {{0x0020, 0x0010}, "STUDY42"},
        {{0x0008, 0x0022}, "20240102"},
        {{0x0008, 0x0032}, "101600"},
        {{0x0008, 0x002A}, "20240102101600"},
    };
    // These are standard tags, so DCMTK takes the VR from its data dictionary. The private
    // elements at the end of the function name theirs instead.
    for (const auto& [tag, value] : texts)
        item.putAndInsertString(tag, value);
    // At the top level the patient name and ID come from the FixtureImage, so they are added only
    // inside sequences.
    if (nested) {
        item.putAndInsertString(DCM_PatientName, "NESTED^NAME");
        item.putAndInsertString(DCM_PatientID, "NESTED-ID");
    } else {
        // References are identifying only at the top; inside sequences they are structure.
        item.putAndInsertString(DCM_InstanceCreatorUID, "2.25.999.1");
        item.putAndInsertString(DCM_ReferencedSOPInstanceUID, "2.25.999.2");
    }
    // These two sequences are added at every depth the function is called for, so identity also
    // sits one level below each item, where a pass over the item's direct elements would miss it.
    DcmItem* other = nullptr;
    if (item.findOrCreateSequenceItem(DCM_OtherPatientIDsSequence, other, 0).good())
        other->putAndInsertString(DCM_PatientID, "OTHER-ID-2");
    DcmItem* referenced = nullptr;
    if (item.findOrCreateSequenceItem(DCM_ReferencedPatientSequence, referenced, 0).good()) {
        referenced->putAndInsertString(DCM_ReferencedSOPClassUID, "1.2.840.10008.3.1.2.1.4");
        referenced->putAndInsertString(DCM_ReferencedSOPInstanceUID, "2.25.999.3");
    }
    // A private block with its own creator, separate from the diffusion blocks of GE and Philips,
    // so removing the one and keeping the others can be told apart.
    item.putAndInsertString(DcmTag(0x0009, 0x0010, EVR_LO), "ACME PHI");
    item.putAndInsertString(DcmTag(0x0009, 0x1001, EVR_LO), "SECRET NAME");
}

void WritePhiSet(const std::string& folder) {
    UidSource uids(6);
    FixtureImage base = MrTemplate(uids.Next(), series::Phi, "1");
    base.patientId = "PHI-ID-1";
    base.patientName = "SECRET^PATIENT";
    base.studyDescription = "PHI fixtures";
    base.manufacturer = "GE MEDICAL SYSTEMS";
    const std::string referencedImage = uids.Next();
    // Runs after the image tags are in place and builds three levels: the data set, an item of
    // ReferencedImageSequence and an item of SourceImageSequence inside that. The UID is captured
    // by value, so the function does not depend on the local variable.
    base.customise = [referencedImage](DcmDataset& dataset) {
        PutIdentifyingElements(dataset, false);
        // A reference inside a sequence is structure and stays; identity inside it goes.
        DcmItem* reference = nullptr;
        if (dataset.findOrCreateSequenceItem(DCM_ReferencedImageSequence, reference, 0).good()) {
            reference->putAndInsertString(DCM_ReferencedSOPClassUID, MrImageStorage);
            reference->putAndInsertString(DCM_ReferencedSOPInstanceUID, referencedImage.c_str());
            PutIdentifyingElements(*reference, true);
            DcmItem* deeper = nullptr;
            if (reference->findOrCreateSequenceItem(DCM_SourceImageSequence, deeper, 0).good()) {
                deeper->putAndInsertString(DCM_ReferencedSOPInstanceUID, referencedImage.c_str());
                PutIdentifyingElements(*deeper, true);
            }
        }
        // GE and Philips can share a data set because their private groups differ: 0019 and 0043
        // against 2001 and 2005.
        PutGEDiffusion(dataset, DiffusionValues(), true);
        PutPhilipsDiffusion(dataset, DiffusionValues(), false);
    };
    SeriesBuilder builder(uids, base);
    std::vector<FixtureImage> images = Stack(builder, 3, {-32.0, -32.0, 0.0}, AxialOrientation, 2.0);
    for (size_t i = 0; i < images.size(); ++i) {
        const std::string name = "/series/IMG000" + std::to_string(i + 1) + ".dcm";
        Check(WriteJpeg2000File(images[i], folder + name), "cannot write JPEG 2000 image");
    }
    UseMrPixels(images);
    WriteSeries(images, folder + "/series", 601);
}

// JPEG 2000 is not decodable with Debian's DCMTK: one dummy fragment in syntax .4.90.
void WriteJpeg2000Set(const std::string& folder) {
    UidSource uids(7);
    FixtureImage base = MrTemplate(uids.Next(), series::Jpeg2000, "1");
    // No ordinary pixel data is made, because WriteJpeg2000File supplies the compressed element
    // itself.
    base.pixelData = false;
    SeriesBuilder builder(uids, base);
    std::vector<FixtureImage> images = Stack(builder, 3, {-32.0, -32.0, 0.0}, AxialOrientation, 2.0);
    for (size_t i = 0; i < images.size(); ++i) {
        // The zeros in the name are fixed, so the numbering fits up to nine images. The files
        // follow the slice order, as nothing is shuffled here.
        const std::string name = "/series/IMG000" + std::to_string(i + 1) + ".dcm";
        Check(WriteJpeg2000File(images[i], folder + name), "cannot write JPEG 2000 image");
    }
}

// The same CT series in every transfer syntax the import reads; the compressed and re-encoded
// copies are made by DCMTK's own tools.
void WriteTransferSyntaxSet(const std::string& folder) {
    UidSource uids(8);
    FixtureImage base = CtTemplate(uids.Next(), series::TransferSyntaxCt, "1");
    // CtValue stays between 24 and 1263, so unsigned storage holds the same numbers as the signed
    // form of the template.
    base.signedPixels = false;
    SeriesBuilder builder(uids, base);
    std::vector<FixtureImage> images = Stack(builder, 8, {-16.0, -16.0, -20.0}, AxialOrientation, 2.5);
    UseCtPixels(images);
    const std::vector<std::string> originals = WriteSeriesFiles(images, folder + "/original", 801);
    Check(!originals.empty(), "cannot write the original series");
    // The keys are the names of the subfolders and have to match TransferSyntaxFolders, which
    // lists them together with "original". Each value is the start of a command line: the program
    // and its options.
    const std::map<std::string, std::vector<std::string>> tools = {
        {"big-endian", {"dcmconv", "+tb"}},     {"implicit", {"dcmconv", "+ti"}}, {"deflated", {"dcmconv", "+td"}},
        {"jpeg-lossless", {"dcmcjpeg", "+e1"}}, {"jpeg-ls", {"dcmcjpls"}},        {"rle", {"dcmcrle"}},
    };
    for (const auto& [subfolder, tool] : tools) {
        // This form throws std::filesystem::filesystem_error on failure, which WriteFixtureSet
        // catches as a std::exception.
        fs::create_directories(folder + "/" + subfolder);
        for (const std::string& original : originals) {
            std::vector<std::string> arguments = tool;
            arguments.push_back(original);
            // The copy keeps the file name of its original, so the same slice can be found by name
            // in each folder and the shuffled order is the same too.
            arguments.push_back(folder + "/" + subfolder + "/" + fs::path(original).filename().string());
            Check(RunProgram(arguments) == 0, arguments.front() + " failed for " + original);
        }
    }
}

// Benchmark volume: 512 x 512 x 300 CT, uncompressed and JPEG lossless.
void WriteBenchVolumeSet(const std::string& folder) {
    UidSource uids(9);
    FixtureImage base = CtTemplate(uids.Next(), "Benchmark CT", "1");
    base.columns = 512;
    base.rows = 512;
    base.pixelSpacing = "0.7\\0.7";
    base.sliceThickness = "1";
    base.signedPixels = false;
    SeriesBuilder builder(uids, base);
    std::vector<FixtureImage> images = Stack(builder, 300, {-180.0, -180.0, -150.0}, AxialOrientation, 1.0);
    for (size_t k = 0; k < images.size(); ++k) {
        images[k].pixel = [k](uint32_t x, uint32_t y, uint32_t) {
            const int dx = static_cast<int>(x) - 256;
            const int dy = static_cast<int>(y) - 256;
            // A disc of radius 200 around the centre of the 512 x 512 image; outside it the stored
            // value is 24, the same air as in CtValue.
            if (dx * dx + dy * dy > 200 * 200)
                return 24;
            // Blocks of 8 x 8 pixels share a value, in steps of 8 from 1024 to 1528, so 0 to 504
            // HU. Pixel (256, 256) of slice 5 gives (32 + 32 + 5) % 64 = 5, stored as 1064, so 40
            // HU. The sum is a size_t because of k; the cast is needed so that both returns of the
            // lambda have one type.
            return static_cast<int32_t>(1024 + ((x / 8 + y / 8 + k) % 64) * 8);
        };
    }
    const std::vector<std::string> originals = WriteSeriesFiles(images, folder + "/original", 901);
    Check(!originals.empty(), "cannot write the benchmark volume");
    fs::create_directories(folder + "/jpeg-lossless");
    for (const std::string& original : originals) {
        Check(RunProgram({"dcmcjpeg", "+e1", original,
                          folder + "/jpeg-lossless/" + fs::path(original).filename().string()}) == 0,
              "dcmcjpeg failed for " + original);
    }
}

// About 2,000 small files under DICOM file-ID names (DICOM/PATnnnnn/STUnnnnn/SERnnnnn/IMGnnnnn).
void WriteBenchFilingSet(const std::string& folder) {
    UidSource uids(10);
    char path[512];
    for (uint32_t patient = 1; patient <= 4; ++patient) {
        for (uint32_t study = 1; study <= 2; ++study) {
            // The study UID is drawn once per study, and the five series below reuse this base, so
            // they stay in one study.
            FixtureImage base = CtTemplate(uids.Next(), "Filing benchmark", "1");
            base.patientId = "BENCH" + std::to_string(patient);
            base.patientName = "BENCH^PATIENT" + std::to_string(patient);
            base.columns = 128;
            base.rows = 128;
            for (uint32_t seriesNumber = 1; seriesNumber <= 5; ++seriesNumber) {
                base.seriesNumber = std::to_string(seriesNumber);
                SeriesBuilder builder(uids, base);
                const std::vector<FixtureImage> images = Stack(builder, 50, {-32.0, -32.0, 0.0}, AxialOrientation, 2.5);
                for (uint32_t i = 0; i < images.size(); ++i) {
                    // Three letters and five digits make eight characters, the limit for one
                    // component of a DICOM file ID, and the names have no extension for the same
                    // reason. The part after the folder takes 42 characters, which leaves 469 for
                    // the folder in the buffer.
                    std::snprintf(path, sizeof(path), "%s/DICOM/PAT%05u/STU%05u/SER%05u/IMG%05u", folder.c_str(),
                                  patient, study, seriesNumber, i + 1);
                    Check(WriteDicomFile(*MakeImageDataset(images[i]), path), std::string("cannot write ") + path);
                }
            }
        }
    }
}

// One row of the table: what FixtureSets reports about a set, and the function that writes it into
// a given folder.
struct SetEntry {
    FixtureSetInfo info;
    std::function<void(const std::string&)> write;
};

// The single list behind both FixtureSets and WriteFixtureSet, so a set added here is listed and
// can be written without further changes. Names have to be unique, because the search stops at the
// first match. The rows keep their order when they are listed.
const std::vector<SetEntry>& SetTable() {
    static const std::vector<SetEntry> sets = {
        {{"ct", "CT stacks: localiser, two orientations, duplicate, acquisitions, gap, single, one position, "
                "colour"},
         WriteCtSet},
        {{"mr", "MR stacks: sagittal 0.5\\0.8, fractional rescale, no thickness, no geometry, other size"}, WriteMrSet},
        {{"rtdose", "RT dose grids (scaling cases, descending offsets, one frame, two objects) and a structure "
                    "set"},
         WriteRtDoseSet},
        {{"dwi", "diffusion tags of every maker, explicit and implicit VR"}, WriteDwiSet},
        {{"tree", "patient-tree cases: patient keys, RT flags, windows, a duplicate file"}, WriteTreeSet},
        {{"phi", "identifying elements at every depth, a private group and a diffusion block"}, WritePhiSet},
        {{"jpeg2000", "JPEG 2000 series with a dummy fragment"}, WriteJpeg2000Set},
        {{"transfer-syntaxes", "one CT series in every transfer syntax (DCMTK tools)"}, WriteTransferSyntaxSet},
        {{"foreign", "other writers' files: long and UN values, lying frame counts and sizes, unreadable values, "
                     "cut files"},
         WriteForeignSet},
        {{"rt-study", "RT studies: CT, dose grids, JPEG 2000 and structure sets; 0.8\\0.5 spacing, prone and "
                      "equal-size variants"},
         WriteRtStudySet},
        {{"photometric", "image-view cases: MONOCHROME1, PALETTE COLOR with its tables, 63 columns, 512x256, "
                         "256x512, a 12-image series"},
         WritePhotometricSet},
        {{"sample-scans", "the program's sample patients: SAMPLE^RT (CT phantom 128x128x48, dose, structures Body "
                          "and Target), SAMPLE^MR (sagittal MR) and SAMPLE^DTI (diffusion phantom, B0 + 6 directions)"},
         WriteSampleScanSet},
        {{"registration", "registration phantom CT 64x64x40 of 2 mm, and the phantom moved by the registration map"},
         WriteRegistrationSet},
        {{"dti", "diffusion phantom 32x32x12 of 2 mm: B0 + 6 directions (and a 7th in its own folder), 30 "
                 "directions, and the refused or trimmed variants"},
         WriteDtiSet},
        {{"bench-volume", "benchmark: 512x512x300 CT, uncompressed and JPEG lossless"}, WriteBenchVolumeSet},
        {{"bench-rt-study", "benchmark: 512x512x150 CT with a structure set of three regions"},
         WriteRtBenchStudySet},
        {{"bench-filing", "benchmark: 2,000 files of 128x128 under DICOM file-ID names"}, WriteBenchFilingSet},
        {{"bench-dti", "benchmark: diffusion phantom 128x128x40, one B0 and 30 directions"}, WriteDtiBenchSet},
    };
    return sets;
}

} // namespace

const std::vector<FixtureSetInfo>& FixtureSets() {
    // Copies the descriptions out of the table on the first call, so callers see no writer
    // functions. The list is static, so the returned reference stays valid.
    static const std::vector<FixtureSetInfo> infos = [] {
        std::vector<FixtureSetInfo> list;
        for (const SetEntry& entry : SetTable())
            list.push_back(entry.info);
        return list;
    }();
    return infos;
}

// Writes one set by its exact name. Returns false for an unknown name or a failed step and puts
// the reason into error, which may be null; on success error is left untouched.
bool WriteFixtureSet(const std::string& set, const std::string& folder, std::string* error) {
    for (const SetEntry& entry : SetTable()) {
        if (entry.info.name != set)
            continue;
        try {
            // A failure to create the folder is not reported here; the first write into it then
            // fails and gives the reason.
            std::error_code ignored;
            fs::create_directories(folder, ignored);
            entry.write(folder);
            return true;
        } catch (const SetFailure& failure) {
            if (error)
                *error = failure.reason;
            return false;
        } catch (const std::exception& exception) {
            if (error)
                *error = exception.what();
            return false;
        }
    }
    if (error)
        *error = "unknown fixture set \"" + set + "\"";
    return false;
}

// Subfolders of the "transfer-syntaxes" set. Their names repeat the keys of the tool table in
// WriteTransferSyntaxSet plus "original", so the two lists have to be changed together.
const std::vector<std::string>& TransferSyntaxFolders() {
    static const std::vector<std::string> folders = {"original",      "big-endian", "implicit", "deflated",
                                                     "jpeg-lossless", "jpeg-ls",    "rle"};
    return folders;
}

// Variant names in table order, taken from the table that WriteDwiSet uses. Each is a subfolder of
// the "dwi" set with an "explicit" and an "implicit" folder inside.
const std::vector<std::string>& DiffusionVariants() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const DiffusionVariant& variant : DiffusionVariantTable())
            list.push_back(variant.name);
        return list;
    }();
    return names;
}

} // namespace dicom_fixtures
