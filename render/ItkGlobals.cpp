#include "render/ItkGlobals.h"

#include <itkImage.h>
#include <itkRescaleIntensityImageFilter.h>

#include <mutex>

void PrepareItkGlobals() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Volume = itk::Image<float, 3>;
        auto voxel = Volume::New();
        Volume::RegionType region;
        region.SetSize({1, 1, 1});
        voxel->SetRegions(region);
        voxel->Allocate(true);
        // One pipeline run touches every default a filter's construction and update read.
        auto rescale = itk::RescaleIntensityImageFilter<Volume, Volume>::New();
        rescale->SetInput(voxel);
        rescale->Update();
    });
}
