// The float volume a series is assembled into, named without ITK's headers: only the files
// that build or read volumes include itkImage.h.
#pragma once

namespace itk {
template <typename TObjectType> class SmartPointer;
template <typename TPixel, unsigned int VImageDimension> class Image;
} // namespace itk

using FloatVolume = itk::Image<float, 3>;
using FloatVolumePointer = itk::SmartPointer<FloatVolume>;
