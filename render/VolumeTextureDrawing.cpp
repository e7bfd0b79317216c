// The drawing side of VolumeTexture: view-aligned proxy slices for the 3-D path (one volume
// alone or several interleaved triangle by triangle), the slice and image passes between
// their hooks, and the object passes, whole or capped.
#include <GL/glew.h>

#include <glm/common.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <optional>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "render/BasicVolumeTexture.h"
#include "render/GLHelpers.h"
#include "render/VolumeTexture.h"
#include "render/VolumeTextureObject.h"
#include "render/VoxelFootprint.h"

namespace {

// One box edge as the slicer uses it: two corner numbers into the ProxyCorners array, and the two
// faces that meet at the edge as bits. The masks let BuildProxySlices put the cut points in order
// around the polygon without any angle computation.
struct ProxyEdge {
    int a, b;
    int faces;
    // Index into the current plane's cut points, or -1 while the plane does not cut this edge.
    int point;
};

// Corner numbers and face masks of the proxy box's twelve edges (one bit per face).
constexpr ProxyEdge EdgeTable[12] = {{0, 1, 18, -1}, {1, 2, 24, -1}, {2, 3, 17, -1}, {3, 0, 20, -1},
                                     {4, 5, 34, -1}, {5, 6, 40, -1}, {6, 7, 33, -1}, {7, 4, 36, -1},
                                     {1, 5, 10, -1}, {2, 6, 9, -1},  {3, 7, 5, -1},  {0, 4, 6, -1}};

// The corner order is fixed by EdgeTable: 0 to 3 go round the low-z face and 4 to 7 stand above
// them in the same order, so edge {1, 5} runs along z at high x and low y. Reordering the corners
// breaks both the edges and their face masks.
std::array<glm::dvec4, 8> ProxyCorners(const glm::dvec3& lo, const glm::dvec3& hi) {
    return {glm::dvec4(lo.x, lo.y, lo.z, 1), glm::dvec4(hi.x, lo.y, lo.z, 1), glm::dvec4(hi.x, hi.y, lo.z, 1),
            glm::dvec4(lo.x, hi.y, lo.z, 1), glm::dvec4(lo.x, lo.y, hi.z, 1), glm::dvec4(hi.x, lo.y, hi.z, 1),
            glm::dvec4(hi.x, hi.y, hi.z, 1), glm::dvec4(lo.x, hi.y, hi.z, 1)};
}

// The plane stack in eye space. Plane k lies at farZ - k * step, where step carries the sign of
// the direction, so counting k up moves from the farthest corner towards the nearest.
struct ProxyDepth {
    double farZ = 0.0;
    double step = 0.0;
    // Planes of the stack as a double (the loop runs ceil(count) planes).
    double count = 0.0;
};

// Near and far are judged by absolute eye depth, because the eye looks along negative z. With
// corner depths from -10 to -2 and spacing 1, d is -8, so farZ is -10, step is -1 and count is 9.
// A spacing of 0 would divide by zero here, so ProxySpacingValid rejects it before calling.
ProxyDepth MeasureProxy(const std::array<glm::dvec4, 8>& eye, double spacing) {
    int nearest = 0, farthest = 0;
    for (int i = 1; i < 8; ++i) {
        if (std::fabs(eye[i].z) < std::fabs(eye[nearest].z))
            nearest = i;
        if (std::fabs(eye[i].z) > std::fabs(eye[farthest].z))
            farthest = i;
    }
    const double d = eye[farthest].z - eye[nearest].z;
    return {eye[farthest].z, spacing * (d < 0.0 ? -1.0 : 1.0), std::fabs(d / spacing) + 1.0};
}

// The modelview is applied to the corners once, so that the slicing planes become planes of
// constant z in the result.
std::array<glm::dvec4, 8> EyeCorners(const glm::dvec3& lo, const glm::dvec3& hi, const glm::dmat4& modelview) {
    auto corners = ProxyCorners(lo, hi);
    for (auto& corner : corners)
        corner = modelview * corner;
    return corners;
}

} // namespace

// Passes on the widened box: a maxSize of 100 along an axis gives -50 to 150 there.
// BuildProxySlices uses the same bounds, so the answer holds for the slices it would build.
bool ProxySpacingValid(const glm::dvec3& maxSize, double spacing, const glm::dmat4& modelview) {
    return ProxySpacingValid(-0.5 * maxSize, 1.5 * maxSize, spacing, modelview);
}

bool ProxySpacingValid(const glm::dvec3& low, const glm::dvec3& high, double spacing, const glm::dmat4& modelview) {
    // A NaN spacing is caught by the finite test, since a comparison with 0 alone would let it
    // through.
    if (!std::isfinite(spacing) || spacing <= 0.0)
        return false;
    // The count depends on the view, so the same spacing can pass for one modelview and fail for
    // another. A depth range of 100 with spacing 0.005 gives 20001 planes and is refused. The
    // finite test also catches a modelview holding NaN and a quotient that overflows.
    const double count = MeasureProxy(EyeCorners(low, high, modelview), spacing).count;
    return std::isfinite(count) && std::ceil(count) <= MaximumProxySlices;
}

std::vector<glm::vec4> BuildProxySlices(const glm::dvec3& maxSize, double spacing, const glm::dmat4& modelview) {
    return BuildProxySlices(-0.5 * maxSize, 1.5 * maxSize, spacing, modelview);
}

std::vector<glm::vec4> BuildProxySlices(const glm::dvec3& low, const glm::dvec3& high, double spacing,
                                        const glm::dmat4& modelview) {
    std::vector<glm::vec4> vertices;
    // This check also guarantees that the plane loop ends: with a NaN count its exit comparison
    // would never be true.
    if (!ProxySpacingValid(low, high, spacing, modelview))
        return vertices;
    // The cutting is done in eye space, but the vertices are returned in drawing space, so the
    // modelview that OpenGL applies at draw time puts them back on their view-aligned planes.
    const glm::dmat4 inverse = glm::inverse(modelview);
    const auto eye = EyeCorners(low, high, modelview);
    const ProxyDepth depth = MeasureProxy(eye, spacing);
    // Room for two triangles per plane, the four-sided case. A plane can cut a box in up to six
    // points, which makes four triangles, and the vector then grows by itself.
    vertices.reserve(static_cast<size_t>(6.0 * depth.count));
    std::vector<glm::dvec4> points;
    // Counting starts at 1, so no plane is spent on the farthest corner itself. With farZ -10,
    // step -1 and count 9, the planes lie at -9 to -1; the one at -2 touches the nearest corner
    // and the one at -1 cuts nothing.
    for (int k = 1;; ++k) {
        const double planeZ = depth.farZ - k * depth.step;
        points.clear();
        ProxyEdge edges[12];
        // Each plane needs a fresh copy of the table, because the sort and the swaps below reorder
        // the edges.
        std::copy(std::begin(EdgeTable), std::end(EdgeTable), edges);
        for (auto& edge : edges) {
            edge.point = -1;
            const glm::dvec4& va = eye[edge.a];
            const glm::dvec4& vb = eye[edge.b];
            const double denom = vb.z - va.z;
            // An edge parallel to the plane has no single cut point. When it lies in the plane,
            // the edges that meet its ends supply those points.
            if (denom == 0.0)
                continue;
            // Position of the cut along the edge, 0 at corner a and 1 at corner b. Both ends
            // count, so a plane through a corner gets a point from each non-parallel edge that
            // meets there.
            const double t = (planeZ - va.z) / denom;
            if (t < 0.0 || t > 1.0)
                continue;
            edge.point = static_cast<int>(points.size());
            points.push_back(va + t * (vb - va));
        }
        // Largest point index first, entries without a point last; stable.
        std::stable_sort(std::begin(edges), std::end(edges),
                         [](const ProxyEdge& x, const ProxyEdge& y) { return x.point > y.point; });
        std::vector<int> polygon;
        // Stops at 10 because the step below writes to edges[p + 1], and 11 is the last entry.
        for (int p = 0; p <= 10; ++p) {
            if (edges[p].point < 0)
                break;
            polygon.push_back(edges[p].point);
            for (int q = p + 1; q < 12; ++q) {
                // Neighbouring corners of the cut polygon lie on a common box face, so the next
                // edge must share a face bit with the current one: masks 18 and 24 share bit 16,
                // the low-z face. Swapping it into place p + 1 chains the points around the
                // outline; in unsorted order the triangles could cross.
                if (edges[q].point >= 0 && (edges[q].faces & edges[p].faces) != 0) {
                    std::swap(edges[p + 1], edges[q]);
                    break;
                }
            }
        }
        // A triangle fan from the first point: four points give (0, 1, 2) and (0, 2, 3). Writing q
        // + 2 on the left keeps the unsigned size from wrapping when the plane gave fewer than
        // three points.
        for (size_t q = 0; q + 2 < polygon.size(); ++q)
            for (int corner : {polygon[0], polygon[q + 1], polygon[q + 2]})
                vertices.push_back(glm::vec4(inverse * points[static_cast<size_t>(corner)]));
        if (depth.count <= k)
            break;
    }
    return vertices;
}

glm::dmat4 VolumeTexture::GetSliceMatrix() {
    const glm::dvec3 size = GetSize();
    const glm::dvec3 offset = GetCentringOffset();
    // glm::translate multiplies on the right, so a point is first moved by the offset, then by
    // minus half the size, and only then goes through the inverse transform.
    return glm::translate(glm::translate(GetInverseTransform(), -size * 0.5), offset);
}

// The caller holds the volume-list lock, as the loop reads volumes_. The current modelview is
// multiplied in place, also when the answer is false, so both callers create a GL::ScopedMatrix
// first.
bool VolumeTexture::EnterDrawingSpace(double spacing) {
    const glm::dvec3 size = GetSize();
    const glm::dvec3 offset = GetCentringOffset();
    const glm::dvec3 maxSize = GetMaxSize();
    // The proxy box reaches every volume's voxels wherever its matrices place them (a handed-over
    // scan may lie far off the set's centre), and at least the set's widened box.
    glm::dvec3 low = -0.5 * maxSize, high = 1.5 * maxSize;
    // The same centring matrix that the draw methods pass to Bind, so the box is measured for the
    // placement that is drawn.
    const glm::dmat4 centred = glm::translate(glm::dmat4(1.0), -size * 0.5);
    for (const auto& volume : volumes_) {
        if (!volume)
            continue;
        // Texture matrix times centring takes drawing space to texture coordinates; its inverse
        // takes the corners of the unit texture cube back to where the voxels lie.
        const glm::dmat4 toDrawing = glm::inverse(volume->GetTextureCoordinateMatrix() * centred);
        for (int k = 0; k < 8; ++k) {
            // The three bits of k choose the corner: k = 5 gives (1, 0, 1).
            const glm::dvec4 corner = toDrawing * glm::dvec4(k & 1, (k >> 1) & 1, (k >> 2) & 1, 1.0);
            // A texture matrix without an inverse can give infinite or NaN corners. They are left
            // out so that they cannot spoil the box for the other volumes.
            if (!std::isfinite(corner.x) || !std::isfinite(corner.y) || !std::isfinite(corner.z))
                continue;
            low = glm::min(low, glm::dvec3(corner));
            high = glm::max(high, glm::dvec3(corner));
        }
    }
    glMatrixMode(GL_MODELVIEW);
    // OpenGL applies the last call first: a point is centred on the set, transformed, moved back
    // and then shifted by the centring offset, which makes the transform act about the set's
    // centre. With size 100, offset 10 and an identity transform, x = 50 goes to 0, back to 50 and
    // ends at 40.
    glTranslated(-offset.x, -offset.y, -offset.z);
    glTranslated(size.x * 0.5, size.y * 0.5, size.z * 0.5);
    glMultMatrixd(glm::value_ptr(GetTransform()));
    glTranslated(-size.x * 0.5, -size.y * 0.5, -size.z * 0.5);
    glm::dmat4 modelview;
    // Read back from OpenGL because it includes the view the caller had already loaded. The slices
    // must face that complete view.
    glGetDoublev(GL_MODELVIEW_MATRIX, glm::value_ptr(modelview));
    if (!ProxySpacingValid(low, high, spacing, modelview)) {
        // A bad spacing would fail again at every redraw, so the flag holds back repeats of the
        // message.
        if (!spacingLogged_)
            Log(FormatString("* %d|VolumeTexture::DrawVolume Invalid slice spacing", __LINE__));
        spacingLogged_ = true;
        return false;
    }
    // The first build also runs for an identity view, which the cache alone would skip.
    if (proxyBuilds_ == 0 || modelview != cachedModelview_ || low != cachedLow_ || high != cachedHigh_) {
        cachedModelview_ = modelview;
        cachedLow_ = low;
        cachedHigh_ = high;
        sliceVertices_ = BuildProxySlices(low, high, spacing, modelview);
        ++proxyBuilds_;
    }
    return true;
}

namespace {

// Blending and the depth test stay on for the caller afterwards.
void EnableSliceArrays(const std::vector<glm::vec4>& vertices) {
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Positions and texture coordinates are the same numbers, read from the same storage. OpenGL
    // keeps only the pointer, so the vector must not change or be freed before the last draw.
    glVertexPointer(4, GL_FLOAT, 0, vertices.data());
    glTexCoordPointer(4, GL_FLOAT, 0, vertices.data());
}

void DisableSliceArrays() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The footprint of a volume whose program draws nothing outside its voxels, else none.
std::optional<VoxelFootprint> FootprintOf(BasicVolumeTexture& volume, const glm::dmat4& matrix,
                                          const glm::dmat4& modelview) {
    if (!volume.DrawsOnlyInsideVoxels())
        return std::nullopt;
    // Projection and viewport are taken from the current OpenGL state, so this must run while the
    // state used for the drawing is in place.
    glm::dmat4 projection;
    glGetDoublev(GL_PROJECTION_MATRIX, glm::value_ptr(projection));
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    const Texture& texture = volume.volumeTexture;
    return FindVoxelFootprint(volume.GetTextureCoordinateMatrix() * matrix,
                              glm::ivec3(texture.width, texture.height, texture.depth), modelview, projection,
                              {viewport[0], viewport[1], viewport[2], viewport[3]});
}

// How deep the box tree is read for the parts of a volume that hold values above 0.
constexpr int32_t ValuedBoxDepth = 4;

// The part of the window where a slab of eye-space depths crosses a valued part, a pixel wider;
// none when it crosses none.
std::optional<std::array<int32_t, 4>> ValuedWindow(const std::vector<VoxelFootprint>& parts, double low, double high,
                                                   const std::array<int32_t, 4>& window) {
    // The limits start inside out, so that a slab crossing no part ends with x1 below x0 and gives
    // none.
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const VoxelFootprint& part : parts) {
        if (high < part.minimumZ || low > part.maximumZ)
            continue;
        const auto crossing = part.WindowBetween(low, high);
        // One part without a known crossing makes the union unknown, so the whole window is used
        // rather than cutting off voxels.
        if (!crossing)
            return window;
        const std::array<int32_t, 4>& c = *crossing;
        if (c[2] <= 0 || c[3] <= 0)
            continue;
        // Union of the crossings as corners: {10, 10, 20, 20} and {40, 5, 10, 10} give x 10 to 50
        // and y 5 to 30, returned as {10, 5, 40, 25} once clipped to the window.
        x0 = std::min(x0, c[0]);
        y0 = std::min(y0, c[1]);
        x1 = std::max(x1, c[0] + c[2]);
        y1 = std::max(y1, c[1] + c[3]);
    }
    x0 = std::max(x0, window[0]);
    y0 = std::max(y0, window[1]);
    x1 = std::min(x1, window[0] + window[2]);
    y1 = std::min(y1, window[1] + window[3]);
    if (x1 <= x0 || y1 <= y0)
        return std::nullopt;
    return std::array<int32_t, 4>{x0, y0, x1 - x0, y1 - y0};
}

} // namespace

void VolumeTexture::DrawVolume(const VolumePointer& volume, double opacity, double spacing) {
    ScopedLock lock(volumeLock_);
    if (volumes_.empty())
        return;
    glMatrixMode(GL_MODELVIEW);
    GL::ScopedMatrix pushed;
    if (!EnterDrawingSpace(spacing))
        return;
    GL::ScopedClientAttrib clientState(GL_CLIENT_ALL_ATTRIB_BITS);
    EnableSliceArrays(sliceVertices_);
    if (volume) {
        const glm::dmat4 matrix = glm::translate(glm::dmat4(1.0), -GetSize() * 0.5);
        const std::optional<VoxelFootprint> footprint = FootprintOf(*volume, matrix, cachedModelview_);
        const auto triangles = static_cast<GLint>(sliceVertices_.size() / 3);
        // The slices are ordered by depth, so those that reach the voxels are one run.
        GLint first = 0, last = triangles - 1;
        // Trims both ends: with ten triangles of which 0 to 2 and 8 to 9 miss, first is 3 and last
        // is 7. When all miss, first passes last and nothing is drawn below.
        if (footprint) {
            while (first <= last && footprint->Misses(&sliceVertices_[size_t(first) * 3], cachedModelview_))
                ++first;
            while (last >= first && footprint->Misses(&sliceVertices_[size_t(last) * 3], cachedModelview_))
                --last;
        }
        const GL::ScissorState scissor;
        // The parts of the box where a voxel is above 0: a slice draws only where it crosses one.
        std::vector<VoxelFootprint> valued;
        bool valuedKnown = false;
        if (footprint && footprint->window) {
            std::vector<std::pair<glm::dvec3, glm::dvec3>> boxes;
            valuedKnown = volume->ValuedBoxes(ValuedBoxDepth, boxes);
            const Texture& texture = volume->volumeTexture;
            const glm::ivec3 texels(texture.width, texture.height, texture.depth);
            const glm::dmat4 toTexture = volume->GetTextureCoordinateMatrix() * matrix;
            for (size_t i = 0; valuedKnown && i < boxes.size(); ++i) {
                auto part = FindVoxelFootprint(toTexture, texels, boxes[i].first, boxes[i].second, cachedModelview_,
                                               footprint->projection, footprint->viewport);
                // The list is used only when complete. A part without a window ends the loop and
                // the runs keep their plain windows, since a list with gaps would hide voxels.
                if (!part || !part->window)
                    valuedKnown = false;
                else
                    valued.push_back(*part);
            }
        }
        volume->Bind(opacity * 0.5, matrix, true);
        if (footprint && footprint->window) {
            // Each slice only where it crosses the voxels; the triangles of one slice share a
            // window and go in one draw.
            GLint runStart = first, runEnd = first;
            // Eye-depth range of the run, kept because ValuedWindow needs the slab that all its
            // triangles cover.
            double runLow = INFINITY, runHigh = -INFINITY;
            std::optional<std::array<int32_t, 4>> runWindow;
            // Draws triangles runStart up to but not including runEnd: with 3 and 4 in the run,
            // that is six vertices from vertex 9. An empty run returns at once, which covers the
            // first call, made before any run exists.
            const auto drawRun = [&] {
                if (runEnd <= runStart || !runWindow || (*runWindow)[2] <= 0 || (*runWindow)[3] <= 0)
                    return;
                std::optional<std::array<int32_t, 4>> window = runWindow;
                if (valuedKnown)
                    window = ValuedWindow(valued, runLow, runHigh, *runWindow);
                if (!window)
                    return;
                scissor.Narrow(window);
                glDrawArrays(GL_TRIANGLES, runStart * 3, (runEnd - runStart) * 3);
            };
            for (GLint triangle = first; triangle <= last; ++triangle) {
                const glm::vec4* vertices = &sliceVertices_[size_t(triangle) * 3];
                auto window = footprint->WindowOf(vertices, cachedModelview_);
                if (!window)
                    window = footprint->window;
                double low = INFINITY, high = -INFINITY;
                for (int i = 0; i < 3; ++i) {
                    // The three vertices come from one plane, so their eye depths differ only by
                    // rounding; the range grows when slices with equal windows join a run.
                    const double z = (cachedModelview_ * glm::dvec4(vertices[i])).z;
                    low = std::min(low, z);
                    high = std::max(high, z);
                }
                // Only neighbouring triangles are joined, so the back-to-front order that blending
                // relies on is kept.
                if (triangle == runEnd && window == runWindow) {
                    ++runEnd;
                    runLow = std::min(runLow, low);
                    runHigh = std::max(runHigh, high);
                    continue;
                }
                drawRun();
                runStart = triangle;
                runEnd = triangle + 1;
                runWindow = window;
                runLow = low;
                runHigh = high;
            }
            // The loop draws a run only when the next one starts, so the last run is still waiting
            // here.
            drawRun();
        } else if (first <= last) {
            glDrawArrays(GL_TRIANGLES, first * 3, (last - first + 1) * 3);
        }
        volume->Unbind();
    }
    DisableSliceArrays();
}

void VolumeTexture::DrawAllVolumes(double opacity, double spacing) {
    ScopedLock lock(volumeLock_);
    if (volumes_.empty())
        return;
    if (volumes_.size() == 1) {
        // DrawVolume takes volumeLock_ again on this thread, so the lock has to be re-entrant.
        DrawVolume(volumes_[0], opacity, spacing);
        return;
    }
    glMatrixMode(GL_MODELVIEW);
    GL::ScopedMatrix pushed;
    if (!EnterDrawingSpace(spacing))
        return;
    GL::ScopedClientAttrib clientState(GL_CLIENT_ALL_ATTRIB_BITS);
    EnableSliceArrays(sliceVertices_);
    const glm::dmat4 matrix = glm::translate(glm::dmat4(1.0), -GetSize() * 0.5);
    const auto triangles = static_cast<GLint>(sliceVertices_.size() / 3);
    std::vector<std::optional<VoxelFootprint>> footprints;
    footprints.reserve(volumes_.size());
    // Hidden and empty entries still get a place, which keeps footprints[v] in step with
    // volumes_[v].
    for (const auto& volume : volumes_)
        footprints.push_back(volume && !volume->hidden ? FootprintOf(*volume, matrix, cachedModelview_) : std::nullopt);
    const GL::ScissorState scissor;
    const BasicVolumeTexture* lastBound = nullptr;
    const BasicVolumeTexture* lastShown = nullptr;
    // Triangles are the outer loop so that every shown volume blends triangle k before any blends
    // k + 1. Drawing volume by volume would put the whole of one over the other regardless of
    // depth, and is why each draw needs its own Bind.
    for (GLint triangle = 0; triangle < triangles; ++triangle) {
        for (size_t v = 0; v < volumes_.size(); ++v) {
            const auto& volume = volumes_[v];
            if (!volume || volume->hidden)
                continue;
            // Noted before the skip tests: it names the volume that would have drawn last, while
            // lastBound names the one that did.
            lastShown = volume.get();
            const std::optional<VoxelFootprint>& footprint = footprints[v];
            if (footprint && footprint->Misses(&sliceVertices_[size_t(triangle) * 3], cachedModelview_))
                continue;
            const auto window =
                footprint ? footprint->WindowOf(&sliceVertices_[size_t(triangle) * 3], cachedModelview_) : std::nullopt;
            if (window && ((*window)[2] <= 0 || (*window)[3] <= 0))
                continue;
            volume->Bind(opacity * 0.5, matrix, true);
            scissor.Narrow(window);
            glDrawArrays(GL_TRIANGLES, triangle * 3, 3);
            volume->Unbind();
            lastBound = volume.get();
        }
    }
    scissor.Restore();
    // A skipped last draw still leaves its volume's textures bound, as drawing every slice does.
    if (lastShown != nullptr && lastShown != lastBound) {
        // If the final triangle misses the second of two volumes, lastBound is the first and
        // lastShown the second, which is then bound once more without drawing.
        for (const auto& volume : volumes_)
            if (volume.get() == lastShown) {
                volume->Bind(opacity * 0.5, matrix, true);
                volume->Unbind();
            }
    }
    DisableSliceArrays();
}

void VolumeTexture::DrawImages(int32_t slice, double opacity, const std::array<double, 8>& c) {
    // Same layout as the slice methods use, position, opacity, then four corner pairs, so the
    // axial hooks can read either kind of pass.
    const std::array<double, 10> d{static_cast<double>(slice), opacity, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
    BeginAxialPass(d);
    {
        const glm::dmat4 matrix = GetSliceMatrix();
        ScopedLock lock(volumeLock_);
        for (const auto& volume : volumes_) {
            if (!volume || !volume->textureReady)
                continue;
            SliceArguments arguments{matrix, slice, 0.0, opacity, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
            volume->DrawImage(arguments);
        }
    }
    EndAxialPass(d);
}

namespace {

enum SliceAxis { Axial, Sagittal, Coronal };

void DrawSliceOf(BasicVolumeTexture& volume, int axis, const SliceArguments& arguments) {
    switch (axis) {
    case Axial:
        volume.DrawAxialSlice(arguments);
        break;
    case Sagittal:
        volume.DrawSagittalSlice(arguments);
        break;
    default:
        volume.DrawCoronalSlice(arguments);
        break;
    }
}

} // namespace

void VolumeTexture::SlicePass(const std::array<double, 10>& d, const VolumePointer& volume, int axis) {
    const glm::dmat4 matrix = GetSliceMatrix();
    // Here the position goes in as the double d[0] and the integer slice is 0; DrawImages fills
    // them the other way round.
    const SliceArguments arguments{matrix, 0, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9]};
    ScopedLock lock(volumeLock_);
    if (volume) {
        // The asked-for volume is drawn even when hidden, and keeps its flag.
        const bool wasHidden = volume->hidden;
        // The flag changes only while volumeLock_ is held, so IsVolumeHidden on another thread
        // cannot see the temporary value.
        volume->hidden = false;
        DrawSliceOf(*volume, axis, arguments);
        volume->hidden = wasHidden;
        return;
    }
    for (const auto& entry : volumes_)
        if (entry && entry->textureReady)
            DrawSliceOf(*entry, axis, arguments);
}

void VolumeTexture::DrawAxialSlice(const std::array<double, 10>& d, const VolumePointer& volume) {
    // The hooks run outside volumeLock_, and also when the pass finds no volume to draw.
    BeginAxialPass(d);
    SlicePass(d, volume, Axial);
    EndAxialPass(d);
}

void VolumeTexture::DrawSagittalSlice(const std::array<double, 10>& d, const VolumePointer& volume) {
    BeginSagittalPass(d);
    SlicePass(d, volume, Sagittal);
    EndSagittalPass(d);
}

void VolumeTexture::DrawCoronalSlice(const std::array<double, 10>& d, const VolumePointer& volume) {
    BeginCoronalPass(d);
    SlicePass(d, volume, Coronal);
    EndCoronalPass(d);
}

// Serves two ways of drawing. With multiply, the matrix goes onto the modelview and each object
// draws itself whole; with planes, the modelview stays as the caller left it and each object
// receives the matrix together with the planes.
void VolumeTexture::ObjectPass(const glm::dmat4* multiply, ClipPlaneSet* planes, const glm::dmat4& matrix) {
    glMatrixMode(GL_MODELVIEW);
    GL::ScopedMatrix pushed;
    GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    if (multiply)
        glMultMatrixd(glm::value_ptr(*multiply));
    GL::ScopedClientAttrib clientState(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_PRIMITIVE_RESTART);
    // An index of 0xFFFFFFFF ends the current primitive and starts the next, so it cannot serve as
    // a vertex number.
    glPrimitiveRestartIndex(0xFFFFFFFFu);
    PrimitiveRestartFlag = true;
    {
        ScopedLock lock(objectLock_);
        for (const auto& object : objects_) {
            if (!object)
                continue;
            if (planes)
                object->DrawCappedWithMatrix(object->color.data(), *planes, glm::value_ptr(matrix));
            else
                object->Draw3D();
        }
    }
    PrimitiveRestartFlag = false;
    glDisable(GL_PRIMITIVE_RESTART);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

void VolumeTexture::DrawObjects() {
    // The object frame applies first, then the set's transform. Both are fetched before ObjectPass
    // takes the object-list lock.
    const glm::dmat4 m = GetTransform() * GetObjectFrame();
    ObjectPass(&m, nullptr, m);
}

void VolumeTexture::DrawObjectsTransformed(const glm::dmat4& matrix) {
    const glm::dmat4 m = matrix * GetTransform() * GetObjectFrame();
    ObjectPass(&m, nullptr, m);
}

void VolumeTexture::DrawObjectsCapped(ClipPlaneSet& planes, const glm::dmat4& matrix) {
    // Nothing is multiplied onto the modelview here; the combined matrix reaches the objects as an
    // argument, so adding it to the modelview too would apply it twice.
    ObjectPass(nullptr, &planes, matrix * GetTransform() * GetObjectFrame());
}
