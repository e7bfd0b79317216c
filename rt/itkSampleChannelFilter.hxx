/*
 * Checks the chosen channel and hands it to the functor before the threads start.
 */
#pragma once

#include "rt/itkSampleChannelFilter.h"

#include <itkMacro.h>
#include <itkNumericTraits.h>

namespace itk {

template <typename TInputImage, typename TOutputImage>
void SampleChannelFilter<TInputImage, TOutputImage>::BeforeThreadedGenerateData() {
    Superclass::BeforeThreadedGenerateData();
    using PixelType = typename TInputImage::PixelType;
    const unsigned int components = NumericTraits<PixelType>::GetLength(PixelType());
    // Channels count from 0: a four-component pixel takes 0 to 3, and 4 throws.
    if (m_Channel >= components)
        itkExceptionMacro(<< "Channel cannot be greater than Input Pixel Dimension.");
    // The functor reads its own copy of the channel for each voxel; without this step it would
    // stay at its default of 0.
    this->GetFunctor().SetChannel(m_Channel);
}

template <typename TInputImage, typename TOutputImage>
void SampleChannelFilter<TInputImage, TOutputImage>::PrintSelf(std::ostream& os, Indent indent) const {
    Superclass::PrintSelf(os, indent);
    os << indent << "Channel: " << m_Channel << std::endl;
}

} // namespace itk
