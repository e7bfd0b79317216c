// One volume on the GPU: float voxels uploaded as a 3-D texture, with the matrix pair that
// places it, its SHA-1 identity, histogram, box tree and transfer function (its base), the
// alignment values the user sets for it, and the slice, image and box drawings. The volume
// file and alignment file functions live in VolumeFile.cpp and VolumeAlignment.cpp.
//
// Lock order: volume lock, then a transfer-function lock (never the reverse).
// Keep-voxels: Prepare releases the voxels unless SetKeepVoxels(true); afterwards every
// operation that needs them refuses with one "Voxels released" log line per operation.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/Locks.h"
#include "gui/Texture.h"
#include "render/BoxTree.h"
#include "render/Histogram.h"
#include "render/TransferFunction.h"
#include "render/VolumeParent.h"

// One slice drawing's arguments, passed by value to DrawImage, the slice operations and hooks.
struct SliceArguments {
    // The view's texture-space matrix that Bind combines with the volume's own.
    glm::dmat4 matrix{1.0};
    // DrawImage: the slice index (z).
    int32_t sliceIndex = 0;
    // Slice operations: the constant texture coordinate (0..1).
    double slicePosition = 0.0;
    // Slice operations: 0..1; DrawImage: its integer part modulo 256 is the image's alpha.
    double opacity = 1.0;
    // The ranges of the two texture coordinates that vary across the quad.
    double a0 = 0.0, a1 = 1.0, b0 = 0.0, b1 = 1.0;
    // The quad's corners in the view.
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

// Components of a voxel for a pixel format (GL_LUMINANCE, GL_RED, GL_ALPHA 1; GL_LUMINANCE_ALPHA
// 2; GL_RGB 3; GL_RGBA 4); 0 for any other format.
int32_t ComponentsOfPixelFormat(uint32_t pixelFormat);

class BasicVolumeTexture : public std::enable_shared_from_this<BasicVolumeTexture>, public UseTransferFunction {
  public:
    enum Uniform : int32_t { Transfer, Threshold, Volume, Opacity, DepthScale, TextureColor, TexMatrix, UniformCount };

    BasicVolumeTexture();
    // GL names go where it is safe (posted to GLTaskQueue without a context).
    ~BasicVolumeTexture() override;
    BasicVolumeTexture(const BasicVolumeTexture&) = delete;
    BasicVolumeTexture& operator=(const BasicVolumeTexture&) = delete;

    virtual std::string GetTypeName() const { return "BasicVolumeTexture"; }
    // width x height x depth x components values (new ones 0).
    virtual void AllocateVoxels();
    // Uploads the texture, builds tree, histogram, table and tree list, looks up the programs;
    // releases the voxels unless they are kept. True when the texture is ready. GL thread only:
    // false and no change without a current context.
    virtual bool Prepare();
    virtual void Bind(double opacity, const glm::dmat4& matrix, bool useShader);
    virtual void Unbind();
    virtual void BuildHistogram();
    virtual void BuildTreeDisplayList();
    virtual void ResetTransform();
    virtual void UpdateBounds();
    virtual void DrawBoundingBox();
    // Through the parent; nothing without one.
    virtual void DrawVolume(double opacity, double sliceSpacing);
    virtual void DrawImage(SliceArguments arguments);
    virtual void DrawAxialSlice(SliceArguments arguments);
    virtual void BeginAxialSlice(SliceArguments) {}
    virtual void EndAxialSlice(SliceArguments) {}
    virtual void DrawSagittalSlice(SliceArguments arguments);
    virtual void BeginSagittalSlice(SliceArguments) {}
    virtual void EndSagittalSlice(SliceArguments) {}
    virtual void DrawCoronalSlice(SliceArguments arguments);
    virtual void BeginCoronalSlice(SliceArguments) {}
    virtual void EndCoronalSlice(SliceArguments) {}
    virtual void LoadAlignment();
    virtual void SaveAlignment();
    virtual void SetShaderUniforms(int32_t index);
    virtual void UpdateTransferFunction();
    virtual void NormalizeVoxels();

    glm::dmat4 GetTextureMatrix();
    glm::dmat4 GetVolumeMatrix();
    void SetVolumeMatrix(const glm::dmat4& matrix);
    void SetTextureMatrix(const glm::dmat4& matrix);
    glm::dmat4 GetAlignmentMatrix();
    void SetAlignmentMatrix(const glm::dmat4& matrix);
    // The texture matrix the volume's own geometry gives it (a centred body offset to its
    // centred index axes; patient data is placed through PatientFrame.h): what ResetTransform
    // returns to, and the frame a registration draws its moving volume and results in.
    glm::dmat4 GetPlacementMatrix();
    // Sets the placement and the texture matrix to it.
    void SetPlacementMatrix(const glm::dmat4& matrix);
    // 40 upper-case hexadecimal digits of the SHA-1 of the voxel bytes, computed once. No lock.
    std::string GetIdentity();
    // Maps the volume's centred frame (-size/2..size/2) to texture coordinates 0..1.
    glm::dmat4 GetTextureCoordinateMatrix();
    // Whether Bind's program discards every fragment outside the voxels: it cuts the depth at
    // the first and last slab and reads the first channel, which the transparent black border
    // sets to 0 across the other faces ("Scans 3D Volume" at a threshold of 0 or more,
    // "Objects 3D Volume" always) and the 3-D texture is there.
    bool DrawsOnlyInsideVoxels();
    // The texture-space boxes (low, high corners) outside which every voxel is 0 or less, from
    // the box tree down to the given depth; false when they cannot tell where Bind's program
    // draws (not the scan program at a threshold of 0 or more, several components, or a
    // texture made without voxels).
    bool ValuedBoxes(int32_t depth, std::vector<std::pair<glm::dvec3, glm::dvec3>>& boxes);
    // The alignment file of this identity ("" when there is none: no name or save folder, or
    // an identity that is empty or of no voxel bytes).
    std::string AlignmentPath();

    // The volume file (written to "<path>.tmp", renamed over the path). Save refuses a volume
    // without voxels; Load commits only a file that passes every check.
    static bool SaveVolumeFile(const std::string& path, const std::shared_ptr<BasicVolumeTexture>& volume);
    // The same file written on a worker: the fields are taken now, the voxels read from a copy
    // equal to the volume's own (count of them) that the pointer keeps until the file is written;
    // written gets the result there. False, with nothing started, where SaveVolumeFile would
    // refuse. Saving or loading the same path waits for the write first.
    static bool SaveVolumeFileBehind(const std::string& path, const std::shared_ptr<BasicVolumeTexture>& volume,
                                     std::shared_ptr<const float> voxels, size_t count,
                                     std::function<void(bool)> written);
    // Waits for every volume file still being written behind.
    static void WaitForVolumeFileWrites();
    static bool LoadVolumeFile(const std::string& path, const std::shared_ptr<BasicVolumeTexture>& volume);

    // 0 scan, 1 region-of-interest volume, 2 diffusion-derived volume; 0 when new.
    int32_t GetKind() const { return kind_.load(); }
    void SetKind(int32_t kind) { kind_.store(kind); }

    void SetKeepVoxels(bool keep);
    bool GetKeepVoxels();
    bool VoxelsReleased();
    void SetParent(const std::weak_ptr<VolumeParent>& parent);
    std::shared_ptr<VolumeParent> GetParent();
    int32_t Components() const;

    // Index of the slice whose pixels are in the slice texture (-1 none).
    int32_t cachedSlice = -1;
    // 0 "Scans 3D Volume", 1 "Objects 3D Volume", 2 "DTI 3D Volume".
    int32_t programIndex = 0;
    std::string name;
    std::string identity;
    // width x height x depth x components, x fastest, then y, then z.
    std::vector<float> voxels;
    uint32_t pixelType;
    uint32_t pixelFormat;
    int32_t internalFormat;
    // Histogram bins and transfer-table entries; below 2 means half the largest texture side.
    int32_t histogramBins = 65535;
    double valueMinimum = 0.0;
    double valueMaximum = 1.0;
    // Guards matrices, user transform, corners, the voxels during file and texture work and
    // the slice texture.
    CriticalSection volumeLock;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    glm::dvec3 spacing{0.0};
    glm::dmat4 volumeMatrix{1.0};
    // Always the inverse of the volume matrix.
    glm::dmat4 textureMatrix{1.0};
    glm::dmat4 alignmentMatrix{1.0};
    glm::dmat4 placementMatrix{1.0};
    glm::dvec4 origin{0.0};
    // Texture matrix x the unit cube's corners (0,0,0), (0,0,1), (0,1,0), ... (1,1,1).
    std::array<glm::dvec4, 8> boxCorners{};
    glm::dvec3 userTranslation{0.0};
    glm::dvec3 userRotation{0.0};
    glm::dvec3 userScale{1.0};
    bool hidden = false;
    bool textureReady = false;
    // Which path the last Bind took, so Unbind undoes that one.
    bool boundWithShader = false;
    Texture volumeTexture;
    Texture sliceTexture;
    glm::dvec3 size{1.0};
    glm::dvec3 sizeDirection;
    double largestExtent = 1.0;
    Histogram<float> histogram;
    BoxTreeNode boxTree;
    float threshold = 0.0f;
    // The ray caster's "SBand".
    float sBand = 0.0f;
    std::array<int32_t, UniformCount> uniformLocations;

  protected:
    // Logs "* <line>|<operation> Voxels released" once per operation; true when released.
    bool RefuseReleased(int line, const char* operation);
    // The histogram's bins: the stored count, or half the largest texture side below 2.
    int32_t HistogramBinCount() const;

  private:
    std::atomic<int32_t> kind_{0};
    std::weak_ptr<VolumeParent> parent_;
    CriticalSection parentLock_;
    bool keepVoxels_ = false;
    bool voxelsReleased_ = false;
    std::set<std::string> refusals_;
    uint32_t volumeSerial_ = 0;
    uint32_t sliceSerial_ = 0;
    uint32_t treeListSerial_ = 0;
    // The box tree was built from the voxels the texture holds.
    bool treeOfVoxels_ = false;
};
