/*
 * Samples one phantom twice, under a default map and under a known rigid map, and writes each
 * volume as an axial CT series. WriteSeries samples the whole volume first, then gives each slice
 * a pixel function that reads its part and converts it with RegistrationStoredValue. Both series
 * share the study, grid and origin, so they differ in geometry only by the map applied to the
 * phantom.
 */
#include "tools/dicom_fixtures/RegistrationFixtures.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tools/dicom_fixtures/FixtureBuilders.h"
#include "tools/dicom_fixtures/FixtureImage.h"
#include "tools/dicom_fixtures/FixtureSets.h"
#include "tools/phantoms/Phantom.h"

namespace dicom_fixtures {

namespace {

using namespace registration_set;

void WriteSeries(UidSource& uids, const std::string& study, const char* description, const char* number,
                 const phantoms::AffineMap& moved, const std::string& folder) {
    const phantoms::PhantomGrid grid{Dimensions, {Spacing, Spacing, Spacing}};
    // The slices' pixel functions share ownership of this one volume, so copying an image does not
    // copy the voxels.
    auto voxels = std::make_shared<const std::vector<float>>(phantoms::SamplePhantom(grid, moved));
    FixtureImage base;
    base.studyInstanceUid = study;
    base.patientId = "REG0001";
    base.patientName = PatientName;
    base.studyDescription = "Registration fixtures";
    base.seriesDescription = description;
    base.seriesNumber = number;
    base.columns = static_cast<uint16_t>(Dimensions[0]);
    base.rows = static_cast<uint16_t>(Dimensions[1]);
    base.signedPixels = true;
    base.rescaleIntercept = "-1024";
    base.rescaleSlope = "1";
    // Spacing and thickness are repeated here as text and must be changed together with the
    // Spacing constant.
    base.pixelSpacing = "2\\2";
    base.sliceThickness = "2";
    base.windowCenter = "0";
    base.windowWidth = "2000";
    const SeriesBuilder builder(uids, base);
    // The grid's centred frame is the patient frame: the first voxel centre at -size/2 + 1 mm.
    const std::array<double, 3> origin{-Dimensions[0] * Spacing / 2.0 + Spacing / 2.0,
                                       -Dimensions[1] * Spacing / 2.0 + Spacing / 2.0,
                                       -Dimensions[2] * Spacing / 2.0 + Spacing / 2.0};
    std::vector<FixtureImage> images =
        Stack(builder, static_cast<uint32_t>(Dimensions[2]), origin, AxialOrientation, Spacing);
    for (size_t k = 0; k < images.size(); ++k)
        images[k].pixel = [voxels, k](uint32_t x, uint32_t y, uint32_t) {
            // Voxels run along x fastest, then y, then slice.
            const size_t index = (k * static_cast<size_t>(Dimensions[1]) + y) * static_cast<size_t>(Dimensions[0]) + x;
            return RegistrationStoredValue((*voxels)[index]);
        };
    if (WriteSeriesFiles(images, folder, 13).empty())
        throw std::runtime_error("cannot write " + folder);
}

} // namespace

int32_t RegistrationStoredValue(float value) {
    // Value 0.5 maps to 0 and is stored as 1024; value 1 maps to 1000 and is stored as 2024. The
    // added 1024 cancels the rescale intercept of -1024, and rounding comes before it.
    return static_cast<int32_t>(std::lround(value * 2000.0 - 1000.0)) + 1024;
}

void WriteRegistrationSet(const std::string& folder) {
    UidSource uids(13);
    const std::string study = uids.Next();
    WriteSeries(uids, study, Fixed, "1", phantoms::AffineMap(), folder + "/registration/fixed");
    const phantoms::AffineMap moved =
        phantoms::RotationMap(RegistrationAxis, RegistrationDegrees, {0.0, 0.0, 0.0}, RegistrationTranslation);
    WriteSeries(uids, study, Moved, "2", moved, folder + "/registration/moved");
}

} // namespace dicom_fixtures
