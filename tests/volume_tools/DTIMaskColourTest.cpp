// The calculator's brain mask and colour stages on the imported "DTI phantom": the mask against
// the phantom's head, the colour and FA images against its bundles.
#include <dcmtk/config/osconfig.h>

#include <gtest/gtest.h>
#include <itkMinimumMaximumImageCalculator.h>

#include <cmath>

#include "DiffusionTestSupport.h"
#include "TestSupport.h"
#include "foundation/Workers.h"
#include "rt/TensorToRGBFloatImageFilter.h"
#include "scans/ImportDicomSeries.h"
#include "volume_tools/DTICalculator.h"
#include "volume_tools/ImportDTISeries.h"

namespace {

using namespace diffusion_test;
using dicom_fixtures::DtiRegion;
namespace dti = dicom_fixtures::dti_set;

// Runs the calculator's stages on an imported phantom and keeps the results for the tests. The
// constructor imports the series, gives the calculator tensors and B0, sets the mask's lower bound
// and computes the mask, then waits for the colour stage to end on the workers. The tests
// afterwards compare mask, masked B0, colour and FA voxel by voxel with the phantom's geometry.
// Tensors, B0 and bound must all be set before the mask is computed.
struct Stages {
    testing_support::TempFolder program;
    std::shared_ptr<DTICalculator> calculator = std::make_shared<DTICalculator>();
    DiffusionScalarPointer importedB0;
    DiffusionMaskPointer mask;
    itk::Vector<double, 3> maskSpacing;
    DiffusionMaskImage::DirectionType maskDirection;
    itk::Point<double, 3> maskOrigin;

    Stages() {
        auto series = DtiSeries("dti/phantom", dti::Phantom);
        const DiffusionImportResult result = ImportDTISeries(series, program.Path());
        EXPECT_TRUE(result.first && result.second);
        importedB0 = result.second;
        calculator->SetTensors(result.first);
        calculator->SetB0(result.second);
        // As the import form sets it from its view's initial fraction.
        auto extremes = itk::MinimumMaximumImageCalculator<DiffusionScalarImage>::New();
        extremes->SetImage(result.second);
        extremes->Compute();
        calculator->MaskLowerBound = 0.03f * extremes->GetMaximum();
        calculator->ComputeBrainMask();
        mask = calculator->GetMask();
        if (mask) {
            // The geometry is copied by value right after the mask appears. Comparing the mask
            // with itself later would not reveal a change made to it by the colour stage.
            maskSpacing = mask->GetSpacing();
            maskDirection = mask->GetDirection();
            maskOrigin = mask->GetOrigin();
        }
        EXPECT_TRUE(JoinWorkers(testing_support::HangTimeoutMs));
    }
};

// Searches the cube of voxels around v, diagonals included. A reach of 2 covers 5 * 5 * 5 = 125
// positions, v among them.
bool NearHead(const Index& v, int32_t reach) {
    for (int dz = -reach; dz <= reach; ++dz)
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (InHead({v[0] + dx, v[1] + dy, v[2] + dz}))
                    return true;
    return false;
}

// The region grows on the B0 after two binomial blurs, which carry values above 3 % of S0 up to two
// voxels into the background; erosion by 2 and dilation by 1 then leave about one voxel around the
// head (ITK's erosion keeps voxels at the image's own border).
TEST(DTIBrainMask, HoldsTheHeadAndLittleAroundItAndMasksTheB0) {
    Stages run;
    ASSERT_TRUE(run.mask);
    const DiffusionScalarPointer masked = run.calculator->GetB0();
    ASSERT_TRUE(masked);
    EXPECT_NE(masked.GetPointer(), run.importedB0.GetPointer());
    int32_t both = 0;
    int32_t inMask = 0;
    int32_t inHead = 0;
    ForEachVoxel([&](const Index& v) {
        // The mask holds 255 inside and 0 outside. The two flags are added as 0 or 1 to the counts
        // below.
        const bool m = MaskAt(*run.mask, v) == 255;
        const bool h = InHead(v);
        inMask += m;
        inHead += h;
        both += m && h;
        // The core of the head must be covered without gaps. Voxels near its surface are left to
        // the overlap measure, because smoothing and erosion may move the edge.
        if (InShrunkHead(v)) {
            EXPECT_TRUE(m) << "hole at " << v[0] << "," << v[1] << "," << v[2];
        }
        if (m) {
            EXPECT_TRUE(NearHead(v, 2)) << "far from the head: " << v[0] << "," << v[1] << "," << v[2];
            // Masking may only clear voxels, never rescale them, so inside the mask the values
            // equal the imported ones exactly.
            EXPECT_EQ(ValueAt(*masked, v), ValueAt(*run.importedB0, v));
        } else {
            EXPECT_EQ(ValueAt(*masked, v), 0.0f) << v[0] << "," << v[1] << "," << v[2];
        }
    });
    // The Dice overlap: twice the shared voxels over the sum of both counts. With 900 shared, 1200
    // in the mask and 1000 in the head it is 1800 / 2200, about 0.82, which would pass.
    const double dice = 2.0 * both / (inMask + inHead);
    EXPECT_GE(dice, 0.8) << inMask << " mask voxels, " << inHead << " in the head";
    // The background corners stay out.
    EXPECT_EQ(MaskAt(*run.mask, {0, 0, 5}), 0);
    EXPECT_EQ(MaskAt(*run.mask, {31, 31, 5}), 0);
}

TEST(DTIColourImage, BundlesShowTheirDirectionAndAnisotropy) {
    Stages run;
    ASSERT_TRUE(run.mask);
    const DiffusionRGBAPointer rgb = run.calculator->GetRGB();
    const DiffusionScalarPointer fa = run.calculator->GetFA();
    ASSERT_TRUE(rgb);
    ASSERT_TRUE(fa);
    int32_t xVoxels = 0;
    int32_t diagonalVoxels = 0;
    ForEachVoxel([&](const Index& v) {
        const auto colour = ColourAt(*rgb, v);
        if (MaskAt(*run.mask, v) != 255) {
            for (unsigned i = 0; i < 4; ++i)
                EXPECT_EQ(colour[i], 0.0f);
            EXPECT_EQ(ValueAt(*fa, v), 0.0f);
            return;
        }
        // The fourth channel carries the anisotropy, so it must equal the separate FA image
        // exactly, not just closely.
        EXPECT_EQ(ValueAt(*fa, v), colour[3]);
        // Smoothing mixes the tensors of neighbouring regions at their borders, so only interior
        // voxels can be compared with the phantom's known values.
        if (!InRegionInterior(v))
            return;
        const auto known = dicom_fixtures::DtiPhantomTensor(dti::Dimensions, v[0], v[1], v[2]);
        itk::DiffusionTensor3D<double> tensor;
        for (unsigned i = 0; i < 6; ++i)
            tensor[i] = known[i];
        const double knownFA = TensorToRGBFloatImageFilter::FractionalAnisotropy(tensor);
        if (RegionOf(v) == DtiRegion::BundleX) {
            ++xVoxels;
            EXPECT_NEAR(colour[3], knownFA, 0.02);
            // The colour is the main direction scaled by the FA. For a bundle along x that puts
            // nearly all of it into red, so red has to reach 95 % of the fourth channel.
            EXPECT_GE(colour[0], 0.95f * colour[3]);
        } else if (RegionOf(v) == DtiRegion::BundleDiagonal) {
            ++diagonalVoxels;
            const double length = std::sqrt(colour[0] * colour[0] + colour[1] * colour[1] + colour[2] * colour[2]);
            // The cosine of the angle to the direction (1, 1, 0) / sqrt(2). A colour of (0.5, 0.5,
            // 0) gives 1.0 * 0.7071 / 0.7071 = 1, an angle of 0 degrees.
            const double cosine = (colour[0] + colour[1]) * std::sqrt(0.5) / length;
            // Rounding can lift the cosine slightly above 1, where acos returns NaN, so it is
            // capped first.
            EXPECT_LE(std::acos(std::min(1.0, cosine)) * 180.0 / M_PI, 3.0);
            EXPECT_NEAR(colour[3], knownFA, 0.02);
        }
    });
    // Guards against a loop that met no bundle voxels and therefore checked nothing.
    EXPECT_GT(xVoxels, 10);
    EXPECT_GT(diagonalVoxels, 4);
    // The colour stage worked on a copy of the mask.
    EXPECT_EQ(run.calculator->GetMask()->GetSpacing(), run.maskSpacing);
    EXPECT_EQ(run.calculator->GetMask()->GetDirection(), run.maskDirection);
    EXPECT_EQ(run.calculator->GetMask()->GetOrigin(), run.maskOrigin);
}

} // namespace
