// The images of a diffusion-tensor import, named without ITK's headers: the brain mask, the
// tensors, the colour image of the principal direction and the B0 and FA volumes. Only the files
// that build or read them include ITK.
#pragma once

namespace itk {
template <typename TObjectType> class SmartPointer;
template <typename TPixel, unsigned int VImageDimension> class Image;
template <typename TComponent> class RGBAPixel;
template <typename TComponent> class DiffusionTensor3D;
} // namespace itk

using DiffusionMaskImage = itk::Image<unsigned char, 3>;
using DiffusionMaskPointer = itk::SmartPointer<DiffusionMaskImage>;
using DiffusionTensorImage = itk::Image<itk::DiffusionTensor3D<double>, 3>;
using DiffusionTensorPointer = itk::SmartPointer<DiffusionTensorImage>;
using DiffusionRGBAImage = itk::Image<itk::RGBAPixel<float>, 3>;
using DiffusionRGBAPointer = itk::SmartPointer<DiffusionRGBAImage>;
using DiffusionScalarImage = itk::Image<float, 3>;
using DiffusionScalarPointer = itk::SmartPointer<DiffusionScalarImage>;
