// A volume resampled onto its reference's box: the grid has the reference's box centre and
// directions at the volume's own spacing, and each voxel holds the volume's value at the same
// patient point (a linear field, which trilinear sampling keeps exactly), 0 outside the volume.
#include <gtest/gtest.h>

#include <itkContinuousIndex.h>
#include <itkImage.h>

#include <array>
#include <cmath>

#include "scans/ReferenceBox.h"

namespace {

using Vector3 = std::array<double, 3>;
using Direction = std::array<double, 9>; // row-major, column c the direction of index axis c

FloatVolumePointer MakeGrid(std::array<size_t, 3> size, Vector3 spacing, Vector3 origin, Direction direction) {
    auto image = FloatVolume::New();
    FloatVolume::RegionType region;
    FloatVolume::SpacingType s;
    FloatVolume::PointType o;
    FloatVolume::DirectionType d;
    for (unsigned a = 0; a < 3; ++a) {
        region.SetSize(a, size[a]);
        s[a] = spacing[a];
        o[a] = origin[a];
        for (unsigned c = 0; c < 3; ++c)
            d[a][c] = direction[a * 3 + c];
    }
    image->SetRegions(region);
    image->SetSpacing(s);
    image->SetOrigin(o);
    image->SetDirection(d);
    image->Allocate();
    image->FillBuffer(0.0f);
    return image;
}

Vector3 PointOf(const FloatVolume& image, const FloatVolume::IndexType& index) {
    FloatVolume::PointType p;
    image.TransformIndexToPhysicalPoint(index, p);
    return {p[0], p[1], p[2]};
}

Vector3 BoxCentre(const FloatVolume& image) {
    const auto size = image.GetLargestPossibleRegion().GetSize();
    itk::ContinuousIndex<double, 3> middle;
    for (unsigned a = 0; a < 3; ++a)
        middle[a] = (static_cast<double>(size[a]) - 1.0) / 2.0;
    FloatVolume::PointType p;
    image.TransformContinuousIndexToPhysicalPoint(middle, p);
    return {p[0], p[1], p[2]};
}

double Field(const Vector3& p) {
    return 100.0 + 0.5 * p[0] - 0.25 * p[1] + 0.125 * p[2];
}

constexpr Direction Axial = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr Direction Prone = {-1, 0, 0, 0, -1, 0, 0, 0, 1};

TEST(ReferenceBox, TheGridTakesTheReferencesBoxAndKeepsTheValuesAtEveryPatientPoint) {
    const struct {
        const char* name;
        Direction reference;
        Vector3 referenceOrigin;
        Direction volume;
        Vector3 spacing; // of the volume; the grid's spacing along the reference's axes
    } cases[] = {{"axial", Axial, {-50.0, -45.0, -24.0}, Axial, {3.0, 3.0, 2.5}},
                 {"prone reference", Prone, {47.5, 42.5, -24.0}, Axial, {3.0, 2.0, 2.5}},
                 {"descending frames", Axial, {-50.0, -45.0, -24.0}, {1, 0, 0, 0, 1, 0, 0, 0, -1}, {2.0, 3.0, 2.5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FloatVolumePointer reference = MakeGrid({40, 36, 12}, {2.5, 2.5, 4.0}, c.referenceOrigin, c.reference);
        const FloatVolumePointer volume = MakeGrid({16, 18, 10}, c.spacing, {-3.7, -21.1, -9.4}, c.volume);
        for (size_t i = 0; i < volume->GetPixelContainer()->Size(); ++i) {
            const FloatVolume::IndexType index = volume->ComputeIndex(static_cast<FloatVolume::OffsetValueType>(i));
            volume->GetBufferPointer()[i] = static_cast<float>(Field(PointOf(*volume, index)));
        }
        ASSERT_FALSE(SharesReferenceBox(*volume, *reference));

        const FloatVolumePointer grid = ResampleOntoReferenceBox(*volume, *reference, 1u << 20);
        ASSERT_TRUE(grid);
        EXPECT_TRUE(SharesReferenceBox(*grid, *reference));
        const Vector3 want = BoxCentre(*reference), got = BoxCentre(*grid);
        const auto size = grid->GetLargestPossibleRegion().GetSize();
        const auto referenceSize = reference->GetLargestPossibleRegion().GetSize();
        for (unsigned a = 0; a < 3; ++a) {
            EXPECT_NEAR(got[a], want[a], 1e-9);
            const double spacing = grid->GetSpacing()[a];
            EXPECT_NEAR(static_cast<double>(size[a]) * spacing,
                        static_cast<double>(referenceSize[a]) * reference->GetSpacing()[a], spacing / 2);
            for (unsigned r = 0; r < 3; ++r)
                EXPECT_EQ(grid->GetDirection()[r][a], reference->GetDirection()[r][a]);
        }
        EXPECT_EQ(grid->GetSpacing()[0], c.spacing[0]);
        EXPECT_EQ(grid->GetSpacing()[1], c.spacing[1]);
        EXPECT_EQ(grid->GetSpacing()[2], c.spacing[2]);

        size_t inside = 0, outside = 0;
        for (size_t i = 0; i < grid->GetPixelContainer()->Size(); ++i) {
            const FloatVolume::IndexType index = grid->ComputeIndex(static_cast<FloatVolume::OffsetValueType>(i));
            const Vector3 p = PointOf(*grid, index);
            FloatVolume::PointType point;
            point[0] = p[0], point[1] = p[1], point[2] = p[2];
            itk::ContinuousIndex<double, 3> at;
            volume->TransformPhysicalPointToContinuousIndex(point, at);
            bool within = true, beyond = false;
            for (unsigned a = 0; a < 3; ++a) {
                const double last = static_cast<double>(volume->GetLargestPossibleRegion().GetSize()[a]) - 1.0;
                within = within && at[a] >= -1e-9 && at[a] <= last + 1e-9;
                beyond = beyond || at[a] < -0.5 - 1e-9 || at[a] > last + 0.5 + 1e-9;
            }
            const float value = grid->GetBufferPointer()[i];
            if (within) {
                ++inside;
                ASSERT_NEAR(value, Field(p), 1e-3) << "voxel " << i;
            } else if (beyond) {
                ++outside;
                ASSERT_EQ(value, 0.0f) << "voxel " << i;
            }
        }
        EXPECT_GT(inside, 500u);
        EXPECT_GT(outside, 500u);
    }
}

// A dose grid's voxels fill its box from half a voxel before its first voxel centre to half a
// voxel after its last, both faces included: a point within the box and beyond the last centre
// takes that voxel's value, one beyond the box 0, whichever way the file orders the voxels.
TEST(ReferenceBox, TheVolumesBoxEndsHalfAVoxelBeyondItsVoxelsOnBothFaces) {
    // The reference's grid is the resampled grid: ten voxels along each axis at the volume's
    // spacing. Whole millimetres, and decimals as DICOM writes them, whose sums round.
    const struct { double spacing, origin; } geometries[] = {{3.0, 0.0}, {2.4, -60.3}};
    // Four voxels holding 10, 20, 30, 40 along one axis, their first centre (3 - shift) voxels
    // along it: the grid's voxel j samples the volume at index j - 3 + shift.
    const struct {
        double shift;
        std::array<float, 10> line; // the grid's values along the axis through the volume's middle
    } shifts[] = {{0.0, {0, 0, 0, 10, 20, 30, 40, 0, 0, 0}},
                  {0.25, {0, 0, 0, 12.5f, 22.5f, 32.5f, 40, 0, 0, 0}},
                  // Centres at -0.5 and 3.5: on the box's faces.
                  {0.5, {0, 0, 10, 15, 25, 35, 40, 0, 0, 0}},
                  {0.75, {0, 0, 10, 17.5f, 27.5f, 37.5f, 0, 0, 0, 0}}};
    for (const auto& g : geometries) {
        const FloatVolumePointer reference =
            MakeGrid({10, 10, 10}, {g.spacing, g.spacing, g.spacing}, {g.origin, g.origin, g.origin}, Axial);
        for (const unsigned axis : {0u, 2u}) {
            for (const bool descending : {false, true}) {
                for (const auto& c : shifts) {
                    SCOPED_TRACE(testing::Message()
                                 << "spacing " << g.spacing << ", axis " << axis
                                 << (descending ? " descending" : " ascending") << ", shift " << c.shift);
                    std::array<size_t, 3> size = {3, 3, 3};
                    size[axis] = 4;
                    // Three voxels across, on the grid's voxels 4, 5 and 6.
                    const double across = g.origin + 4.0 * g.spacing;
                    Vector3 origin = {across, across, across};
                    Direction direction = Axial;
                    origin[axis] = g.origin + (3.0 - c.shift) * g.spacing;
                    if (descending) {
                        origin[axis] += 3.0 * g.spacing;
                        direction[axis * 3 + axis] = -1.0;
                    }
                    const FloatVolumePointer volume =
                        MakeGrid(size, {g.spacing, g.spacing, g.spacing}, origin, direction);
                    for (size_t i = 0; i < volume->GetPixelContainer()->Size(); ++i) {
                        const FloatVolume::IndexType index =
                            volume->ComputeIndex(static_cast<FloatVolume::OffsetValueType>(i));
                        const auto along = descending ? 3 - index[axis] : index[axis];
                        volume->GetBufferPointer()[i] = 10.0f * static_cast<float>(along + 1);
                    }

                    const FloatVolumePointer grid = ResampleOntoReferenceBox(*volume, *reference, 1u << 20);
                    ASSERT_TRUE(grid);
                    ASSERT_EQ(grid->GetLargestPossibleRegion().GetSize(),
                              reference->GetLargestPossibleRegion().GetSize());
                    FloatVolume::IndexType at = {{5, 5, 5}};
                    for (int j = 0; j < 10; ++j) {
                        at[axis] = j;
                        EXPECT_NEAR(grid->GetPixel(at), c.line[static_cast<size_t>(j)], 1e-4) << "voxel " << j;
                    }
                }
            }
        }
    }
}

TEST(ReferenceBox, AGridAboveTheLimitIsRefused) {
    const FloatVolumePointer reference = MakeGrid({40, 36, 12}, {2.5, 2.5, 4.0}, {-50.0, -45.0, -24.0}, Axial);
    const FloatVolumePointer fine = MakeGrid({4, 4, 4}, {0.1, 0.1, 0.1}, {0.0, 0.0, 0.0}, Axial);
    EXPECT_FALSE(ResampleOntoReferenceBox(*fine, *reference, 1u << 20));
    EXPECT_TRUE(SharesReferenceBox(*reference, *reference));
}

} // namespace
