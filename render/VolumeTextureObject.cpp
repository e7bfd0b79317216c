/*
 * Puts the hidden flag in front of the ComplexObject drawing calls and holds the link to the
 * owning set. Draw3D and DrawWithMatrix end in DrawMesh, which reads the flag once more, while the
 * capped and clipped draws hand their arguments to the base class unchanged.
 */
#include "render/VolumeTextureObject.h"

#include <GL/glew.h>

#include "render/GLHelpers.h"

void VolumeTextureObject::Draw3D() {
    if (!hidden)
        DrawMesh(color.data());
}

void VolumeTextureObject::DrawCappedWithMatrix(const uint8_t* rgba, ClipPlaneSet& planes, const double* matrix) {
    if (!hidden)
        ComplexObject::DrawCappedWithMatrix(rgba, planes, matrix);
}

void VolumeTextureObject::DrawCapped(const uint8_t* rgba, ClipPlaneSet& planes) {
    if (!hidden)
        ComplexObject::DrawCapped(rgba, planes);
}

void VolumeTextureObject::DrawWithMatrix(const uint8_t* rgba, const double* matrix) {
    if (hidden)
        return;
    glMatrixMode(GL_MODELVIEW);
    GL::ScopedMatrix pushed;
    glMultMatrixd(matrix);
    DrawMesh(rgba);
}

void VolumeTextureObject::DrawMesh(const uint8_t* rgba) {
    if (!hidden)
        ComplexObject::DrawMesh(rgba);
}

void VolumeTextureObject::DrawClipped(const uint8_t* rgba, ClipPlaneSet& planes, const double* matrix) {
    if (!hidden)
        ComplexObject::DrawClipped(rgba, planes, matrix);
}

void VolumeTextureObject::SetParent(const std::shared_ptr<VolumeTexture>& parent) {
    parent_ = parent;
}

std::shared_ptr<VolumeTexture> VolumeTextureObject::GetParent() const {
    // Null when no parent was set or the set is already gone; otherwise the result keeps the set
    // alive for as long as the caller holds it.
    return parent_.lock();
}
