/*
 * Loads scan images into a volume of float voxels and draws the elements attached to it. Float
 * values are stretched to 0..1 when they leave that range or span less than half of it: an image
 * held whole in its buffer is rescaled straight into the voxels, any other goes through the
 * toolkit's filters first. Integer images are divided by a fixed full scale instead. Value range,
 * window and histogram size are set before the voxels are filled. Elements are kept as raw
 * pointers under their own lock and drawn through the registered hooks.
 */
#include "render/SeriesVolume.h"

#include <GL/glew.h>

#include <itkImage.h>
#include <itkMinimumMaximumImageCalculator.h>
#include <itkRescaleIntensityImageFilter.h>

#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/ParallelParts.h"
#include "render/ComplexObject.h"
#include "render/ElementHooks.h"
#include "render/GLHelpers.h"
#include "render/ItkGlobals.h"
#include "render/PatientFrame.h"
#include "render/SeriesVolumeFill.h"
#include "render/SeriesVolumeFloatFill.h"
#include "render/Shader.h"

namespace {

template <typename Image> std::pair<double, double> MinimumMaximum(const Image* image) {
    auto calculator = itk::MinimumMaximumImageCalculator<Image>::New();
    calculator->SetImage(image);
    calculator->Compute();
    return {static_cast<double>(calculator->GetMinimum()), static_cast<double>(calculator->GetMaximum())};
}

// Values a fill reads and rescales at a time, while they are in the cache.
constexpr size_t FillBlockValues = size_t(1) << 14;
// Fewer values than this are not worth a thread of a rescale.
constexpr size_t RescalePartValues = size_t(1) << 16;

// The span is rounded to float just as in IsFloatRangeRescaled, so the bin count and the choice to
// rescale rest on the same number.
FloatImageRange ImageRangeOf(const FloatValueRange& found) {
    const double minimum = found.minimum;
    const double maximum = found.maximum;
    return {minimum, maximum, std::fabs(static_cast<float>(maximum - minimum))};
}

// The toolkit's calculator reads the requested region, its rescale writes the largest one and the
// fill reads the buffered one: the passes below, which read the buffer whole, are taken only where
// the three are the same.
bool IsWholeImage(const FloatVolume& image) {
    const auto& buffered = image.GetBufferedRegion();
    return buffered == image.GetLargestPossibleRegion() && buffered == image.GetRequestedRegion() &&
           image.GetBufferPointer() != nullptr;
}

// NormalizeFloatImage through the toolkit's filters, for images not held whole in their buffer.
FloatImageRange NormalizeThroughToolkit(FloatVolumePointer& image, bool inPlace) {
    // Taken before the rescale, so the range handed back describes the original values even when
    // the image comes out as 0..1.
    const auto [minimum, maximum] = MinimumMaximum<FloatVolume>(image.GetPointer());
    const double range = std::fabs(static_cast<float>(maximum - minimum));
    if (IsFloatRangeRescaled(minimum, maximum)) {
        auto rescale = itk::RescaleIntensityImageFilter<FloatVolume, FloatVolume>::New();
        rescale->SetInput(image);
        rescale->SetOutputMinimum(0.0f);
        rescale->SetOutputMaximum(1.0f);
        if (inPlace)
            rescale->InPlaceOn();
        // The filter does its work in Update, so the output is fetched after it. The caller's
        // pointer then names the filter's output, no longer the image passed in.
        rescale->Update();
        image = rescale->GetOutput();
    }
    return {minimum, maximum, range};
}

void RescaleInParts(const UnitRescale& rescale, const float* from, float* to, size_t count) {
    // Each part reads and writes only its own stretch, first up to but not including last, so from
    // and to may be the same buffer, as in the in-place case of NormalizeFloatImage.
    RunParallelParts(count, ParallelPartCount(count, RescalePartValues), 16,
                     [&](size_t, size_t first, size_t last) { rescale.Apply(from + first, to + first, last - first); });
}

// The float value rule over count values from read, into the volume's voxels with its identity
// hashed behind (unless it has one). Gives whether the values were rescaled.
bool FillNormalizedVoxels(SeriesVolume& volume, size_t count, const FloatValueReader& read, bool negativeZeros) {
    // The range must be known before the first value can be rescaled, so the values are read once
    // here and again for the fill. The reader has to give the same values both times.
    const FloatValueRange found = FindFloatValueRange(count, read, negativeZeros);
    const FloatImageRange range = ImageRangeOf(found);
    const bool rescaled = IsFloatRangeRescaled(range.minimum, range.maximum);
    const UnitRescale rescale = UnitRescale::ForRange(found.minimum, found.maximum);
    SetNormalizedFloatValues(volume, range, 0.0, 1.0);
    ResizeVoxels(volume.voxels, count);
    // Fetched after the resize, which may move the buffer.
    float* voxels = volume.voxels.data();
    // An identity set beforehand is kept and not overwritten by a hash.
    const bool hash = volume.identity.empty();
    std::string identity = FillVoxelsHashed(voxels, count, hash, [&](size_t first, size_t last) {
        // Each block is rescaled right after it is read. A stretch of 40000 values goes as 16384,
        // 16384 and 7232.
        for (size_t at = first; at < last; at += FillBlockValues) {
            const size_t size = std::min(FillBlockValues, last - at);
            read(at, at + size, voxels + at);
            if (rescaled)
                rescale.Apply(voxels + at, size);
        }
    });
    if (hash)
        volume.identity = std::move(identity);
    return rescaled;
}

} // namespace

// Finer bins for narrower spans: 1000 to the unit below 51.2, 100 below 512, then one. A span of
// 2.5 gives 2500 bins, 100 gives 10000 and 2000 gives 2000. The cap at the largest int32 keeps the
// last cast from overflowing.
int32_t FloatHistogramBins(double range) {
    if (range < 51.2)
        return static_cast<int32_t>(range * 1000.0);
    if (range < 512.0)
        return static_cast<int32_t>(range * 100.0);
    return static_cast<int32_t>(std::min(range, 2147483647.0));
}

// Values from 0.2 to 0.9 are kept as they are; 0.2 to 0.6 spans only 0.4 and is stretched, and so
// is -5 to 0.5, which starts below 0.
bool IsFloatRangeRescaled(double minimum, double maximum) {
    const double range = std::fabs(static_cast<float>(maximum - minimum));
    return minimum < 0.0 || maximum > 1.0 || range < 0.5;
}

// Leaves the pointer alone when no rescale is needed, otherwise points it at a new image holding
// the stretched values. The range returned is that of the original values in either case.
FloatImageRange NormalizeFloatImage(FloatVolumePointer& image, bool inPlace) {
    PrepareItkGlobals();
    if (!IsWholeImage(*image))
        return NormalizeThroughToolkit(image, inPlace);
    float* pixels = image->GetBufferPointer();
    const size_t count = image->GetBufferedRegion().GetNumberOfPixels();
    const FloatValueRange found = FindFloatValueRange(pixels, count);
    const FloatImageRange range = ImageRangeOf(found);
    if (!IsFloatRangeRescaled(range.minimum, range.maximum))
        return range;
    const UnitRescale rescale = UnitRescale::ForRange(found.minimum, found.maximum);
    auto output = FloatVolume::New();
    if (inPlace) {
        // As the toolkit's in-place filter: its output takes the image's buffer, the image lets go.
        RescaleInParts(rescale, pixels, pixels, count);
        // The output must share the buffer before the old image releases it, or the pixels would
        // be lost.
        output->Graft(image);
        image->ReleaseData();
    } else {
        // The caller's pixels stay as they were. CopyInformation brings spacing, origin and
        // direction over, and the regions must be set before Allocate, which sizes the buffer from
        // them.
        output->CopyInformation(image);
        output->SetRegions(image->GetLargestPossibleRegion());
        output->Allocate();
        RescaleInParts(rescale, pixels, output->GetBufferPointer(), count);
    }
    image = output;
    return range;
}

void SetNormalizedFloatValues(BasicVolumeTexture& volume, const FloatImageRange& range, double valueMinimum,
                              double valueMaximum) {
    volume.valueMinimum = valueMinimum;
    volume.valueMaximum = valueMaximum;
    volume.pixelType = GL_FLOAT;
    volume.pixelFormat = GL_LUMINANCE;
    volume.internalFormat = GL_LUMINANCE16;
    // The bins follow the span before the rescale, while threshold and window are on the 0..1
    // scale: values from 0 to 2000 get 2000 bins.
    volume.histogramBins = FloatHistogramBins(range.range);
    volume.threshold = 0.01f;
    volume.SetWindowMinimum(0.0f);
    volume.SetWindowMaximum(1.0f);
}

SeriesVolume::SeriesVolume() {
    SetKeepVoxels(true);
}

// size counts the voxels along each index axis, in the order width, height, depth. The placement
// matrix is the transpose of the image's axes in the body, which is also their inverse as long as
// the axes are of unit length and at right angles.
void SeriesVolume::SetGeometry(const double* imageSpacing, const double* imageOrigin, const double direction[3][3],
                               const uint64_t* size) {
    spacing = glm::dvec3(imageSpacing[0], imageSpacing[1], imageSpacing[2]);
    width = static_cast<int32_t>(size[0]);
    height = static_cast<int32_t>(size[1]);
    depth = static_cast<int32_t>(size[2]);
    // The image's direction is patient LPS; the texture matrix takes a body offset to the index
    // axes, so the scan's superior end lies toward the area's head end whatever order its slices
    // came in.
    SetPlacementMatrix(glm::dmat4(glm::transpose(VolumeAxesInBody(direction, PatientConvention::LPS))));
    // The fourth part is 1 because this is a point: a matrix then applies its translation to it as
    // well.
    origin = glm::dvec4(imageOrigin[0], imageOrigin[1], imageOrigin[2], 1.0);
}

// minimum and maximum are on the image's own scale, while threshold and window are on that of the
// stored voxels. A short image passes 32767 as maximum but a window already divided by 32767.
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
    if (!IsWholeImage(*image)) {
        // Images not held whole take the longer way, through a normalised image. The pointer is
        // this method's own copy, so replacing it does not change the caller's.
        const FloatImageRange range = NormalizeFloatImage(image, inPlace);
        SetNormalizedFloatValues(*this, range, 0.0, 1.0);
        FillSeriesVolume(*this, *image, 1, [](float value, float* out) { *out = value; });
        name = std::move(newName);
        // Called after the fill, so an identity taken from the voxels covers their final values.
        GetIdentity();
        return true;
    }
    // The rescale writes straight into the voxels; the normalised image itself is never needed.
    double imageSpacing[3], imageOrigin[3], direction[3][3];
    uint64_t size[3];
    series_volume_fill::ReadGeometry(*image, imageSpacing, imageOrigin, direction, size);
    SetGeometry(imageSpacing, imageOrigin, direction, size);
    const float* pixels = image->GetBufferPointer();
    const size_t count = static_cast<size_t>(size[0] * size[1] * size[2]);
    // The lambda holds a bare pointer into the image's buffer, so the image may release that
    // buffer only once the fill has returned.
    const bool rescaled = FillNormalizedVoxels(
        *this, count,
        [pixels](size_t first, size_t last, float* out) {
            std::memcpy(out, pixels + first, (last - first) * sizeof(float));
        },
        true);
    // The toolkit's in-place rescale leaves the caller's image without its buffer.
    if (inPlace && rescaled)
        image->ReleaseData();
    name = std::move(newName);
    return true;
}

// Follows the same value rule as the float SetImage, for values that come from a reader instead of
// an image. The reader is asked for the values from first up to last and writes them from the
// start of out. Index order is that of size, so the count is the product of its three numbers.
bool SeriesVolume::SetFloatValues(std::string newName, const double* imageSpacing, const double* imageOrigin,
                                  const double direction[3][3], const uint64_t* size, const FloatValueReader& read,
                                  bool negativeZeros) {
    SetGeometry(imageSpacing, imageOrigin, direction, size);
    FillNormalizedVoxels(*this, static_cast<size_t>(size[0] * size[1] * size[2]), read, negativeZeros);
    name = std::move(newName);
    return true;
}

bool SeriesVolume::SetImage(std::string newName, UShortVolumePointer image) {
    if (!image)
        return false;
    const auto [minimum, maximum] = MinimumMaximum<itk::Image<unsigned short, 3>>(image.GetPointer());
    // Divided by the full 16-bit scale, not stretched, so equal values in two images stay equal.
    // The image's own ends set only the window and threshold: a largest value of 4095 puts the
    // window's top at about 0.0625.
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
    // The full scale is 32767 here: a value of 1000 is stored as about 0.0305, and the window runs
    // from the smallest to the largest value on that same scale.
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
    // Bytes need no search for their ends, since the window spans the full scale: 0 is stored as
    // 0, 255 as 1 and 51 as 0.2.
    SetValues(0.0, 255.0, GL_LUMINANCE, GL_LUMINANCE8, 256, 1.0f, 0.0f, 1.0f);
    FillSeriesVolume(*this, *image, 1,
                     [](unsigned char value, float* out) { *out = static_cast<float>(value / 255.0); });
    name = std::move(newName);
    GetIdentity();
    return true;
}

// The list does not own its elements: RemoveElement and ClearElements only drop the pointers. An
// element must leave the list before it is destroyed, because drawing and removal both look into
// the entries. Adding one twice draws it twice.
void SeriesVolume::AddElement(Element* element) {
    ScopedLock lock(elementLock_);
    elements_.push_back(element);
}

void SeriesVolume::RemoveElement(Element* element) {
    if (!element)
        return;
    // Entries are matched by structure id, not by address, so each one with the same id goes, even
    // if it is another object. Null entries stay.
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
    // The list is copied but the elements are not, so the lock does not guard what the caller does
    // with them afterwards.
    return elements_;
}

void SeriesVolume::DrawElements(int32_t value, const glm::dmat4& matrix) {
    DrawElementPass(false, value, matrix);
}

// The 0 and the identity matrix go unused, because a centred pass calls the draw hook, which takes
// neither.
void SeriesVolume::DrawElementsCentered() {
    DrawElementPass(true, 0, glm::dmat4(1.0));
}

void SeriesVolume::DrawElementPass(bool centred, int32_t value, const glm::dmat4& matrix) {
    const ElementHooks& hooks = GetElementHooks();
    glMatrixMode(GL_MODELVIEW);
    // The centring translation stays inside this pass.
    GL::ScopedMatrix pushed;
    // Holds the depth settings changed below and puts them back when the scope ends.
    GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Brings the volume's middle to the origin: a size of 400 along x moves everything by -200.
    if (centred)
        glTranslated(-size.x / 2, -size.y / 2, -size.z / 2);
    // Uniform values belong to the shader program and not to the saved attributes, so the 0.5
    // stays set after this pass.
    if (CurrentShader)
        for (const char* uniform : {"Opacity", "LeftOpacity", "RightOpacity"})
            glUniform1f(CurrentShader->GetUniformLocation(uniform), 0.5f);
    if (hooks.beginDrawing)
        hooks.beginDrawing();
    {
        // Held while the hooks draw, so RemoveElement on another thread waits until the loop is
        // done and no entry goes away in the middle of it.
        ScopedLock lock(elementLock_);
        for (Element* element : elements_) {
            if (!element)
                continue;
            // The two kinds of pass use different hooks, and one that is not registered draws
            // nothing.
            if (centred && hooks.draw)
                hooks.draw(*element);
            else if (!centred && hooks.drawTransformed)
                hooks.drawTransformed(*element, value, matrix);
        }
    }
    PrimitiveRestartFlag = false;
    glDisable(GL_PRIMITIVE_RESTART);
    // Runs under the same condition as the beginDrawing call above, so the pop stays paired with
    // the client state pushed there.
    if (hooks.beginDrawing)
        GL::PopClientAttrib();
}
