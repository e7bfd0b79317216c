// The diffusion tests' shared parts: the "dti" fixture series filed as the folder import files
// them, the phantom's known tensors per voxel, and voxel look-ups on the imported images.
#pragma once

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkRGBAPixel.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "rt/DiffusionImages.h"
#include "tools/dicom_fixtures/DtiFixtures.h"

class ImportDicomSeries;

namespace diffusion_test {

// The series of that description below the "dti" set's folder (e.g. "dti/phantom"), filed into a
// new directory; every call files it afresh.
std::shared_ptr<ImportDicomSeries> DtiSeries(const std::string& folder, const std::string& description);

using Index = std::array<int32_t, 3>;
// Calls the visitor for every voxel of the 32 x 32 x 12 phantom grid.
void ForEachVoxel(const std::function<void(const Index&)>& visit);
// The voxel lies in its region with every voxel up to `margin` away (in each axis) in it too.
bool InRegionInterior(const Index& voxel, int32_t margin = 2);
dicom_fixtures::DtiRegion RegionOf(const Index& voxel);
bool InHead(const Index& voxel);
// The head shrunk by one voxel (face neighbours).
bool InShrunkHead(const Index& voxel);

itk::DiffusionTensor3D<double> TensorAt(const DiffusionTensorImage& image, const Index& voxel);
float ValueAt(const DiffusionScalarImage& image, const Index& voxel);
itk::RGBAPixel<float> ColourAt(const DiffusionRGBAImage& image, const Index& voxel);
unsigned char MaskAt(const DiffusionMaskImage& image, const Index& voxel);

// The largest per-component difference between the imported tensor and the phantom's over the
// region interiors.
double LargestInteriorError(const DiffusionTensorImage& tensors);

} // namespace diffusion_test
