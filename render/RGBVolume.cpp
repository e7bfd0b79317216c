/*
 * Fills a series volume from float or byte RGBA images. Both SetImage overloads follow one order:
 * value range and GL formats, voxels, name, then the DTI program. They differ in the formats and
 * in the scaling of the bytes.
 */
#include "render/RGBVolume.h"

#include <GL/glew.h>

#include <itkRGBAPixel.h>

#include "render/SeriesVolumeFill.h"
#include "render/VolumePrograms.h"

bool RGBVolume::SetImage(std::string newName, RgbaFloatVolumePointer image) {
    if (!image)
        return false;
    SetValues(0.0, 1.0, GL_RGBA, GL_RGBA16F, 255, 0.01f, 0.0f, 1.0f);
    FillSeriesVolume(*this, *image, 4, [](const itk::RGBAPixel<float>& pixel, float* out) {
        for (unsigned c = 0; c < 4; ++c)
            out[c] = pixel[c];
    });
    name = std::move(newName);
    UseDtiProgram();
    GetIdentity();
    return true;
}

bool RGBVolume::SetImage(std::string newName, RgbaByteVolumePointer image) {
    if (!image)
        return false;
    SetValues(0.0, 255.0, GL_RGBA, GL_RGBA8, 256, 1.0f, 0.0f, 1.0f);
    // Brings bytes to the 0 to 1 range that the drawing window covers: 51 becomes 0.2.
    FillSeriesVolume(*this, *image, 4, [](const itk::RGBAPixel<unsigned char>& pixel, float* out) {
        for (unsigned c = 0; c < 4; ++c)
            out[c] = static_cast<float>(pixel[c] / 255.0);
    });
    name = std::move(newName);
    UseDtiProgram();
    GetIdentity();
    return true;
}

// The index is kept even where the programs are not looked up yet (a loading worker): Prepare
// looks them up by it.
void RGBVolume::UseDtiProgram() {
    programIndex = DtiVolumeProgram;
    SetShaderUniforms(DtiVolumeProgram);
}

// The window is reset on every draw, so one set elsewhere does not last past the next call here.
void RGBVolume::DrawElementsCentered() {
    SetWindowMinimum(0.0f);
    SetWindowMaximum(1.0f);
    SeriesVolume::DrawElementsCentered();
}
