// The one-slice extraction the volume views share; included only by their .cpp files, so ITK
// stays out of every other translation unit.
#pragma once

#include <itkExtractImageFilter.h>

#include <cstdint>

template <typename TImage>
typename TImage::Pointer ExtractAxialSlice(const typename TImage::Pointer& image, uint32_t slice) {
    using Filter = itk::ExtractImageFilter<TImage, TImage>;
    auto region = image->GetLargestPossibleRegion();
    region.SetIndex(2, region.GetIndex(2) + slice);
    region.SetSize(2, 1);
    auto filter = Filter::New();
    filter->SetInput(image);
    filter->SetExtractionRegion(region);
    filter->SetDirectionCollapseToIdentity();
    filter->Update();
    typename TImage::Pointer output = filter->GetOutput();
    output->DisconnectPipeline();
    return output;
}
