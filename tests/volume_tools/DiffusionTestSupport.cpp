/*
 * Links the phantom's known regions and tensors with the images imported from the same series. The
 * region questions go through RegionOf, which answers Background outside the grid, so a test on
 * neighbours can step over the edge without a bounds check of its own. LargestInteriorError joins
 * the voxel walk, the region tests and the tensor look-up into one number. The loaded directories
 * are the state that outlives a call.
 */
#include "DiffusionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../scans/ScansTestSupport.h"
#include "scans/DicomDirectory.h"

namespace diffusion_test {

namespace {

using dicom_fixtures::dti_set::Dimensions;

itk::Index<3> ItkIndex(const Index& voxel) {
    return {{voxel[0], voxel[1], voxel[2]}};
}

bool Inside(const Index& v) {
    for (int i = 0; i < 3; ++i)
        if (v[i] < 0 || v[i] >= Dimensions[i])
            return false;
    return true;
}

} // namespace

std::shared_ptr<ImportDicomSeries> DtiSeries(const std::string& folder, const std::string& description) {
    const std::string root = scans_test::FixtureSet("dti");
    auto directory = scans_test::LoadFolder(root + "/" + folder);
    // The directory owns its records; the series keeps its parents alive only weakly, so the
    // directory is kept for the rest of the process.
    static std::vector<std::shared_ptr<DicomDirectory>> kept;
    kept.push_back(directory);
    auto series = scans_test::FindSeriesByDescription(*directory, description);
    // A missing series records a failure but does not stop the test; the null pointer is still
    // returned, so the caller has to check it.
    EXPECT_TRUE(series) << description;
    return series;
}

void ForEachVoxel(const std::function<void(const Index&)>& visit) {
    for (int32_t z = 0; z < Dimensions[2]; ++z)
        for (int32_t y = 0; y < Dimensions[1]; ++y)
            for (int32_t x = 0; x < Dimensions[0]; ++x)
                visit({x, y, z});
}

dicom_fixtures::DtiRegion RegionOf(const Index& v) {
    if (!Inside(v))
        return dicom_fixtures::DtiRegion::Background;
    return dicom_fixtures::DtiPhantomRegion(Dimensions, v[0], v[1], v[2]);
}

// With a margin of 2 this looks at a block of 5 x 5 x 5 voxels, corners included. A neighbour
// outside the grid fails the test by itself; otherwise it would count as Background, and
// background voxels at the edge would pass as interior.
bool InRegionInterior(const Index& voxel, int32_t margin) {
    const auto region = RegionOf(voxel);
    for (int32_t dz = -margin; dz <= margin; ++dz)
        for (int32_t dy = -margin; dy <= margin; ++dy)
            for (int32_t dx = -margin; dx <= margin; ++dx) {
                const Index n{voxel[0] + dx, voxel[1] + dy, voxel[2] + dz};
                if (!Inside(n) || RegionOf(n) != region)
                    return false;
            }
    return true;
}

bool InHead(const Index& voxel) {
    return RegionOf(voxel) != dicom_fixtures::DtiRegion::Background;
}

// Diagonal neighbours are not looked at. A head voxel on the edge of the grid drops out, since the
// neighbour beyond it counts as Background.
bool InShrunkHead(const Index& v) {
    if (!InHead(v))
        return false;
    const Index steps[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Index& s : steps)
        if (!InHead({v[0] + s[0], v[1] + s[1], v[2] + s[2]}))
            return false;
    return true;
}

// GetPixel does not check its index, so the voxel must lie inside the image's buffer; the same
// holds for the three look-ups below.
itk::DiffusionTensor3D<double> TensorAt(const DiffusionTensorImage& image, const Index& voxel) {
    return image.GetPixel(ItkIndex(voxel));
}
float ValueAt(const DiffusionScalarImage& image, const Index& voxel) {
    return image.GetPixel(ItkIndex(voxel));
}
itk::RGBAPixel<float> ColourAt(const DiffusionRGBAImage& image, const Index& voxel) {
    return image.GetPixel(ItkIndex(voxel));
}
unsigned char MaskAt(const DiffusionMaskImage& image, const Index& voxel) {
    return image.GetPixel(ItkIndex(voxel));
}

double LargestInteriorError(const DiffusionTensorImage& tensors) {
    double largest = 0.0;
    int32_t counted = 0;
    ForEachVoxel([&](const Index& v) {
        if (!InHead(v) || !InRegionInterior(v))
            return;
        const auto known = dicom_fixtures::DtiPhantomTensor(Dimensions, v[0], v[1], v[2]);
        const auto found = TensorAt(tensors, v);
        for (unsigned i = 0; i < 6; ++i)
            largest = std::max(largest, std::abs(found[i] - known[i]));
        ++counted;
    });
    // With no voxel compared the largest error would stay 0 and look like a perfect match, so more
    // than 100 must have been counted.
    EXPECT_GT(counted, 100);
    return largest;
}

} // namespace diffusion_test
