/*
 * Builds CT and RT dose series in memory, writes them to disk and gives chosen attributes unusual
 * bytes. WriteForeignSet hands one UidSource and one study UID to a writer per case; each makes
 * its images from ForeignImage and stores them through Write. The changes happen at two stages: a
 * customise hook edits the dataset, while Modify, PadWithNul and WriteCutFile alter finished files
 * by path. The UID source is shared, so the order of the calls decides which UIDs a series gets.
 */
#include "tools/dicom_fixtures/ForeignFixtures.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcvrobow.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tools/dicom_fixtures/FixtureImage.h"
#include "tools/dicom_fixtures/FixtureSets.h"
#include "tools/dicom_fixtures/RunProgram.h"

namespace dicom_fixtures {

namespace {

namespace fs = std::filesystem;
namespace names = series;

// Nothing in the set catches this exception, so the first failure ends the run and leaves the
// files written so far in place.
void Check(bool ok, const std::string& what) {
    if (!ok)
        throw std::runtime_error(what);
}

// An empty path list is the failure signal. Callers use the list by slice index, so entry k must
// be the file of images[k], whatever file order the seed gives.
std::vector<std::string> Write(const std::vector<FixtureImage>& images, const std::string& folder, uint32_t seed) {
    std::vector<std::string> paths = WriteSeriesFiles(images, folder, seed);
    Check(!paths.empty(), "cannot write " + folder);
    return paths;
}

// Each edit has the form "(gggg,eeee)=value" and gets its own -i, which inserts the element or
// overwrites the present one. With -nb dcmodify leaves no backup copy next to the image, where a
// folder scan would find it.
void Modify(const std::string& path, const std::vector<std::string>& edits) {
    std::vector<std::string> arguments = {"dcmodify", "-nb"};
    for (const std::string& edit : edits) {
        arguments.push_back("-i");
        arguments.push_back(edit);
    }
    arguments.push_back(path);
    std::string output;
    Check(RunProgram(arguments, &output) == 0, "dcmodify failed for " + path + ": " + output);
}

// Seventeen significant digits let a double survive the trip through text. Exact short values stay
// short: -47.5 gives "-47.5". The longest result, with sign, point and exponent, has 24
// characters, so the buffer suffices.
std::string Text(double value) {
    char text[40];
    std::snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

// A CT image whose stored value is ForeignStoredValue (intercept -1024 gives x + 2y + 10k).
FixtureImage ForeignImage(UidSource& uids, const std::string& study, const std::string& seriesUid,
                          const char* description, uint32_t slice) {
    FixtureImage image;
    image.studyInstanceUid = study;
    image.seriesInstanceUid = seriesUid;
    image.sopInstanceUid = uids.Next();
    image.instanceNumber = std::to_string(slice + 1);
    image.patientId = "FOREIGN0001";
    image.patientName = "FIXTURE^FOREIGN";
    image.studyDescription = "Foreign writers";
    image.seriesDescription = description;
    image.signedPixels = true;
    image.rescaleSlope = "1";
    image.rescaleIntercept = "-1024";
    image.pixelSpacing = "0.6\\0.7";
    image.sliceThickness = "2.5";
    image.orientation = AxialOrientation;
    // The position rises with the slice index: slice 0 lies at z = -50 with InstanceNumber 1,
    // slice 3 at z = -42.5 with InstanceNumber 4.
    image.position = {-16.0, -16.0, -50.0 + 2.5 * slice};
    // The slice is captured by value because the function object outlives this call.
    image.pixel = [slice](uint32_t x, uint32_t y, uint32_t) { return ForeignStoredValue(x, y, slice); };
    return image;
}

// The images share one new series UID, drawn before their SOP instance UIDs, and come in ascending
// z. Callers rely on that order when they take the last path as the top slice.
std::vector<FixtureImage> ForeignStack(UidSource& uids, const std::string& study, const char* description,
                                       uint32_t count) {
    const std::string seriesUid = uids.Next();
    std::vector<FixtureImage> images;
    for (uint32_t k = 0; k < count; ++k)
        images.push_back(ForeignImage(uids, study, seriesUid, description, k));
    return images;
}

// The oblique series: rows along x, columns tilted 20 degrees towards z, 2.5 apart; every
// geometry value written with 17 significant digits (more than DS's 16 characters) or, for
// the twin series, the same texts cut to 16 characters.
void WriteLongValues(UidSource& uids, const std::string& study, const std::string& folder, bool cut) {
    const char* description = cut ? names::ForeignCutValues : names::ForeignLongValues;
    std::vector<FixtureImage> images = ForeignStack(uids, study, description, 7);
    // The files are first written with the axial geometry of ForeignStack; the loop below then
    // overwrites position and orientation in each.
    const std::vector<std::string> paths = Write(images, folder, cut ? 1102 : 1101);
    // Cutting drops the last digits of long texts only: -125.30153846153846 has 19 characters and
    // becomes "-125.30153846153", while "1" and "0" stay as they are.
    auto value = [cut](double number) {
        const std::string text = Text(number);
        return cut ? text.substr(0, 16) : text;
    };
    const ForeignOblique& oblique = ForeignObliqueGeometry();
    const std::string orientation = value(oblique.row[0]) + "\\" + value(oblique.row[1]) + "\\" +
                                    value(oblique.row[2]) + "\\" + value(oblique.column[0]) + "\\" +
                                    value(oblique.column[1]) + "\\" + value(oblique.column[2]);
    for (size_t k = 0; k < paths.size(); ++k) {
        std::array<double, 3> position{};
        double location = 0.0;
        for (int i = 0; i < 3; ++i) {
            // Each slice moves along the normal, not along z: for k = 1 that is about -0.855 mm in
            // y and 2.349 mm in z. The normal has unit length, so the projection summed into
            // location grows by the full 2.5 mm per slice.
            position[i] = oblique.origin[i] + oblique.normal[i] * oblique.spacing * static_cast<double>(k);
            location += position[i] * oblique.normal[i];
        }
        Modify(paths[k], {"(0020,0032)=" + value(position[0]) + "\\" + value(position[1]) + "\\" + value(position[2]),
                          "(0020,0037)=" + orientation, "(0020,1041)=" + value(location)});
    }
}

// Standard attributes as UN in an explicit-VR file: the value bytes as they were, VR "UN".
void StoreAsUnknown(DcmDataset& dataset, const std::vector<DcmTagKey>& tags) {
    for (const DcmTagKey& tag : tags) {
        DcmElement* element = nullptr;
        // A tag the dataset lacks is skipped without an error, so elements must be put in before
        // this function runs. OFFalse keeps the search out of nested sequences.
        if (dataset.findAndGetElement(tag, element, OFFalse).bad())
            continue;
        const Uint32 length = element->getLength();
        std::string bytes(length, '\0');
        // Fetches the encoded value in little-endian order, which matters for binary values: a
        // Rows of 64 becomes the bytes 40 00.
        Check(element->getPartialValue(bytes.data(), 0, length, nullptr, EBO_LittleEndian).good(), "UN value");
        auto* unknown = new DcmOtherByteOtherWord(DcmTag(tag, EVR_UN));
        unknown->putUint8Array(reinterpret_cast<const Uint8*>(bytes.data()), length);
        // The dataset takes ownership of the new element, and OFTrue makes it delete the old one,
        // so the element pointer must not be used after this.
        dataset.insert(unknown, OFTrue);
    }
}

void WriteUnknownValueTypes(UidSource& uids, const std::string& study, const std::string& folder) {
    std::vector<FixtureImage> images = ForeignStack(uids, study, names::ForeignUnknownTypes, 4);
    for (FixtureImage& image : images) {
        image.customise = [](DcmDataset& dataset) {
            StoreAsUnknown(dataset,
                           {DCM_ImagePositionPatient, DCM_ImageOrientationPatient, DCM_PixelSpacing, DCM_SliceThickness,
                            DCM_RescaleSlope, DCM_RescaleIntercept, DCM_Rows, DCM_Columns});
        };
    }
    Write(images, folder + "/images", 1103);

    FixtureImage dose = ForeignImage(uids, study, uids.Next(), names::ForeignUnknownDose, 0);
    // RT Dose Storage. The fields taken over from the CT image that do not suit a dose grid are
    // cleared or replaced below.
    dose.sopClassUid = "1.2.840.10008.5.1.4.1.1.481.2";
    dose.modality = "RTDOSE";
    dose.rescaleSlope.clear();
    dose.rescaleIntercept.clear();
    dose.sliceThickness.clear();
    dose.signedPixels = false;
    dose.frames = 4;
    dose.writeNumberOfFrames = true;
    dose.pixel = [](uint32_t, uint32_t, uint32_t) { return 10000; };
    dose.customise = [](DcmDataset& dataset) {
        dataset.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_GridFrameOffsetVector);
        // One offset per frame, so this list and the frame count must change together. Stored
        // 10000 times the scaling 0.0001 gives 1 Gy in every voxel.
        dataset.putAndInsertString(DCM_GridFrameOffsetVector, "0\\2.5\\5\\7.5");
        dataset.putAndInsertString(DCM_DoseUnits, "GY");
        dataset.putAndInsertString(DCM_DoseGridScaling, "0.0001");
        // Must follow the insertions above, since only elements already present are converted.
        StoreAsUnknown(dataset,
                       {DCM_GridFrameOffsetVector, DCM_DoseGridScaling, DCM_ImagePositionPatient, DCM_PixelSpacing});
    };
    Write({dose}, folder + "/dose", 1104);
}

// A dose grid of six frames (frame k holds k + 1) whose NumberOfFrames says ten.
void WriteFrameCount(UidSource& uids, const std::string& study, const std::string& folder) {
    FixtureImage dose = ForeignImage(uids, study, uids.Next(), names::ForeignFrameCount, 0);
    dose.sopClassUid = "1.2.840.10008.5.1.4.1.1.481.2";
    dose.modality = "RTDOSE";
    dose.rescaleSlope.clear();
    dose.rescaleIntercept.clear();
    dose.sliceThickness.clear();
    dose.signedPixels = false;
    dose.frames = 6;
    dose.writeNumberOfFrames = true;
    dose.pixel = [](uint32_t, uint32_t, uint32_t frame) { return static_cast<int32_t>(frame + 1); };
    dose.customise = [](DcmDataset& dataset) {
        dataset.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_GridFrameOffsetVector);
        dataset.putAndInsertString(DCM_GridFrameOffsetVector, "0\\2.5\\5\\7.5\\10\\12.5");
        dataset.putAndInsertString(DCM_DoseGridScaling, "1");
    };
    const std::vector<std::string> paths = Write({dose}, folder, 1105);
    // The file is first written with the true count of six. This edit changes NumberOfFrames
    // alone, so the pixel data and the offset vector still describe six frames.
    Modify(paths[0], {"(0028,0008)=10"});
}

// Five slices, the top one claiming 65535 x 65535 pixels; and a series of that one image.
void WriteSizes(UidSource& uids, const std::string& study, const std::string& folder) {
    const std::vector<std::string> paths =
        Write(ForeignStack(uids, study, names::ForeignSizes, 5), folder + "/series", 1106);
    // Only Rows and Columns change; the pixel data keeps its written size. 65535 is the largest
    // value a US element holds, and 65535 x 65535 pixels at two bytes each come to 8589672450
    // bytes, beyond 32 bits.
    Modify(paths.back(), {"(0028,0010)=65535", "(0028,0011)=65535"});
    const std::vector<std::string> single =
        Write(ForeignStack(uids, study, names::ForeignSizesSingle, 1), folder + "/single", 1107);
    Modify(single.front(), {"(0028,0010)=65535", "(0028,0011)=65535"});
}

// Replaces the pad byte of the file's first "2.5 " value with a NUL, as some writers pad.
void PadWithNul(const std::string& path) {
    std::string bytes;
    {
        // The inner block closes the input stream before the same path is opened for writing.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Tag (0018,0050) in little-endian order, VR, length 4 and value, so it matches explicit VR
    // little endian only. The literal is split because a hex escape would swallow the following
    // "D" or "2" as further digits, and the length 12 is given because the zero bytes would
    // otherwise end the string.
    const std::string thickness("\x18\x00\x50\x00"
                                "DS\x04\x00"
                                "2.5 ",
                                12);
    const size_t at = bytes.find(thickness);
    Check(at != std::string::npos, "no SliceThickness to pad in " + path);
    // The byte is replaced in place, so the value length stays 4 and no later element moves.
    bytes[at + thickness.size() - 1] = '\0';
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Values no parser should take at face value: a decimal comma, an empty value between two
// separators and a NUL pad.
void WriteUnreadableValues(UidSource& uids, const std::string& study, const std::string& folder) {
    const std::vector<std::string> paths = Write(ForeignStack(uids, study, names::ForeignUnreadable, 3), folder, 1108);
    for (size_t k = 0; k < paths.size(); ++k) {
        // Two separators in a row leave y empty: slice 1 gets "-16\\-47.5". The byte edit comes
        // after this call because dcmodify writes the file again.
        Modify(paths[k], {"(0028,0030)=0,5\\0,5", "(0020,0032)=-16\\\\" + Text(-50.0 + 2.5 * static_cast<double>(k))});
        PadWithNul(paths[k]);
    }
}

// Seven slices, one file cut inside its pixel data.
void WriteCutFile(UidSource& uids, const std::string& study, const std::string& folder, const char* description,
                  size_t cutSlice, uint32_t seed) {
    const std::vector<std::string> paths = Write(ForeignStack(uids, study, description, 7), folder, seed);
    const std::string& cut = paths.at(cutSlice);
    // The values need 16 bits, so a 64x64 slice has 8192 bytes of pixel data. Taking 3000 off the
    // end leaves 5192, about 40 of the 64 rows, and keeps the header whole.
    fs::resize_file(cut, fs::file_size(cut) - 3000);
}

} // namespace

int32_t ForeignStoredValue(uint32_t x, uint32_t y, uint32_t slice) {
    // Pixel (1, 2) of slice 3 gives 1024 + 1 + 4 + 30 = 1059, which is 35 after the intercept of
    // -1024.
    return static_cast<int32_t>(1024 + x + 2 * y + 10 * slice);
}

const ForeignOblique& ForeignObliqueGeometry() {
    // Built once, on the first call, so the writer and any other caller get identical doubles.
    static const ForeignOblique geometry = [] {
        ForeignOblique g;
        const double angle = 20.0 * 3.14159265358979323846 / 180.0;
        g.row = {1.0, 0.0, 0.0};
        g.column = {0.0, std::cos(angle), std::sin(angle)};
        // The cross product of row and column, which keeps the three axes orthonormal and
        // right-handed.
        g.normal = {0.0, -std::sin(angle), std::cos(angle)};
        g.origin = {-125.30153846153846, -143.59230769230769, 34.698462064750004};
        g.spacing = 2.5;
        return g;
    }();
    return geometry;
}

void WriteForeignSet(const std::string& folder) {
    UidSource uids(11);
    const std::string study = uids.Next();
    WriteLongValues(uids, study, folder + "/long-values", false);
    WriteLongValues(uids, study, folder + "/cut-values", true);
    WriteUnknownValueTypes(uids, study, folder + "/unknown-types");
    WriteFrameCount(uids, study, folder + "/frame-count");
    WriteSizes(uids, study, folder + "/sizes");
    WriteUnreadableValues(uids, study, folder + "/unreadable");
    // The slice index counts from 0: 3 is the middle of the seven slices and 6 the top one.
    WriteCutFile(uids, study, folder + "/cut-middle", names::ForeignCutMiddle, 3, 1109);
    WriteCutFile(uids, study, folder + "/cut-top", names::ForeignCutTop, 6, 1110);
}

} // namespace dicom_fixtures
