#include "render/SeriesVolume.h"

#include <GL/glew.h>

#include <itkImage.h>
#include <itkMinimumMaximumImageCalculator.h>
#include <itkRescaleIntensityImageFilter.h>

#include <algorithm>
#include <cmath>

#include "render/ComplexObject.h"
#include "render/ElementHooks.h"
#include "render/GLHelpers.h"
#include "render/ItkGlobals.h"
#include "render/SeriesVolumeFill.h"
#include "render/Shader.h"

namespace {

template <typename Image> std::pair<double, double> MinimumMaximum(const Image* image) {
    auto calculator = itk::MinimumMaximumImageCalculator<Image>::New();
    calculator->SetImage(image);
    calculator->Compute();
    return {static_cast<double>(calculator->GetMinimum()), static_cast<double>(calculator->GetMaximum())};
}

} // namespace

int32_t FloatHistogramBins(double range) {
    if (range < 51.2)
        return static_cast<int32_t>(range * 1000.0);
    if (range < 512.0)
        return static_cast<int32_t>(range * 100.0);
    return static_cast<int32_t>(std::min(range, 2147483647.0));
}

bool IsFloatRangeRescaled(double minimum, double maximum) {
    const double range = std::fabs(static_cast<float>(maximum - minimum));
    return minimum < 0.0 || maximum > 1.0 || range < 0.5;
}

FloatImageRange NormalizeFloatImage(FloatVolumePointer& image, bool inPlace) {
    PrepareItkGlobals();
    const auto [minimum, maximum] = MinimumMaximum<FloatVolume>(image.GetPointer());
    const double range = std::fabs(static_cast<float>(maximum - minimum));
    if (IsFloatRangeRescaled(minimum, maximum)) {
        auto rescale = itk::RescaleIntensityImageFilter<FloatVolume, FloatVolume>::New();
        rescale->SetInput(image);
        rescale->SetOutputMinimum(0.0f);
        rescale->SetOutputMaximum(1.0f);
        if (inPlace)
            rescale->InPlaceOn();
        rescale->Update();
        image = rescale->GetOutput();
    }
    return {minimum, maximum, range};
}

void SetNormalizedFloatValues(BasicVolumeTexture& volume, const FloatImageRange& range, double valueMinimum,
                              double valueMaximum) {
    volume.valueMinimum = valueMinimum;
    volume.valueMaximum = valueMaximum;
    volume.pixelType = GL_FLOAT;
    volume.pixelFormat = GL_LUMINANCE;
    volume.internalFormat = GL_LUMINANCE16;
    volume.histogramBins = FloatHistogramBins(range.range);
    volume.threshold = 0.01f;
    volume.SetWindowMinimum(0.0f);
    volume.SetWindowMaximum(1.0f);
}

SeriesVolume::SeriesVolume() {
    SetKeepVoxels(true);
}

void SeriesVolume::SetGeometry(const double* imageSpacing, const double* imageOrigin, const double direction[3][3],
                               const uint64_t* size) {
    spacing = glm::dvec3(imageSpacing[0], imageSpacing[1], imageSpacing[2]);
    width = static_cast<int32_t>(size[0]);
    height = static_cast<int32_t>(size[1]);
    depth = static_cast<int32_t>(size[2]);
    // Column j of the block holds row j of the image's direction.
    glm::dmat4 matrix(1.0);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            matrix[j][i] = direction[j][i];
    SetTextureMatrix(matrix);
    origin = glm::dvec4(imageOrigin[0], imageOrigin[1], imageOrigin[2], 1.0);
}

void SeriesVolume::SetValues(double minimum, double maximum, uint32_t format, int32_t internal, int32_t bins,
                             float newThreshold, float windowMinimum, float windowMaximum) {
    valueMinimum = minimum;
    valueMaximum = maximum;
    pixelType = GL_FLOAT;
    pixelFormat = format;
    internalFormat = internal;
    histogramBins = bins;
    threshold = newThreshold;
    SetWindowMinimum(windowMinimum);
    SetWindowMaximum(windowMaximum);
}

bool SeriesVolume::SetImage(std::string newName, FloatVolumePointer image, bool inPlace) {
    if (!image)
        return false;
    const FloatImageRange range = NormalizeFloatImage(image, inPlace);
    SetNormalizedFloatValues(*this, range, 0.0, 1.0);
    FillSeriesVolume(*this, *image, 1, [](float value, float* out) { *out = value; });
    name = std::move(newName);
    GetIdentity();
    return true;
}

bool SeriesVolume::SetImage(std::string newName, UShortVolumePointer image) {
    if (!image)
        return false;
    const auto [minimum, maximum] = MinimumMaximum<itk::Image<unsigned short, 3>>(image.GetPointer());
    SetValues(0.0, 65535.0, GL_LUMINANCE, GL_LUMINANCE16, 65535, static_cast<float>(minimum / 65535.0),
              static_cast<float>(minimum / 65535.0), static_cast<float>(maximum / 65535.0));
    FillSeriesVolume(*this, *image, 1,
                     [](unsigned short value, float* out) { *out = static_cast<float>(value / 65535.0); });
    name = std::move(newName);
    GetIdentity();
    return true;
}

bool SeriesVolume::SetImage(std::string newName, ShortVolumePointer image) {
    if (!image)
        return false;
    const auto [minimum, maximum] = MinimumMaximum<itk::Image<short, 3>>(image.GetPointer());
    SetValues(0.0, 32767.0, GL_LUMINANCE, GL_LUMINANCE16, 32767, static_cast<float>(minimum / 32767.0),
              static_cast<float>(minimum / 32767.0), static_cast<float>(maximum / 32767.0));
    FillSeriesVolume(*this, *image, 1, [](short value, float* out) { *out = static_cast<float>(value / 32767.0); });
    name = std::move(newName);
    GetIdentity();
    return true;
}

bool SeriesVolume::SetImage(std::string newName, ByteVolumePointer image) {
    if (!image)
        return false;
    SetValues(0.0, 255.0, GL_LUMINANCE, GL_LUMINANCE8, 256, 1.0f, 0.0f, 1.0f);
    FillSeriesVolume(*this, *image, 1,
                     [](unsigned char value, float* out) { *out = static_cast<float>(value / 255.0); });
    name = std::move(newName);
    GetIdentity();
    return true;
}

void SeriesVolume::AddElement(Element* element) {
    ScopedLock lock(elementLock_);
    elements_.push_back(element);
}

void SeriesVolume::RemoveElement(Element* element) {
    if (!element)
        return;
    const int32_t id = ElementStructureId(*element);
    ScopedLock lock(elementLock_);
    elements_.erase(std::remove_if(elements_.begin(), elements_.end(),
                                   [id](Element* entry) { return entry && ElementStructureId(*entry) == id; }),
                    elements_.end());
}

void SeriesVolume::ClearElements() {
    ScopedLock lock(elementLock_);
    elements_.clear();
}

std::vector<Element*> SeriesVolume::GetElements() {
    ScopedLock lock(elementLock_);
    return elements_;
}

void SeriesVolume::DrawElements(int32_t value, const glm::dmat4& matrix) {
    DrawElementPass(false, value, matrix);
}

void SeriesVolume::DrawElementsCentered() {
    DrawElementPass(true, 0, glm::dmat4(1.0));
}

void SeriesVolume::DrawElementPass(bool centred, int32_t value, const glm::dmat4& matrix) {
    const ElementHooks& hooks = GetElementHooks();
    glMatrixMode(GL_MODELVIEW);
    // The centring translation stays inside this pass.
    GL::ScopedMatrix pushed;
    GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    if (centred)
        glTranslated(-size.x / 2, -size.y / 2, -size.z / 2);
    if (CurrentShader)
        for (const char* uniform : {"Opacity", "LeftOpacity", "RightOpacity"})
            glUniform1f(CurrentShader->GetUniformLocation(uniform), 0.5f);
    if (hooks.beginDrawing)
        hooks.beginDrawing();
    {
        ScopedLock lock(elementLock_);
        for (Element* element : elements_) {
            if (!element)
                continue;
            if (centred && hooks.draw)
                hooks.draw(*element);
            else if (!centred && hooks.drawTransformed)
                hooks.drawTransformed(*element, value, matrix);
        }
    }
    PrimitiveRestartFlag = false;
    glDisable(GL_PRIMITIVE_RESTART);
    if (hooks.beginDrawing)
        GL::PopClientAttrib();
}
