/*
 * Writes three sample patients: an RT study with CT, dose and structures, an MR head and a DTI
 * series. Pixel values are computed from patient coordinates in millimetres instead of being drawn
 * per image. The CT, the dose grid and the target contours all take the sphere from
 * SampleTargetCentre and SampleTargetRadius, and the CT and contours share SampleCtGeometry, so a
 * change there moves them together. The RT writers also share one UidSource and study UID; the MR
 * has its own.
 */
#include "tools/dicom_fixtures/SampleScanFixtures.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tools/dicom_fixtures/DtiFixtures.h"
#include "tools/dicom_fixtures/FixtureBuilders.h"
#include "tools/dicom_fixtures/FixtureImage.h"

namespace dicom_fixtures {

namespace {

const char* const MrImageStorage = "1.2.840.10008.5.1.4.1.1.4";

constexpr double BodyHalfWidth = 140.0; // mm along x
constexpr double BodyHalfDepth = 100.0; // mm along y
// Has to equal the "0.001" handed to RtDoseTemplate, or the stored values no longer scale back to
// the intended dose.
constexpr double DoseScaling = 0.001;   // Gy per stored value
constexpr double PrescribedDose = 60.0; // Gy inside the target
constexpr double DoseFalloff = 12.0;    // mm, the spread outside the target
// Repeated as the text "3\\3" in WriteSampleDose; the two must change together.
constexpr double DoseSpacing = 3.0;     // mm between dose voxels
constexpr uint32_t DoseColumns = 40;    // the grid is square
constexpr uint32_t DoseFrames = 20;
constexpr double DoseFrameStep = 4.0;

double Squared(double value) {
    return value * value;
}

// ax and ay are half axes and must not be zero; a point on the edge counts as inside.
bool InsideEllipse(double x, double y, double cx, double cy, double ax, double ay) {
    return Squared((x - cx) / ax) + Squared((y - cy) / ay) <= 1.0;
}

// Hounsfield units of the phantom: air, a body of soft tissue with a spine, lungs in the upper
// half and the target a little denser than the tissue around it.
int32_t PhantomHounsfield(double x, double y, double z, uint32_t texture) {
    // The body test comes first and bounds everything else. The shapes inside do not overlap: the
    // target reaches x 22 and y 27, the lungs begin at 24 mm either side and the spine at y 51. If
    // the target grows or moves, the order of the tests starts to decide.
    if (!InsideEllipse(x, y, 0.0, 0.0, BodyHalfWidth, BodyHalfDepth))
        return -1000;
    const std::array<double, 3>& target = SampleTargetCentre();
    if (Squared(x - target[0]) + Squared(y - target[1]) + Squared(z - target[2]) <= Squared(SampleTargetRadius()))
        return 90;
    if (InsideEllipse(x, y, 0.0, 65.0, 14.0, 14.0))
        return 700;
    if (z > -40.0 && (InsideEllipse(x, y, 62.0, -10.0, 38.0, 55.0) || InsideEllipse(x, y, -62.0, -10.0, 38.0, 55.0)))
        return -780;
    // Soft tissue varies from 30 to 50 HU: a texture of 145 gives 145 % 21 = 19, so 49 HU.
    return 30 + static_cast<int32_t>(texture % 21);
}

FixtureImage SampleTemplate(const std::string& studyUid, const std::string& description, const std::string& number) {
    FixtureImage image;
    image.studyInstanceUid = studyUid;
    image.patientId = "SAMPLE0001";
    image.patientName = sample_scans::RtPatientName;
    image.studyDescription = "Sample RT plan";
    image.studyDate = "20240311";
    image.studyTime = "093000";
    image.seriesDescription = description;
    image.seriesNumber = number;
    image.signedPixels = true;
    image.rescaleIntercept = "-1024";
    image.rescaleSlope = "1";
    return image;
}

// The plan's one frame of reference, shared by the CT and the dose grid.
std::string SampleFrameOfReference(const std::string& study) {
    return study + ".1";
}

// Adding 1024 undoes the template's intercept, so air is stored as 24 and the target as 1114. The
// position formula holds for axial slices only. The captured geometry is a static object, so the
// reference stays valid.
void WriteSampleCt(UidSource& uids, const std::string& study, const std::string& folder) {
    const RtGeometry& ct = SampleCtGeometry();
    FixtureImage base = SampleTemplate(study, sample_scans::Ct, "1");
    base.frameOfReferenceUid = SampleFrameOfReference(study);
    base.windowCenter = "40";
    base.windowWidth = "400";
    WriteRtCt(uids, base, ct, folder, 4001, [&ct](uint32_t x, uint32_t y, uint32_t k) {
        return 1024 + PhantomHounsfield(ct.origin[0] + ct.spacing[0] * x, ct.origin[1] + ct.spacing[1] * y,
                                        ct.origin[2] + ct.spacing[2] * k, x * 7 + y * 3 + k * 5);
    });
}

void WriteSampleDose(UidSource& uids, const std::string& study, const std::string& path) {
    const std::array<double, 3>& target = SampleTargetCentre();
    // Centres the grid on the target: half is 3 * 39 / 2 = 58.5 and firstZ is 2 - 4 * 19 / 2 =
    // -36. With even counts the target centre falls between voxels.
    const double half = DoseSpacing * (DoseColumns - 1) / 2.0;
    const double firstZ = target[2] - DoseFrameStep * (DoseFrames - 1) / 2.0;
    FixtureImage base =
        RtDoseTemplate(SampleTemplate(study, sample_scans::Dose, "2"), DoseFrames, DoseFrameStep, "0.001");
    base.frameOfReferenceUid = SampleFrameOfReference(study);
    base.columns = static_cast<uint16_t>(DoseColumns);
    base.rows = static_cast<uint16_t>(DoseColumns);
    base.pixelSpacing = "3\\3";
    base.orientation = AxialOrientation;
    base.position = std::array<double, 3>{target[0] - half, target[1] - half, firstZ};
    // The origin is copied into the function, because the template that holds the function is
    // itself copied on.
    base.pixel = [origin = *base.position](uint32_t x, uint32_t y, uint32_t frame) {
        const std::array<double, 3>& centre = SampleTargetCentre();
        const double distance = std::sqrt(Squared(origin[0] + DoseSpacing * x - centre[0]) +
                                          Squared(origin[1] + DoseSpacing * y - centre[1]) +
                                          Squared(origin[2] + DoseFrameStep * frame - centre[2]));
        // Distance beyond the sphere's surface, zero inside it, so the whole target gets the full
        // 60 Gy, stored as 60000. That is more than a signed 16-bit value holds, hence the
        // unsigned pixels of a dose. At 12 mm outside, 60 * exp(-0.5) is 36.39 Gy, stored as
        // 36392.
        const double outside = std::max(0.0, distance - SampleTargetRadius());
        const double gray = PrescribedDose * std::exp(-Squared(outside) / (2.0 * Squared(DoseFalloff)));
        return static_cast<int32_t>(std::lround(gray / DoseScaling));
    };
    SeriesBuilder builder(uids, base);
    if (!WriteDicomFile(*MakeImageDataset(builder.Image(1)), path))
        throw std::runtime_error("cannot write " + path);
}

// The body has an outline on each of the 48 slices, following the same ellipse as the CT phantom;
// the target has one only where the sphere cuts the slice.
std::vector<RtRoi> SampleRois() {
    const RtGeometry& ct = SampleCtGeometry();
    RtRoi body;
    body.number = 1;
    body.name = "Body";
    body.colour = "200\\160\\120";
    RtRoi target;
    target.number = 2;
    target.name = "Target";
    target.colour = "255\\0\\0";
    const std::array<double, 3>& centre = SampleTargetCentre();
    for (int k = 0; k < ct.size[2]; ++k) {
        const double z = ct.origin[2] + ct.spacing[2] * k;
        RtContour outline;
        for (int i = 0; i < 64; ++i) {
            const double angle = 2.0 * M_PI * i / 64;
            outline.points.push_back({BodyHalfWidth * std::cos(angle), BodyHalfDepth * std::sin(angle), z});
        }
        body.contours.push_back(outline);
        // The squared radius of the sphere's cut at this height, negative where the slice misses
        // it. The limit of 4 keeps the root valid and drops circles under 2 mm radius. Five slices
        // from the centre it is 484 - 400 = 84, six away 484 - 576, so slices 19 to 29 get a
        // contour.
        const double across = Squared(SampleTargetRadius()) - Squared(z - centre[2]);
        if (across >= 4.0)
            target.contours.push_back(RoundContour(z, centre[0], centre[1], std::sqrt(across), 32));
    }
    return {body, target};
}

// A head: scalp, skull, brain with ventricles, and the neck below.
int32_t HeadValue(double x, double y, double z, uint32_t texture) {
    // q is 1 on the surface of an ellipsoid centred at z 10, and the tests below peel it from the
    // outside in, so their order must stay. Along x at that height, the layers meet about 65.7 and
    // 61.8 mm from the middle.
    const double q = Squared(x / 70.0) + Squared(y / 90.0) + Squared((z - 10.0) / 85.0);
    if (q > 1.0)
        return z < -40.0 && InsideEllipse(x, y, 0.0, 0.0, 45.0, 50.0) ? 450 : 0;
    if (q > 0.88)
        return 500;
    if (q > 0.78)
        return 60;
    if (Squared(x / 10.0) + Squared((y - 5.0) / 30.0) + Squared((z - 20.0) / 12.0) <= 1.0)
        return 250;
    return 700 + static_cast<int32_t>(texture % 40);
}

// A separate study under its own patient, so it takes its own UidSource.
void WriteSampleMr(const std::string& folder) {
    UidSource uids(41);
    const std::string study = uids.Next();
    FixtureImage base;
    base.sopClassUid = MrImageStorage;
    base.modality = "MR";
    base.studyInstanceUid = study;
    base.patientId = "SAMPLE0002";
    base.patientName = sample_scans::MrPatientName;
    base.studyDescription = "Sample MR head";
    base.studyDate = "20240402";
    base.studyTime = "141500";
    base.seriesDescription = sample_scans::MrSagittal;
    base.seriesNumber = "1";
    base.imageType = "ORIGINAL\\PRIMARY\\M";
    base.columns = sample_scans::MrSize;
    base.rows = sample_scans::MrSize;
    base.pixelSpacing = "1.6\\1.6";
    base.sliceThickness = "4";
    base.windowCenter = "400";
    base.windowWidth = "800";
    SeriesBuilder builder(uids, base);
    // Sagittal slices from the left (+x) to the right, rows running down from the top of the head.
    const std::array<double, 3> origin = {46.0, -101.6, 101.6};
    std::vector<FixtureImage> images = Stack(builder, sample_scans::MrSlices, origin, SagittalOrientation, 4.0);
    for (size_t k = 0; k < images.size(); ++k) {
        // Repeats the positions given to Stack, running from 46 down to -46 mm. The 4.0 here and
        // the 1.6 below must match the stack's step and pixelSpacing, or the head is distorted.
        const double x = origin[0] - 4.0 * static_cast<double>(k);
        images[k].pixel = [x, k, origin](uint32_t column, uint32_t row, uint32_t) {
            return HeadValue(x, origin[1] + 1.6 * column, origin[2] - 1.6 * row,
                             static_cast<uint32_t>(column * 5 + row * 11 + k * 3));
        };
    }
    if (WriteSeriesFiles(images, folder, 4101).empty())
        throw std::runtime_error("cannot write " + folder);
}

} // namespace

// Centred on 0: 2.5 * 127 / 2 = 158.75 and 4 * 47 / 2 = 94.
const RtGeometry& SampleCtGeometry() {
    static const RtGeometry geometry{{128, 128, 48}, {2.5, 2.5, 4.0}, {-158.75, -158.75, -94.0}, AxialOrientation};
    return geometry;
}

// z 2 lies exactly on slice 24 (-94 + 4 * 24), so that slice shows the sphere at its full radius.
const std::array<double, 3>& SampleTargetCentre() {
    static const std::array<double, 3> centre = {0.0, 5.0, 2.0};
    return centre;
}

double SampleTargetRadius() {
    return 22.0;
}

// CT, dose and structures get the same study UID and the series numbers 1 to 3.
void WriteSampleScanSet(const std::string& folder) {
    UidSource uids(40);
    const std::string study = uids.Next();
    const std::string rt = folder + "/RT";
    WriteSampleCt(uids, study, rt + "/ct");
    WriteSampleDose(uids, study, rt + "/dose/RD0001.dcm");
    FixtureImage structures = SampleTemplate(study, sample_scans::Structures, "3");
    structures.modality = "RTSTRUCT";
    WriteRtStructureSet(uids, structures, SampleRois(), rt + "/structures/RS0001.dcm");
    WriteSampleMr(folder + "/MR/sagittal");
    WriteDtiSampleSeries(folder + "/DTI/phantom", "SAMPLE0003", sample_scans::DtiPatientName);
}

} // namespace dicom_fixtures
