/*
 * Draws a volume as slices through its 3-D texture, as a 2-D image of one z slice, as its bounding
 * box, or as a whole through its parent. The slice methods share DrawSlice, which runs a begin
 * hook, Bind, a quad, Unbind and an end hook; Bind records its path in boundWithShader and Unbind
 * reads it, so the two must stay paired. DrawImage goes round Bind and keeps its own slice
 * texture. Two queries tell a caller where Bind's program can draw at all, ValuedBoxes answering
 * from the box tree.
 */
#include <GL/glew.h>

#include <glm/gtc/type_ptr.hpp>

#include "gui/GLWindow.h"
#include "gui/GuiTheme.h"
#include "render/BasicVolumeTexture.h"
#include "render/GLHelpers.h"
#include "render/Shader.h"
#include "render/SliceQuads.h"
#include "render/VolumePrograms.h"

// Coordinates pass through the view's matrix first, then into the volume's 0..1 range. The product
// stays loaded as GL's texture matrix until Unbind replaces it with the identity, not with what
// was there before.
void BasicVolumeTexture::Bind(double opacity, const glm::dmat4& matrix, bool useShader) {
    const glm::dmat4 m = GetTextureCoordinateMatrix() * matrix;
    ScopedLock lock(volumeLock);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixd(glm::value_ptr(m));
    glMatrixMode(GL_MODELVIEW);
    // Without a usable program the pointer stays null and the fixed-function path below draws
    // instead.
    Shader* program = nullptr;
    if (useShader && ShadersEnabled && programIndex >= 0 && programIndex < static_cast<int32_t>(VolumeShaders.size()))
        program = VolumeShaders[static_cast<size_t>(programIndex)].get();
    boundWithShader = program != nullptr;
    if (program) {
        program->Use();
        BindSamplerTexture(uniformLocations[Transfer], 0, GL_TEXTURE_2D, GetLookupTexture());
        glUniform1f(uniformLocations[Threshold], threshold);
        // Prepare makes the volume a 3-D texture even of one slice (depth 1).
        BindSamplerTexture(uniformLocations[Volume], 1, GL_TEXTURE_3D, volumeTexture);
        // The objects program gets full opacity whatever the caller asked for.
        glUniform1f(uniformLocations[Opacity],
                    programIndex == ObjectsVolumeProgram ? 1.0f : static_cast<float>(opacity));
        glUniform1f(uniformLocations[DepthScale], GlobalDepthScale);
        const std::array<uint8_t, 4> color = GetColor();
        glUniform4f(uniformLocations[TextureColor], color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f,
                    color[3] / 255.0f);
        return;
    }
    glEnable(GL_TEXTURE_3D);
    // Here opacity travels as the vertex colour's alpha: 0.5 gives 127. Values outside 0..1 would
    // wrap in the byte.
    glColor4ub(GuiTheme.text.red, GuiTheme.text.green, GuiTheme.text.blue,
               static_cast<GLubyte>(static_cast<int>(opacity * 255)));
    glBindTexture(GL_TEXTURE_3D, volumeTexture.name);
}

bool BasicVolumeTexture::DrawsOnlyInsideVoxels() {
    ScopedLock lock(volumeLock);
    // Mirrors the conditions under which Bind picks a program when asked for a shader; the two
    // have to change together.
    if (!ShadersEnabled || programIndex < 0 || programIndex >= static_cast<int32_t>(VolumeShaders.size()) ||
        VolumeShaders[static_cast<size_t>(programIndex)] == nullptr)
        return false;
    if (!textureReady || volumeTexture.name == 0 || volumeTexture.width < 1 || volumeTexture.height < 1 ||
        volumeTexture.depth < 2 || uniformLocations[Volume] < 0)
        return false;
    // A NaN threshold fails the comparison and so counts as not confined.
    return programIndex == ObjectsVolumeProgram || (programIndex == ScansVolumeProgram && threshold >= 0.0f);
}

namespace {

// Boxes of the nodes whose largest value is above 0; a node at the depth, or one left whole,
// gives its own box, a region dropped for its one value gives its box when that value is above 0.
void CollectValuedBoxes(const BoxTreeNode& node, int32_t depth, std::vector<std::pair<glm::dvec3, glm::dvec3>>& boxes) {
    // A node's maximum covers its whole subtree, so nothing below is lost by stopping. A node that
    // saw no values holds -FLT_MAX and drops out here too.
    if (!(node.valueMaximum > 0.0f))
        return;
    if (node.IsLeaf() || depth <= 0) {
        // Corner 0 has every coordinate low and corner 7 every coordinate high, so these two span
        // the box.
        boxes.emplace_back(glm::dvec3(node.corners[0][0], node.corners[0][1], node.corners[0][2]),
                           glm::dvec3(node.corners[7][0], node.corners[7][1], node.corners[7][2]));
        return;
    }
    for (int32_t slot = 0; slot < 8; ++slot)
        if (const BoxTreeNode* child = node.Child(slot))
            CollectValuedBoxes(*child, depth - 1, boxes);
    // Uniform regions have no child node; without this loop a solid block of one positive value
    // would be missing from the result.
    for (const BoxTreeNode::UniformRegion& region : node.uniformRegions)
        if (region.value > 0.0f)
            boxes.emplace_back(glm::dvec3(region.box[0], region.box[2], region.box[4]),
                               glm::dvec3(region.box[1], region.box[3], region.box[5]));
}

} // namespace

// The list is emptied even when the answer is false. True with an empty list is a real answer: no
// voxel is above 0.
bool BasicVolumeTexture::ValuedBoxes(int32_t depth, std::vector<std::pair<glm::dvec3, glm::dvec3>>& boxes) {
    boxes.clear();
    ScopedLock lock(volumeLock);
    // Several components are refused because the tree holds one value reduced from them, while the
    // program reads the first channel.
    if (!treeOfVoxels_ || programIndex != ScansVolumeProgram || !(threshold >= 0.0f) || Components() != 1)
        return false;
    CollectValuedBoxes(boxTree, depth, boxes);
    return true;
}

void BasicVolumeTexture::Unbind() {
    if (boundWithShader && programIndex >= 0) {
        if (VolumeShaders.empty()) {
            glDisable(GL_TEXTURE_3D);
        } else if (ShadersEnabled) {
            // CurrentShader is cleared together with GL's program so that the two agree.
            CurrentShader = nullptr;
            glUseProgram(0);
        }
    } else {
        glDisable(GL_TEXTURE_3D);
    }
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

void BasicVolumeTexture::DrawBoundingBox() {
    if (hidden)
        return;
    UpdateBounds();
    // Corner numbers use bit 4 for x, 2 for y and 1 for z, the reverse of BoxTreeNode's corners: 4
    // is (1,0,0) here and (0,0,1) there. The face tables are therefore not interchangeable.
    static const int Faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {2, 3, 7, 6}, {0, 4, 5, 1}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    ScopedLock lock(volumeLock);
    glBegin(GL_QUADS);
    for (const auto& face : Faces)
        for (int corner : face) {
            // The colour is the corner's texture coordinate, so interpolation gives each point of
            // a face its position in the volume.
            glColor3d((corner & 4) ? 1.0 : 0.0, (corner & 2) ? 1.0 : 0.0, (corner & 1) ? 1.0 : 0.0);
            glVertex4dv(glm::value_ptr(boxCorners[static_cast<size_t>(corner)]));
        }
    glEnd();
}

void BasicVolumeTexture::DrawVolume(double opacity, double sliceSpacing) {
    // The local pointer keeps the parent alive during the call. shared_from_this needs this volume
    // to be owned by a shared_ptr.
    if (const auto parent = GetParent())
        parent->DrawVolume(shared_from_this(), opacity, sliceSpacing);
}

void BasicVolumeTexture::DrawImage(SliceArguments arguments) {
    if (hidden)
        return;
    {
        // One hold from the bounds check to the upload: a load committing fewer voxels between
        // the two would leave the slice's offset past them.
        ScopedLock lock(volumeLock);
        if (RefuseReleased(__LINE__, "BasicVolumeTexture::DrawImage"))
            return;
        // The whole slice, with every component, must lie inside the voxels.
        const size_t sliceValues = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) *
                                   static_cast<size_t>(Components());
        const int32_t k = arguments.sliceIndex;
        // The sign is tested before the cast to size_t. With 256 x 256 slices of one component,
        // slice 9 needs 10 x 65536 = 655360 values.
        if (k < 0 || sliceValues == 0 || (static_cast<size_t>(k) + 1) * sliceValues > voxels.size())
            return;
        // Only a new index or a new context causes an upload, so code that changes the voxels must
        // set cachedSlice to -1 or the old picture stays.
        if (cachedSlice != k || sliceSerial_ != GL::ContextSerial()) {
            // A texture name from an earlier context means nothing in this one, so it is forgotten
            // rather than reused.
            if (sliceSerial_ != GL::ContextSerial())
                sliceTexture.name = 0;
            sliceSerial_ = GL::ContextSerial();
            UploadTexture2D(sliceTexture, voxels.data() + static_cast<size_t>(k) * sliceValues, width, height,
                            pixelType, pixelFormat, internalFormat, GL_REPEAT);
            sliceTexture.flipped = true;
            cachedSlice = k;
        }
    }
    BeginAxialSlice(arguments);
    {
        GL::ScopedMatrix matrix;
        GL::ScopedAttrib attributes(GL_CURRENT_BIT | GL_ENABLE_BIT);
        sliceTexture.Draw(static_cast<int32_t>(arguments.x0), static_cast<int32_t>(arguments.y0),
                          static_cast<int32_t>(arguments.x1), static_cast<int32_t>(arguments.y1),
                          static_cast<uint8_t>(static_cast<int64_t>(arguments.opacity) & 0xFF));
    }
    EndAxialSlice(arguments);
}

namespace {

// The hooks are pointers to virtual members, so the call reaches a derived class's override. A
// hidden volume runs neither hook.
template <class Volume, class Hook, class Quad>
void DrawSlice(Volume& volume, const SliceArguments& a, Hook begin, Hook end, Quad quad) {
    if (volume.hidden)
        return;
    (volume.*begin)(a);
    {
        GL::ScopedMatrix matrix;
        // Bind's fixed-function path changes the current colour; the inner block ends before the
        // end hook runs.
        GL::ScopedAttrib attributes(GL_CURRENT_BIT);
        volume.Bind(a.opacity, a.matrix, true);
        quad(a.slicePosition, a.a0, a.a1, a.b0, a.b1, a.x0, a.y0, a.x1, a.y1);
        volume.Unbind();
    }
    (volume.*end)(a);
}

} // namespace

// The three slice drawings differ only in their hook pair and in the quad function, which decides
// the texture axis held constant.
void BasicVolumeTexture::DrawAxialSlice(SliceArguments arguments) {
    DrawSlice(*this, arguments, &BasicVolumeTexture::BeginAxialSlice, &BasicVolumeTexture::EndAxialSlice,
              DrawAxialQuad);
}

void BasicVolumeTexture::DrawSagittalSlice(SliceArguments arguments) {
    DrawSlice(*this, arguments, &BasicVolumeTexture::BeginSagittalSlice, &BasicVolumeTexture::EndSagittalSlice,
              DrawSagittalQuad);
}

void BasicVolumeTexture::DrawCoronalSlice(SliceArguments arguments) {
    DrawSlice(*this, arguments, &BasicVolumeTexture::BeginCoronalSlice, &BasicVolumeTexture::EndCoronalSlice,
              DrawCoronalQuad);
}
