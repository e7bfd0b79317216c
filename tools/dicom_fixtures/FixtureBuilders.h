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

// JPEG 2000 is not decodable with Debian's DCMTK: the image with one dummy fragment in syntax .4.90.
bool WriteJpeg2000File(const FixtureImage& image, const std::string& path);

} // namespace dicom_fixtures
