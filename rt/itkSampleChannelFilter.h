// One component of a multi-component image as a scalar image (channel 3 of the diffusion colour
// image is its fractional anisotropy). ITK-style: the implementation is in the .hxx.
#pragma once

#include <itkUnaryFunctorImageFilter.h>

#include <cstdint>

namespace itk {
namespace Functor {

template <typename TInput, typename TOutput> class SampleChannelTransform {
  public:
    bool operator==(const SampleChannelTransform& other) const { return m_Channel == other.m_Channel; }
    bool operator!=(const SampleChannelTransform& other) const { return !(*this == other); }
    TOutput operator()(const TInput& value) const { return static_cast<TOutput>(value[m_Channel]); }
    void SetChannel(uint32_t channel) { m_Channel = channel; }
    uint32_t GetChannel() const { return m_Channel; }

  private:
    uint32_t m_Channel = 0;
};

} // namespace Functor

template <typename TInputImage, typename TOutputImage>
class SampleChannelFilter
    : public UnaryFunctorImageFilter<
          TInputImage, TOutputImage,
          Functor::SampleChannelTransform<typename TInputImage::PixelType, typename TOutputImage::PixelType>> {
  public:
    using Self = SampleChannelFilter;
    using Superclass = UnaryFunctorImageFilter<
        TInputImage, TOutputImage,
        Functor::SampleChannelTransform<typename TInputImage::PixelType, typename TOutputImage::PixelType>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkNewMacro(Self);
    itkTypeMacro(SampleChannelFilter, UnaryFunctorImageFilter);

    itkSetMacro(Channel, uint32_t);
    itkGetConstMacro(Channel, uint32_t);

  protected:
    SampleChannelFilter() = default;
    // A channel the input pixel does not have throws before any voxel is touched.
    void BeforeThreadedGenerateData() override;
    void PrintSelf(std::ostream& os, Indent indent) const override;

  private:
    uint32_t m_Channel = 0;
};

} // namespace itk

#include "rt/itkSampleChannelFilter.hxx"
