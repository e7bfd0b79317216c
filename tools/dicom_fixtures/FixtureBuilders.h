// Helpers the fixture sets share: series from one template, stacks of slices, dose modules and
// undecodable JPEG 2000 files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/dicom_fixtures/FixtureImage.h"

class DcmDataset;

namespace dicom_fixtures {

// A series of images built from one template: UIDs and numbers are filled in.
struct SeriesBuilder {
    UidSource& uids;
    FixtureImage base;

    SeriesBuilder(UidSource& source, FixtureImage templateImage) : uids(source), base(std::move(templateImage)) {
        base.seriesInstanceUid = uids.Next();
    }

    FixtureImage Image(uint32_t instance) const {
        FixtureImage image = base;
        image.sopInstanceUid = uids.Next();
        image.instanceNumber = std::to_string(instance);
        return image;
    }
};

std::array<double, 3> Along(const std::array<double, 3>& origin, const std::array<double, 6>& orientation,
                            double distance);

// A stack of slices along the normal of the orientation, spacing apart, from the origin.
std::vector<FixtureImage> Stack(const SeriesBuilder& builder, uint32_t count, const std::array<double, 3>& origin,
                                const std::array<double, 6>& orientation, double spacing);

// Dose modules: frame pointer, offsets, units and scaling (absent when scaling is null).
std::function<void(DcmDataset&)> DoseModule(uint32_t frames, double step, const char* scaling);

// An MR image of 16-bit stored values, 1\\1 mm pixels and 2 mm slices (patient FIXTURE^MR).
FixtureImage MrTemplate(const std::string& studyUid, const std::string& description, const std::string& number);

// Diffusion weighting of one image: b-value (s/mm2) and gradient direction.
struct DiffusionValues {
    double b = 1000.0;
    double x = 0.6;
    double y = 0.8;
    double z = 0.0;
};
// The standard tags: DiffusionBValue (0018,9087) and DiffusionGradientOrientation (0018,9089).
void PutStandardDiffusion(DcmDataset& dataset, const DiffusionValues& v);

// JPEG 2000 is not decodable with Debian's DCMTK: the image with one dummy fragment in syntax .4.90.
bool WriteJpeg2000File(const FixtureImage& image, const std::string& path);

} // namespace dicom_fixtures
