// The ITK image types the series volumes take, named without ITK's headers: only the .cpp files
// that read images include itkImage.h. FloatVolume is the same type scans/FloatVolume.h names.
#pragma once

namespace itk {
template <typename TObjectType> class SmartPointer;
template <typename TPixel, unsigned int VImageDimension> class Image;
template <typename TComponent> class RGBAPixel;
} // namespace itk

using FloatVolume = itk::Image<float, 3>;
using FloatVolumePointer = itk::SmartPointer<FloatVolume>;
using UShortVolumePointer = itk::SmartPointer<itk::Image<unsigned short, 3>>;
using ShortVolumePointer = itk::SmartPointer<itk::Image<short, 3>>;
using ByteVolumePointer = itk::SmartPointer<itk::Image<unsigned char, 3>>;
using RgbaFloatVolumePointer = itk::SmartPointer<itk::Image<itk::RGBAPixel<float>, 3>>;
using RgbaByteVolumePointer = itk::SmartPointer<itk::Image<itk::RGBAPixel<unsigned char>, 3>>;
