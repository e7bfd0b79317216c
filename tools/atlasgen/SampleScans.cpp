/*
 * Paints one volume per body area from the same outlines and ellipsoids that the atlas tables use,
 * and saves each as a scan file. MakeSampleScan tests the centre of every voxel against the shapes
 * of its slice, and TissueValue supplies the brightness. Later shapes overwrite earlier ones, so
 * the painting order decides what shows where shapes overlap.
 */
#include "tools/atlasgen/SampleScans.h"

#include <GL/glew.h>

#include <cmath>
#include <filesystem>

#include "render/BasicVolumeTexture.h"
#include "tools/atlasgen/SampleShapes.h"

namespace sample_atlas {

namespace {

constexpr float SoftTissue = 0.35f;

// Even-odd test: counts the edges crossed to the right of the point. In a square from 0 to 10, the
// point (5, 5) crosses only the edge at x = 10, so it is inside. Comparing both ends with the same
// strict test skips level edges, which also keeps the division from being by zero.
bool Inside(const std::vector<Point2>& polygon, double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

bool InsideEllipse(const Ellipsoid& e, double depth, double x, double y) {
    const double dz = (depth - e.centre[2]) / e.halfAxes[2];
    if (dz * dz >= 1.0)
        return false;
    // The squared form of the cross-section scale, which saves a square root: an offset of 0.6
    // gives 0.64, so the ellipse ends at 0.8 of each half axis.
    const double scale = 1.0 - dz * dz;
    const double dx = (x - e.centre[0]) / e.halfAxes[0];
    const double dy = (y - e.centre[1]) / e.halfAxes[1];
    return dx * dx + dy * dy < scale;
}

} // namespace

float TissueValue(int32_t structureId) {
    switch (structureId) {
    case 100: // skin: the body's soft tissue
        return SoftTissue;
    case 102:  // vertebra
    case 1004: // mandible
    case 1013: // skull
    case 2004: // sternum
    case 2005: // ribs
        return 0.9f;
    case 104: // trachea
        return 0.0f;
    case 2001: // lung
        return 0.05f;
    case 1001: // brain
        return 0.45f;
    // Structures without a value of their own come out slightly brighter than the 0.35 of the
    // surrounding soft tissue.
    default:
        return 0.4f;
    }
}

std::shared_ptr<BasicVolumeTexture> MakeSampleScan(const SampleArea& area) {
    const int32_t width = SampleScanWidth;
    // Rows follow the area's proportions to keep pixels nearly square: an area half as high as
    // wide gets half as many rows as columns, and at least one.
    const int32_t height = std::max(1, int32_t(std::lround(width * area.scaleY / area.scaleX)));
    const int32_t depth = area.sliceEnd - area.sliceStart + 1;
    auto volume = std::make_shared<BasicVolumeTexture>();
    volume->name = "S" + std::to_string(area.number);
    volume->width = width;
    volume->height = height;
    volume->depth = depth;
    volume->spacing = glm::dvec3(area.scaleX / width, area.scaleY / height, area.sliceThickness);
    volume->pixelType = GL_FLOAT;
    volume->pixelFormat = GL_LUMINANCE;
    volume->internalFormat = GL_LUMINANCE8;
    volume->histogramBins = 256;
    volume->voxels.assign(size_t(width) * size_t(height) * size_t(depth), 0.0f);
    const std::vector<Ellipsoid> models = SampleEllipsoids(area.number);
    for (int32_t k = 0; k < depth; ++k) {
        const int32_t slice = area.sliceStart + k;
        const double sliceDepth = area.Depth(slice);
        const std::vector<SliceOutline> outlines = SampleSliceOutlines(area, slice);
        for (int32_t j = 0; j < height; ++j) {
            const double y = (j + 0.5) * volume->spacing.y;
            for (int32_t i = 0; i < width; ++i) {
                const double x = (i + 0.5) * volume->spacing.x;
                float value = 0.0f;
                // The skin first, then the models, then the outlines by ascending layer.
                for (const SliceOutline& outline : outlines)
                    if (outline.structureId == 100 && Inside(outline.points, x, y))
                        value = SoftTissue;
                // Models are painted only where the value is above zero, so they cannot spill
                // outside the skin. The outlines below have no such limit.
                for (const Ellipsoid& model : models)
                    if (value > 0.0f && InsideEllipse(model, sliceDepth, x, y))
                        value = TissueValue(model.structureId);
                // The skin is already painted, and open lines (kind 3) or outlines of fewer than
                // three points enclose no area to fill.
                for (const SliceOutline& outline : outlines)
                    if (outline.structureId != 100 && outline.structureId != ReferenceOutlineId && outline.kind != 3 &&
                        outline.points.size() > 2 && Inside(outline.points, x, y))
                        value = TissueValue(outline.structureId);
                // Columns vary fastest, then rows, then slices, with the area's first slice at
                // index 0.
                volume->voxels[(size_t(k) * size_t(height) + size_t(j)) * size_t(width) + size_t(i)] = value;
            }
        }
    }
    return volume;
}

bool WriteSampleScans(const std::string& programFolder, std::string& message) {
    const std::filesystem::path scans = std::filesystem::path(programFolder) / "Oculent/Scans";
    std::error_code error;
    std::filesystem::create_directories(scans, error);
    for (const SampleArea& area : SampleAreas()) {
        const std::string path = (scans / ("S" + std::to_string(area.number) + ".tiny")).string();
        if (!BasicVolumeTexture::SaveVolumeFile(path, MakeSampleScan(area))) {
            message = "cannot write " + path;
            return false;
        }
    }
    return true;
}

} // namespace sample_atlas
