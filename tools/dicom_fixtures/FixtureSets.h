// The named sets of DICOM test fixtures: `make_dicom_fixtures <set> <folder>` and the tests
// write them the same way. Every set is deterministic: fixed UIDs below "2.25.", seeded file
// order, synthetic names. Series are told apart by their SeriesDescription (names below).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dicom_fixtures {

struct FixtureSetInfo {
    std::string name;
    std::string description;
};

// Every set, the large benchmark sets last.
const std::vector<FixtureSetInfo>& FixtureSets();

// Writes the set into the folder (created when missing). False with a reason on failure.
bool WriteFixtureSet(const std::string& set, const std::string& folder, std::string* error = nullptr);

// Transfer syntax folders of the "transfer-syntaxes" set, each holding the same CT series:
// "original", "big-endian", "implicit", "deflated", "jpeg-lossless", "jpeg-ls", "rle".
const std::vector<std::string>& TransferSyntaxFolders();

// Diffusion variants of the "dwi" set: folder dwi/<variant>/explicit and .../implicit.
const std::vector<std::string>& DiffusionVariants();

namespace series {
// "ct" (folder ct/<series>)
constexpr const char* CtAxial = "CT axial";                      // 20 axial + 1 localiser, 2.5 mm
constexpr const char* CtTwoOrientations = "CT two orientations"; // 6 axial + 6 sagittal
constexpr const char* CtDuplicate = "CT duplicate";              // 5 slices, one SOP instance twice
constexpr const char* CtAcquisitions = "CT acquisitions";        // one position, AcquisitionNumber 2 then 1
constexpr const char* CtSliceRemoved = "CT slice removed";       // 10 slices at 2.5 mm, the 5th missing
constexpr const char* CtSingle = "CT single";                    // one image, 0.6\0.7 spacing, 3 mm
constexpr const char* CtOnePosition = "CT one position";         // 4 images at one position, 3 mm
constexpr const char* Colour = "Colour capture";                 // 3 RGB images
// "mr" (folder mr/<series>)
constexpr const char* MrSagittal = "MR sagittal";             // 16 sagittal, PixelSpacing 0.5\0.8
constexpr const char* MrFractional = "MR fractional rescale"; // slope 0.25, intercept 0.5
constexpr const char* MrNoThickness = "MR no thickness";
constexpr const char* MrNoGeometry = "MR no geometry"; // no spacing, orientation or position
constexpr const char* MrOtherSize = "MR other size";   // 8 of 64x64 and one 32x32 at the end
// "rtdose" (folder rtdose/<series>)
constexpr const char* RtDose = "RT dose"; // 10 frames of 10000, scaling 0.0001
constexpr const char* RtDoseScalingAbsent = "RT dose scaling absent";
constexpr const char* RtDoseScalingEmpty = "RT dose scaling empty";
constexpr const char* RtDoseScalingText = "RT dose scaling text";
constexpr const char* RtDoseScalingZero = "RT dose scaling zero";
constexpr const char* RtDoseDescending = "RT dose descending"; // offsets 0\-2.5\-5\-7.5, frame k holds k+1
constexpr const char* RtDoseOneFrame = "RT dose one frame";
constexpr const char* RtDoseTwoObjects = "RT dose two objects"; // values 100 and 200, 3 frames each
constexpr const char* RtStructures = "RT structures";
// "tree" (folder tree/<case>)
constexpr const char* TreeWindow = "Tree window"; // WindowCenter 40, WindowWidth 400
constexpr const char* TreeNoWindow = "Tree no window";
// "phi", "jpeg2000", "transfer-syntaxes"
constexpr const char* Phi = "PHI series";                        // three images
constexpr const char* Jpeg2000 = "JPEG 2000 series";             // three undecodable images
constexpr const char* TransferSyntaxCt = "CT transfer syntaxes"; // 8 axial, unsigned, intercept -1024
// "foreign" (folder foreign/<case>): CT of 64x64 at 0.6\0.7, 2.5 mm, axial from (-16, -16, -50),
// stored ForeignStoredValue with intercept -1024, unless said otherwise.
constexpr const char* ForeignLongValues = "Foreign long values";       // 7 oblique, values of 17 digits
constexpr const char* ForeignCutValues = "Foreign cut values";         // the same texts cut to 16 characters
constexpr const char* ForeignUnknownTypes = "Foreign UN values";       // 4 slices, geometry and rescale as UN
constexpr const char* ForeignUnknownDose = "Foreign UN dose";          // 4 frames of 10000, offsets and scaling as UN
constexpr const char* ForeignFrameCount = "Foreign frame count";       // 6 frames (k + 1), NumberOfFrames 10
constexpr const char* ForeignSizes = "Foreign sizes";                  // 5 slices, the top one 65535 x 65535
constexpr const char* ForeignSizesSingle = "Foreign sizes single";     // one image of 65535 x 65535
constexpr const char* ForeignUnreadable = "Foreign unreadable values"; // spacing "0,5", position y empty
constexpr const char* ForeignCutMiddle = "Foreign cut middle";         // 7 slices, the 4th cut in its pixel data
constexpr const char* ForeignCutTop = "Foreign cut top";               // 7 slices, the 7th cut in its pixel data
// "rt-study" (folder rt-study/<study>, see RtStudyFixtures.h)
constexpr const char* RtStudyCt = "RT study CT";
constexpr const char* RtStudyCtSecond = "RT study CT second";              // "tie": the same size as the CT
constexpr const char* RtStudyDose = "RT study dose";                       // one multi-frame grid of 32x32x8
constexpr const char* RtStudyDoseTwoObjects = "RT study dose two objects"; // 32x32x3 each
constexpr const char* RtStudyJpeg2000 = "RT study JPEG 2000";              // 128x128x6, undecodable
constexpr const char* RtStudyStructures = "RT study structures";
constexpr const char* RtStudyLower = "RT study structures lower case"; // Modality "rtstruct"
// "photometric" (folder photometric/<case>, see PhotometricFixtures.h): MR images, window 1000/2000
// unless said otherwise
constexpr const char* PhotometricMonochrome1 = "Photometric MONOCHROME1"; // 3 of 64x64, window 600/1000
constexpr const char* PhotometricPalette = "Photometric palette";         // 3 of 64x64, 8 bit, no window
constexpr const char* PhotometricOddWidth = "Photometric 63 columns";     // one of 63x31
constexpr const char* PhotometricWide = "Photometric wide";               // one of 512x256
constexpr const char* PhotometricTall = "Photometric tall";               // one of 256x512
constexpr const char* PhotometricTwelve = "Photometric twelve";           // 12 of 64x64
} // namespace series

// The map the "registration" set's moved series holds the phantom under, and the registration
// tests' rigid map: a turn of RegistrationDegrees about the axis through the phantom's centre,
// then the translation (mm).
constexpr std::array<double, 3> RegistrationAxis{0.2, 0.3, 0.93};
constexpr double RegistrationDegrees = 5.0;
constexpr std::array<double, 3> RegistrationTranslation{2.0, -1.0, 1.0};

// Stored value of pixel (x, y) of slice k in the "foreign" images.
int32_t ForeignStoredValue(uint32_t x, uint32_t y, uint32_t slice);

// The geometry the "foreign" oblique series was written with.
struct ForeignOblique {
    std::array<double, 3> row{};
    std::array<double, 3> column{};
    std::array<double, 3> normal{};
    std::array<double, 3> origin{};
    double spacing = 0.0;
};
const ForeignOblique& ForeignObliqueGeometry();

} // namespace dicom_fixtures
