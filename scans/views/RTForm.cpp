#include "scans/views/RTForm.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <GL/glew.h>

#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkTransform.h>

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <iterator>
#include <new>
#include <vector>

#include "foundation/Log.h"
#include "foundation/TaskQueue.h"
#include "gui/GLWindow.h"
#include "gui/ToolWindows.h"
#include "render/AtlasViewLink.h"
#include "render/ComplexObject.h"
#include "render/FrameBufferObject.h"
#include "render/GLHelpers.h"
#include "render/PatientFrame.h"
#include "render/SeriesVolume.h"
#include "render/Tessellation.h"
#include "render/VolumeTexture.h"
#include "render/VolumeTextureObject.h"
#include "render/VoxelImage.h"
#include "scans/ImportDicomStudy.h"
#include "scans/ReferenceBox.h"
#include "scans/Series.h"
#include "scans/SeriesDicomImporter.h"

struct RTForm::Imported {
    std::shared_ptr<VolumeTexture> target;
    Series::Pointer series;
};

namespace {

// Clears the busy flag when the scope ends, unless the work was handed on.
class BusyGuard {
  public:
    explicit BusyGuard(std::atomic<bool>& busy) : busy_(&busy) {}
    ~BusyGuard() {
        if (busy_)
            busy_->store(false);
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    void HandOver() { busy_ = nullptr; }

  private:
    std::atomic<bool>* busy_;
};

// Restores the frame-buffer binding, which no attribute group saves.
class FramebufferBinding {
  public:
    FramebufferBinding() { glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_); }
    ~FramebufferBinding() { glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_)); }
    FramebufferBinding(const FramebufferBinding&) = delete;
    FramebufferBinding& operator=(const FramebufferBinding&) = delete;

  private:
    GLint previous_ = 0;
};

// The off-screen single-channel target of one slice.
class SliceTarget {
  public:
    SliceTarget(GLsizei width, GLsizei height) {
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~SliceTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &texture_);
        glFinish();
    }
    SliceTarget(const SliceTarget&) = delete;
    SliceTarget& operator=(const SliceTarget&) = delete;

  private:
    GLuint framebuffer_ = 0;
    GLuint texture_ = 0;
};

// One contour in the reference's index frame: millimetres along rows and columns from the
// origin, and its height along the slice normal.
struct PlacedContour {
    std::vector<glm::dvec3> points;
    double height = 0.0;
};

struct Frame {
    std::array<double, 3> origin{};
    std::array<std::array<double, 3>, 3> direction{};
};

glm::dvec3 ToIndexFrame(const Frame& frame, const itk::Point<double, 3>& p) {
    double q[3] = {0.0, 0.0, 0.0};
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            q[c] += frame.direction[r][c] * (p[r] - frame.origin[r]);
    }
    return {q[0], q[1], q[2]};
}

// Later copies of a point are dropped (the closing copy of the first point among them).
std::vector<PlacedContour> PlaceContours(const Structure& structure, const Frame& frame) {
    std::vector<PlacedContour> placed;
    for (size_t i = 0; i < structure.GetNumberOfContours(); ++i) {
        const Structure::PolygonPointer polygon = structure.GetContour(i);
        if (!polygon || polygon->GetPoints().empty())
            continue;
        PlacedContour contour;
        for (const auto& point : polygon->GetPoints()) {
            const glm::dvec3 q = ToIndexFrame(frame, point.GetPositionInObjectSpace());
            bool seen = false;
            for (const glm::dvec3& kept : contour.points)
                seen = seen || (kept.x == q.x && kept.y == q.y && kept.z == q.z);
            if (!seen)
                contour.points.push_back(q);
        }
        contour.height = ToIndexFrame(frame, polygon->GetPoints().front().GetPositionInObjectSpace()).z;
        for (glm::dvec3& point : contour.points)
            point.z = 0.0;
        if (contour.points.size() >= 3)
            placed.push_back(std::move(contour));
    }
    return placed;
}

float ToMaskValue(uint8_t value) {
    return static_cast<float>(value) / 255.0f;
}

// The box of a mask's non-zero voxels, grown by one voxel and kept inside the image, in
// voxel indices (inclusive). Outside it every voxel is 0, as is the ring the surface extraction
// pads an image with, so the surface of the box alone is the surface of the whole mask.
struct VoxelBox {
    int low[3] = {0, 0, 0};
    int high[3] = {-1, -1, -1};
    bool Empty() const { return high[2] < low[2]; }

    // Widens the box by the non-zero voxels of slice k (w x h values).
    void AddSlice(const uint8_t* slice, int w, int h, int k) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = slice + static_cast<size_t>(y) * static_cast<size_t>(w);
            const uint8_t* first = std::find_if(row, row + w, [](uint8_t v) { return v != 0; });
            if (first == row + w)
                continue;
            const uint8_t* last =
                std::find_if(std::make_reverse_iterator(row + w), std::make_reverse_iterator(first), [](uint8_t v) {
                    return v != 0;
                }).base();
            const int at[3][2] = {{static_cast<int>(first - row), static_cast<int>(last - row) - 1}, {y, y}, {k, k}};
            for (int a = 0; a < 3; ++a) {
                low[a] = Empty() ? at[a][0] : std::min(low[a], at[a][0]);
                high[a] = Empty() ? at[a][1] : std::max(high[a], at[a][1]);
            }
        }
    }

    void Grow(const int size[3]) {
        for (int a = 0; a < 3; ++a) {
            low[a] = std::max(low[a] - 1, 0);
            high[a] = std::min(high[a] + 1, size[a] - 1);
        }
    }
};

// The box's voxels of the slices' coverage bytes, row after row, as GL widens them to floats
// (value / 255: 0 outside, 1 inside).
std::vector<float> BoxVoxels(const std::vector<uint8_t>& coverage, const VoxelBox& box, size_t w, size_t h) {
    const size_t row = static_cast<size_t>(box.high[0] - box.low[0] + 1);
    std::vector<float> voxels(row * static_cast<size_t>(box.high[1] - box.low[1] + 1) *
                              static_cast<size_t>(box.high[2] - box.low[2] + 1));
    float* out = voxels.data();
    for (int k = box.low[2]; k <= box.high[2]; ++k) {
        for (int y = box.low[1]; y <= box.high[1]; ++y) {
            const uint8_t* in = coverage.data() + (static_cast<size_t>(k) * h + static_cast<size_t>(y)) * w +
                                static_cast<size_t>(box.low[0]);
            out = std::transform(in, in + row, out, ToMaskValue);
        }
    }
    return voxels;
}

// The mesh object of a region's boxed voxels in the image's frame (w x h x d voxels), centred
// on the volume and turned by its direction into the body frame; null when the surface is
// empty. Needs no GL, so it runs on a worker while the next region is rasterised.
std::shared_ptr<VolumeTextureObject> MakeRegionObject(const std::vector<float>& voxels, const VoxelBox& box,
                                                      const int size[3], const double spacing[3], const Frame& frame) {
    const int extent[6] = {box.low[0], box.high[0], box.low[1], box.high[1], box.low[2], box.high[2]};
    vtkNew<vtkImageData> image;
    WrapVoxels(image, VTK_FLOAT, const_cast<float*>(voxels.data()), extent, spacing);
    // The image's index axes as the body frame has them, as the volume's texture matrix does.
    double direction[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            direction[r][c] = frame.direction[r][c];
    const glm::dmat3 axes = VolumeAxesInBody(direction, PatientConvention::LPS);
    vtkNew<vtkMatrix4x4> rotation;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            rotation->SetElement(r, c, axes[c][r]);
    }
    vtkNew<vtkTransform> transform;
    transform->PreMultiply();
    transform->Concatenate(rotation);
    // Voxel i of the mask lies at i x spacing in the image; the volume draws its voxel i at the
    // centre (i + 0.5) x spacing of its box, centred on the box's centre.
    transform->Translate((0.5 - size[0] / 2.0) * spacing[0], (0.5 - size[1] / 2.0) * spacing[1],
                         (0.5 - size[2] / 2.0) * spacing[2]);
    auto object = std::make_shared<VolumeTextureObject>(image, transform);
    return object->HasGeometry() ? object : nullptr;
}

// Above this a volume keeps its own box (a grid of 512 MB of floats).
constexpr size_t MaximumResampledVoxels = size_t{1} << 27;

// A volume of the reference's frame of reference resampled onto the reference's box, unless it
// has that box already; the set draws every volume centred on its box.
Series::ImageType::Pointer OnReferenceBox(const std::string& name, const Series::ImageType::Pointer& image,
                                          const Series::ImageType& reference) {
    if (SharesReferenceBox(*image, reference))
        return image;
    Series::ImageType::Pointer resampled = ResampleOntoReferenceBox(*image, reference, MaximumResampledVoxels);
    if (!resampled) {
        Log("RT volume " + name + ": its grid on the reference's box would be too large; drawn on its own box");
        return image;
    }
    return resampled;
}

// Regions whose surfaces are being made at once; each holds its boxed voxels until it is done.
constexpr size_t SurfacesInFlight = 3;

// Three distinct points are one triangle (the tessellator draws nothing below four).
void FillContour(const PlacedContour& contour) {
    if (contour.points.size() == 3) {
        glBegin(GL_TRIANGLES);
        for (const glm::dvec3& point : contour.points)
            glVertex2d(point.x, point.y);
        glEnd();
        return;
    }
    TessellateContours(contour.points, true);
}

} // namespace

RTForm::RTForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : Form(parent, name, top, left, width, height, false), imported_(std::make_unique<Imported>()) {
    Arrange(10, 10);
    Arrange(10, 10);
    SetResizable(true, true, true, true);
}

RTForm::~RTForm() = default;

size_t RTForm::GetNumberOfRegions() {
    ScopedLock lock(lock_);
    return imported_->series ? imported_->series->GetNumberOfStructures() : 0;
}

void RTForm::SetMaskObserver(MaskObserver observer) {
    ScopedLock lock(lock_);
    maskObserver_ = std::move(observer);
}

void RTForm::LoadRTFolder(std::shared_ptr<ImportDicomStudy> study, std::shared_ptr<ProgressBarForm> progress) {
    if (busy_.exchange(true))
        return;
    BusyGuard guard(busy_);
    if (!study)
        return;
    Log("Loading RT Folder " + study->GetTag(DCM_StudyInstanceUID));
    {
        ScopedLock lock(lock_);
        imported_->series = nullptr;
    }
    const std::shared_ptr<AtlasViewLink> link = GetAtlasViewLink();
    std::shared_ptr<VolumeTexture> target = link ? link->GetVolume() : nullptr;
    if (!target)
        return;
    try {
        Series::Pointer series = Series::New();
        SeriesDicomImporter importer(series);
        importer.Load(study);
        const std::vector<std::string>& names = importer.GetVolumeNames();
        const Series::ImageType::Pointer reference = names.empty() ? nullptr : importer.GetVolume(names.front());
        const std::string frame = names.empty() ? std::string() : importer.GetFrameOfReference(names.front());
        for (const std::string& name : names) {
            Series::ImageType::Pointer image = importer.GetVolume(name);
            if (image && image != reference && !frame.empty() && importer.GetFrameOfReference(name) == frame)
                image = OnReferenceBox(name, image, *reference);
            auto volume = std::make_shared<SeriesVolume>();
            if (volume->SetImage(name, image, false))
                target->AddVolume(volume);
        }
        ScopedLock lock(lock_);
        imported_->series = series;
        imported_->target = target;
    } catch (const std::bad_alloc&) {
        Log("Bad Allow when trying to import study");
        return;
    } catch (...) {
        Log("Unable to create VolumeTexture");
        return;
    }
    progress.reset();
    guard.HandOver();
    if (GL::HasCurrentContext()) {
        BuildRegionMasks();
    } else if (!MainTaskQueue().Post([this] { BuildRegionMasks(); })) {
        busy_.store(false);
    }
}

void RTForm::BuildRegionMasks() {
    BusyGuard guard(busy_);
    std::shared_ptr<VolumeTexture> target;
    Series::Pointer series;
    MaskObserver observer;
    {
        ScopedLock lock(lock_);
        observer = maskObserver_;
        target = std::move(imported_->target);
        imported_->target.reset();
        series = imported_->series;
    }
    if (!target || !series || !GL::HasCurrentContext())
        return;
    const Series::ImageType& image = *series->ReferenceImage;
    const auto size = image.GetLargestPossibleRegion().GetSize();
    const GLsizei w = static_cast<GLsizei>(size[0]), h = static_cast<GLsizei>(size[1]);
    const size_t d = size[2];
    if (w <= 0 || h <= 0 || d == 0)
        return;
    const auto spacing = image.GetSpacing();
    const double sx = spacing[0], sy = spacing[1], sz = spacing[2];
    Frame frame;
    for (int r = 0; r < 3; ++r) {
        frame.origin[r] = image.GetOrigin()[r];
        for (int c = 0; c < 3; ++c)
            frame.direction[r][c] = image.GetDirection()[r][c];
    }

    GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
    GL::ScopedClientAttrib clientAttributes(GL_CLIENT_ALL_ATTRIB_BITS);
    FramebufferBinding binding;
    glMatrixMode(GL_PROJECTION);
    GL::ScopedMatrix projection;
    glLoadIdentity();
    // Shifted by half a pixel, so pixel (i, j) samples the voxel centre (i * sx, j * sy).
    glOrtho(-0.5 * sx, (w - 0.5) * sx, -0.5 * sy, (h - 0.5) * sy, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    GL::ScopedMatrix modelView;
    glLoadIdentity();
    glViewport(0, 0, w, h);
    glUseProgram(0);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    // Opaque white whatever the theme: inside is always 1.0.
    glColor4ub(255, 255, 255, 255);

    // Slices are drawn side by side into tiles of one target and read back a batch at a time:
    // every read-back waits for the rasteriser, so fewer of them cost less. Each tile is its
    // own viewport and scissor box, so a contour past the image's edge stays in its tile.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const GLsizei tilesX = std::clamp(maxSize / w, 1, 4), tilesY = std::clamp(maxSize / h, 1, 4);
    SliceTarget slice(w * tilesX, h * tilesY);
    if (!CheckFramebufferStatus())
        return;
    const GLenum attachment = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &attachment);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    const size_t sliceSize = static_cast<size_t>(w) * static_cast<size_t>(h);
    const int imageSize[3] = {w, h, static_cast<int>(d)};
    const double spacingXYZ[3] = {sx, sy, sz};
    struct Pending {
        Structure::Pointer structure;
        std::future<std::shared_ptr<VolumeTextureObject>> object;
    };
    // Objects join the volume in region order. Their surfaces are made on workers, so VTK is set
    // up here first.
    SetUpVtk();
    std::deque<Pending> pending;
    auto addOldest = [&] {
        Pending oldest = std::move(pending.front());
        pending.pop_front();
        const std::shared_ptr<VolumeTextureObject> object = oldest.object.get();
        if (!object)
            return;
        object->color = oldest.structure->Color;
        object->displayName = oldest.structure->Name;
        object->lookupName = oldest.structure->Name;
        object->description = "Region of Interest";
        target->AddObject(object);
    };
    // The slices are read back as the target's bytes into one coverage volume that serves every
    // region (a quarter of a float mask's memory and read-back traffic): a slice is read back
    // whole or, when the region leaves it empty after an earlier one filled it, cleared. Only
    // the filled box of a region is widened to floats for its surface.
    std::vector<uint8_t> coverage;
    std::vector<bool> written(d, false);
    for (size_t index = 0; index < series->GetNumberOfStructures(); ++index) {
        const Structure::Pointer structure = series->GetStructure(index);
        const std::vector<PlacedContour> contours = PlaceContours(*structure, frame);
        if (contours.empty())
            continue;
        try {
            if (coverage.empty())
                coverage.assign(sliceSize * d, 0);
        } catch (const std::bad_alloc&) {
            Log("RT region " + std::to_string(index + 1) + ": no memory for its mask; skipped");
            continue;
        }
        VoxelBox box;
        const size_t batch = static_cast<size_t>(tilesX) * static_cast<size_t>(tilesY);
        std::vector<bool> drawn(batch);
        for (size_t first = 0; first < d; first += batch) {
            const size_t count = std::min(batch, d - first);
            for (size_t t = 0; t < count; ++t) {
                const double z = static_cast<double>(first + t) * sz;
                drawn[t] = false;
                for (const PlacedContour& contour : contours) {
                    if (std::fabs(contour.height - z) >= sz / 2.0)
                        continue;
                    if (!drawn[t]) {
                        const GLint x = static_cast<GLint>(t % static_cast<size_t>(tilesX)) * w;
                        const GLint y = static_cast<GLint>(t / static_cast<size_t>(tilesX)) * h;
                        glViewport(x, y, w, h);
                        glScissor(x, y, w, h);
                        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
                        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                        drawn[t] = true;
                    }
                    FillContour(contour);
                }
            }
            // A slice without a contour stays empty: no draw and no read-back.
            for (size_t t = 0; t < count; ++t) {
                const size_t k = first + t;
                uint8_t* slice = coverage.data() + k * sliceSize;
                if (drawn[t]) {
                    const GLint x = static_cast<GLint>(t % static_cast<size_t>(tilesX)) * w;
                    const GLint y = static_cast<GLint>(t / static_cast<size_t>(tilesX)) * h;
                    glReadPixels(x, y, w, h, GL_RED, GL_UNSIGNED_BYTE, slice);
                    box.AddSlice(slice, w, h, static_cast<int>(k));
                } else if (written[k]) {
                    std::fill(slice, slice + sliceSize, uint8_t{0});
                }
                written[k] = drawn[t];
            }
        }

        if (observer) {
            std::vector<float> mask(coverage.size());
            std::transform(coverage.begin(), coverage.end(), mask.begin(), ToMaskValue);
            observer(index, mask);
        }
        // A mask without a filled voxel has no surface.
        if (box.Empty())
            continue;
        box.Grow(imageSize);
        std::vector<float> voxels;
        try {
            voxels = BoxVoxels(coverage, box, static_cast<size_t>(w), static_cast<size_t>(h));
        } catch (const std::bad_alloc&) {
            // The surfaces under way free theirs first.
            while (!pending.empty())
                addOldest();
            voxels = BoxVoxels(coverage, box, static_cast<size_t>(w), static_cast<size_t>(h));
        }
        if (pending.size() == SurfacesInFlight)
            addOldest();
        // Where no thread can be started, the surface is made when it is collected.
        pending.push_back({structure, std::async(std::launch::async | std::launch::deferred,
                                                 [voxels = std::move(voxels), box, &imageSize, &spacingXYZ, &frame] {
                                                     return MakeRegionObject(voxels, box, imageSize, spacingXYZ, frame);
                                                 })});
    }
    while (!pending.empty())
        addOldest();
}

void RegisterRTForm() {
    RegisterToolForm("RTForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* { return new RTForm(parent, name, top, left, width, height); });
}
