/*
 * Keeps a volume's voxels, matrices and spacing, and turns them into what drawing needs: a 3D
 * texture, a box tree with its display list, a histogram and shader uniforms. Prepare drives this
 * work once and then returns early until textureReady is cleared, as NormalizeVoxels does. Methods
 * holding volumeLock call others that take it again, so the lock must be re-entrant. Unless the
 * voxels are to be kept, Prepare frees them at the end, after which operations that need them
 * refuse through RefuseReleased.
 */
#include "render/BasicVolumeTexture.h"

#include <GL/glew.h>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>
#include <vector>

#include "foundation/Log.h"
#include "foundation/Sha.h"
#include "foundation/StringHelpers.h"
#include "gui/GLWindow.h"
#include "render/GLNameRelease.h"
#include "render/Shader.h"
#include "render/VolumePrograms.h"

// Returns 0 for a format it does not know; Components raises that to 1 so that voxel counts do not
// collapse to zero.
int32_t ComponentsOfPixelFormat(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case GL_LUMINANCE:
    case GL_RED:
    case GL_ALPHA:
        return 1;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
        return 3;
    case GL_RGBA:
        return 4;
    default:
        return 0;
    }
}

// sizeDirection starts as the unit diagonal and keeps that value until Prepare finds a usable
// size.
BasicVolumeTexture::BasicVolumeTexture()
    : pixelType(GL_FLOAT), pixelFormat(GL_LUMINANCE), internalFormat(GL_LUMINANCE16),
      sizeDirection(glm::dvec3(1.0) / std::sqrt(3.0)) {
    // -1 is GL's location for a uniform that does not exist, and GL ignores values set to it.
    uniformLocations.fill(-1);
    UpdateBounds();
}

// The names may have been made in different contexts, so each goes with its own serial.
BasicVolumeTexture::~BasicVolumeTexture() {
    ReleaseTextureName(volumeTexture.name, volumeSerial_);
    ReleaseTextureName(sliceTexture.name, sliceSerial_);
    ReleaseListName(boxTree.displayList, treeListSerial_);
}

int32_t BasicVolumeTexture::Components() const {
    return std::max(ComponentsOfPixelFormat(pixelFormat), 1);
}

void BasicVolumeTexture::AllocateVoxels() {
    ScopedLock lock(volumeLock);
    // Negative sides count as 0. The product is formed in size_t because 2048 x 2048 x 1024
    // already exceeds 32 bits.
    const auto count = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) *
                       static_cast<size_t>(std::max(depth, 0)) * static_cast<size_t>(Components());
    // resize keeps values already present; only added voxels are zero.
    voxels.resize(count, 0.0f);
    voxelsReleased_ = false;
}

// Takes effect when Prepare next reaches its end; voxels already freed do not come back.
void BasicVolumeTexture::SetKeepVoxels(bool keep) {
    ScopedLock lock(volumeLock);
    keepVoxels_ = keep;
}

bool BasicVolumeTexture::GetKeepVoxels() {
    ScopedLock lock(volumeLock);
    return keepVoxels_;
}

bool BasicVolumeTexture::VoxelsReleased() {
    ScopedLock lock(volumeLock);
    return voxelsReleased_;
}

// True tells the caller to stop. The line and name are the caller's, and each operation is logged
// once per volume, so repeated calls do not flood the log.
bool BasicVolumeTexture::RefuseReleased(int line, const char* operation) {
    ScopedLock lock(volumeLock);
    if (!voxelsReleased_)
        return false;
    if (refusals_.insert(operation).second)
        Log(FormatString("* %d|%s Voxels released", line, operation));
    return true;
}

void BasicVolumeTexture::SetParent(const std::weak_ptr<VolumeParent>& parent) {
    ScopedLock lock(parentLock_);
    // Held weakly: the volume does not keep its parent alive, and GetParent returns null once the
    // parent is gone.
    parent_ = parent;
}

std::shared_ptr<VolumeParent> BasicVolumeTexture::GetParent() {
    ScopedLock lock(parentLock_);
    return parent_.lock();
}

glm::dmat4 BasicVolumeTexture::GetTextureMatrix() {
    ScopedLock lock(volumeLock);
    return textureMatrix;
}

glm::dmat4 BasicVolumeTexture::GetVolumeMatrix() {
    ScopedLock lock(volumeLock);
    return volumeMatrix;
}

// The two matrices are kept as inverses of each other, so the argument must be invertible.
// boxCorners do not follow until UpdateBounds runs.
void BasicVolumeTexture::SetVolumeMatrix(const glm::dmat4& matrix) {
    ScopedLock lock(volumeLock);
    volumeMatrix = matrix;
    textureMatrix = glm::inverse(matrix);
}

void BasicVolumeTexture::SetTextureMatrix(const glm::dmat4& matrix) {
    ScopedLock lock(volumeLock);
    textureMatrix = matrix;
    volumeMatrix = glm::inverse(matrix);
}

glm::dmat4 BasicVolumeTexture::GetPlacementMatrix() {
    ScopedLock lock(volumeLock);
    return placementMatrix;
}

// Also makes the placement the current texture matrix, replacing any movement held there. The user
// translation, rotation and scale keep their values; ResetTransform clears those.
void BasicVolumeTexture::SetPlacementMatrix(const glm::dmat4& matrix) {
    ScopedLock lock(volumeLock);
    placementMatrix = matrix;
    SetTextureMatrix(matrix);
}

glm::dmat4 BasicVolumeTexture::GetAlignmentMatrix() {
    ScopedLock lock(volumeLock);
    return alignmentMatrix;
}

void BasicVolumeTexture::SetAlignmentMatrix(const glm::dmat4& matrix) {
    ScopedLock lock(volumeLock);
    alignmentMatrix = matrix;
}

// SHA-1 over the raw float bytes, computed at the first call and then cached. Dimensions and
// spacing are not part of it, and once the voxels are freed it could only hash nothing, so it must
// be called before that.
std::string BasicVolumeTexture::GetIdentity() {
    if (identity.empty()) {
        SHA1 hash;
        hash.Update(voxels.data(), voxels.size() * sizeof(float));
        hash.Final();
        identity = hash.GetHex();
    }
    return identity;
}

glm::dmat4 BasicVolumeTexture::GetTextureCoordinateMatrix() {
    ScopedLock lock(volumeLock);
    // A zero extent (no spacing yet) counts as 1, so the matrix stays finite.
    const glm::dvec3 extent(size.x != 0.0 ? size.x : 1.0, size.y != 0.0 ? size.y : 1.0, size.z != 0.0 ? size.z : 1.0);
    const glm::dmat4 scale = glm::scale(glm::dmat4(1.0), 1.0 / extent);
    const glm::dmat4 translate = glm::translate(glm::dmat4(1.0), extent / 2.0);
    // Read from right to left: alignment, texture matrix, shift by half the extent, then scaling
    // to 0..1. With an extent of 200, -100 becomes 0, 0 becomes 0.5 and 100 becomes 1.
    return scale * translate * textureMatrix * alignmentMatrix;
}

// Returns to the placement; the alignment matrix is left as it is.
void BasicVolumeTexture::ResetTransform() {
    ScopedLock lock(volumeLock);
    userTranslation = glm::dvec3(0.0);
    userRotation = glm::dvec3(0.0);
    userScale = glm::dvec3(1.0);
    SetTextureMatrix(placementMatrix);
}

void BasicVolumeTexture::UpdateBounds() {
    ScopedLock lock(volumeLock);
    // The bits of k choose the corner of the unit cube, x from bit 2, y from bit 1 and z from bit
    // 0: k = 5 is (1, 0, 1).
    for (int k = 0; k < 8; ++k) {
        const glm::dvec4 corner((k & 4) ? 1.0 : 0.0, (k & 2) ? 1.0 : 0.0, (k & 1) ? 1.0 : 0.0, 1.0);
        boxCorners[static_cast<size_t>(k)] = textureMatrix * corner;
    }
}

bool BasicVolumeTexture::Prepare() {
    ScopedLock lock(volumeLock);
    // Changes to voxels or spacing have no effect here until textureReady is cleared.
    if (textureReady)
        return true;
    if (!GL::HasCurrentContext())
        return false;
    if (width <= 0 || height <= 0 || depth <= 0)
        return false;
    // A name from an earlier context is forgotten, not deleted: in the new context the same number
    // could belong to another texture.
    if (volumeSerial_ != GL::ContextSerial())
        volumeTexture.name = 0;
    volumeSerial_ = GL::ContextSerial();
    // Histogram channels made beside the upload, with their bin count (none when not made).
    std::vector<HistogramChannel> channels;
    // -1 means that no channels were made here, and BuildHistogram is called further down instead.
    int32_t channelBins = -1;
    if (voxels.empty()) {
        textureReady =
            UploadTexture3D(volumeTexture, nullptr, width, height, depth, pixelType, pixelFormat, internalFormat);
        // A volume with dimensions but no voxels gets the tree of one voxel.
        static const float DefaultVoxel = 0.0f;
        boxTree.Build(BoxTreeVolume{&DefaultVoxel, 1, 1, 1, 1}, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0);
        treeOfVoxels_ = false;
    } else {
        // The box tree and the histogram only read the voxels: they are made on a helper thread
        // while this one uploads.
        const BoxTreeVolume record{voxels.data(), width, height, depth, Components()};
        // Fetched before the helper starts, since the count may depend on the texture size limit
        // and the GL context is current on this thread, not on the helper.
        const int32_t bins = HistogramBinCount();
        const int32_t components = ComponentsOfInternalFormat(internalFormat);
        std::exception_ptr failure;
        // failure and channels are declared before the thread, so they outlive it even if the
        // upload throws and the jthread joins while unwinding.
        std::jthread reader([&] {
            try {
                boxTree.Build(record, BoxTreeDepth(width, 8), BoxTreeDepth(height, 8), BoxTreeDepth(depth, 4), 0, 1, 0,
                              1, 0, 1, 0, 0, 0);
                if (components > 0)
                    channels =
                        BuildHistogramChannels(bins, voxels.data(), voxels.size(), components, histogramBins > 1);
            } catch (...) {
                // An exception leaving a thread function would end the program, so it is carried
                // over and rethrown after the join.
                failure = std::current_exception();
            }
        });
        textureReady =
            UploadTexture3D(volumeTexture, voxels.data(), width, height, depth, pixelType, pixelFormat, internalFormat);
        // The tree, the channels and failure may be read only after this join.
        reader.join();
        if (failure)
            std::rethrow_exception(failure);
        treeOfVoxels_ = true;
        if (components > 0)
            channelBins = bins;
    }
    // Voxel counts times spacing: 512 voxels at 0.5 give 256. The spacing must therefore be final
    // before Prepare runs.
    size = glm::dvec3(width * spacing.x, height * spacing.y, depth * spacing.z);
    const double length = glm::length(size);
    // A zero or endless size keeps the previous direction instead of producing NaN.
    if (length > 0.0 && std::isfinite(length))
        sizeDirection = size / length;
    largestExtent = std::max(size.x, std::max(size.y, size.z));
    if (textureReady) {
        if (channelBins >= 0) {
            histogram.SetChannels(channelBins, std::move(channels));
            histogram.MakeDisplayCopy();
        } else {
            BuildHistogram();
        }
        BuildTreeDisplayList();
    }
    if (ShadersEnabled) {
        // Needs the histogram, whose bin count sets the table size. The programs are ensured
        // before SetShaderUniforms looks one up in VolumeShaders.
        UpdateTransferFunction();
        EnsureVolumePrograms();
        SetShaderUniforms(programIndex);
    }
    if (!keepVoxels_) {
        // The identity names the alignment file; it must outlive the voxels.
        if (!voxels.empty())
            GetIdentity();
        // Swapping with an empty vector gives the memory back; clear would keep the capacity.
        std::vector<float>().swap(voxels);
        voxelsReleased_ = true;
    }
    return textureReady;
}

void BasicVolumeTexture::BuildHistogram() {
    ScopedLock lock(volumeLock);
    if (RefuseReleased(__LINE__, "BasicVolumeTexture::BuildHistogram"))
        return;
    const int32_t bins = HistogramBinCount();
    const int32_t components = ComponentsOfInternalFormat(internalFormat);
    // An internal format without known components keeps the old channels and only refreshes the
    // display copy.
    if (components > 0)
        histogram.SetChannels(
            bins, BuildHistogramChannels(bins, voxels.data(), voxels.size(), components, histogramBins > 1));
    histogram.MakeDisplayCopy();
}

int32_t BasicVolumeTexture::HistogramBinCount() const {
    // Below 2 means automatic: with a texture limit of 16384 the count is 8192.
    return histogramBins < 2 ? GetMaxTextureSize() / 2 : histogramBins;
}

void BasicVolumeTexture::BuildTreeDisplayList() {
    if (!GL::HasCurrentContext())
        return;
    ScopedLock lock(volumeLock);
    // Culled again at each call so that the list follows the current threshold.
    boxTree.Cull(5, threshold, 1.0f);
    if (boxTree.displayList != 0 && treeListSerial_ != GL::ContextSerial())
        boxTree.displayList = 0;
    // An existing list keeps its name, and glNewList replaces its contents.
    if (boxTree.displayList == 0) {
        boxTree.displayList = glGenLists(1);
        treeListSerial_ = GL::ContextSerial();
        if (boxTree.displayList == 0)
            return;
    }
    glNewList(boxTree.displayList, GL_COMPILE);
    boxTree.Draw(5);
    glEndList();
}

void BasicVolumeTexture::SetShaderUniforms(int32_t index) {
    // An index out of range leaves programIndex and the locations untouched.
    if (index <= -1 || index >= static_cast<int32_t>(VolumeShaders.size()) || !ShadersEnabled)
        return;
    programIndex = index;
    const std::shared_ptr<Shader>& program = VolumeShaders[static_cast<size_t>(index)];
    if (!program)
        return;
    static const char* const Names[UniformCount] = {"Transfer",   "Threshold",    "Volume",   "Opacity",
                                                    "DepthScale", "TextureColor", "TexMatrix"};
    // The position in Names is the index in uniformLocations, so the order of the names must match
    // the code that reads the locations.
    for (int32_t i = 0; i < UniformCount; ++i)
        uniformLocations[static_cast<size_t>(i)] = program->GetUniformLocation(Names[i]);
}

void BasicVolumeTexture::UpdateTransferFunction() {
    if (!GL::HasCurrentContext())
        return;
    SetTableSize(static_cast<uint32_t>(std::max(histogram.GetBinCount(), 0)));
    UpdateLookupTable();
    BuildTreeDisplayList();
}

void BasicVolumeTexture::NormalizeVoxels() {
    ScopedLock lock(volumeLock);
    if (RefuseReleased(__LINE__, "BasicVolumeTexture::NormalizeVoxels"))
        return;
    // The image library's intensity rescaling to 0..1, in place.
    float minimum = 0.0f, maximum = 0.0f;
    if (!voxels.empty()) {
        const auto [low, high] = std::minmax_element(voxels.begin(), voxels.end());
        minimum = *low;
        maximum = *high;
    }
    // For values from -100 to 300 the scale is 0.0025 and the shift 0.25, so 100 becomes 0.5. In a
    // constant volume every voxel becomes 0, and the clamp catches rounding at the ends.
    double scale = 0.0;
    if (minimum != maximum)
        scale = 1.0 / (static_cast<double>(maximum) - minimum);
    else if (maximum != 0.0f)
        scale = 1.0 / maximum;
    const double shift = 0.0 - minimum * scale;
    for (float& v : voxels)
        v = static_cast<float>(std::clamp(v * scale + shift, 0.0, 1.0));
    if (!voxels.empty()) {
        const auto [low, high] = std::minmax_element(voxels.begin(), voxels.end());
        valueMinimum = *low;
        valueMaximum = *high;
    } else {
        valueMinimum = valueMaximum = 0.0;
    }
    // After rescaling the range is 1, which means half the largest texture side in BuildHistogram.
    histogramBins = static_cast<int32_t>(valueMaximum - valueMinimum);
    // A constant or empty volume has range 0 and gets a fixed count.
    if (histogramBins == 0)
        histogramBins = 2048;
    // Prepare returns at once while the texture is ready; the new values must be uploaded.
    textureReady = false;
    cachedSlice = -1;
    // Without a context the upload cannot happen here: the parent is told, and textureReady stays
    // false for a later Prepare. volumeLock is held during that call, so ClearPrepared must not
    // wait for a thread that needs this lock.
    if (GL::HasCurrentContext()) {
        Prepare();
    } else if (const auto parent = GetParent()) {
        parent->ClearPrepared();
    }
}
