// BodyArea: the slice map and navigation, and the per-frame update of the transforms and the
// view state shared with the drawing code.
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "atlas/AtlasSwitches.h"
#include "atlas/AtlasViewState.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/DualPeeling.h"
#include "atlas/Element.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "gui/GuiClock.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "render/ComplexObject.h"
#include "render/DrawSettings.h"
#include "render/Shader.h"
#include "render/VolumeTexture.h"

namespace {

// A depth turned into a slice number without an undefined conversion.
int32_t TruncateToSlice(double value) {
    // Infinities go to the matching end of the range. NaN fails the comparison with 0 and so lands
    // on the smallest number.
    if (!std::isfinite(value))
        return value > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    // Both limits are exact as doubles, so the conversion after the clamp cannot overflow. It cuts
    // towards zero: 3.95 becomes 3.
    value = std::clamp(value, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
    return int32_t(value);
}

constexpr double SmallestScale = 1.0 / 8388608.0; // 2^-23

} // namespace

// Reads only the last entry, so the slices must be sorted by ascending number. SliceEnd caps the
// result: 40 with a last slice of 52 gives 40. With no slices it is -1.
int32_t BodyArea::GetMaxSlice() const {
    if (slices.empty() || slices.back() == nullptr)
        return -1;
    return std::min(SliceEnd, slices.back()->sliceNumber);
}

int32_t BodyArea::GetMinSlice() const {
    if (slices.empty() || slices.front() == nullptr)
        return -1;
    return std::max(SliceStart, slices.front()->sliceNumber);
}

// An exact look-up: a number in a gap between slices gives -1, where GetNearestSliceIndex would
// settle for a neighbour.
int32_t BodyArea::GetSliceIndex(int32_t n) const {
    if (n < SliceStart || (n > SliceEnd && !slices.empty()))
        return -1;
    const auto found = sliceIndexMap.find(n);
    return found != sliceIndexMap.end() ? found->second : -1;
}

int32_t BodyArea::GetNearestSliceIndex(int32_t n) const {
    // 64-bit, because n can be the extreme value that TruncateToSlice returns for a wild depth,
    // and the subtractions at the end would overflow in 32 bits.
    int64_t lower = GetMinSlice();
    int64_t upper = GetMaxSlice();
    int32_t lowerIndex = 0;
    // The search starts from the first and last slices and narrows towards n. With no slices the
    // result can be 0 or -1, so callers compare it with the size of the list.
    int32_t upperIndex = int32_t(slices.size()) - 1;
    for (size_t i = 0; i < slices.size(); ++i) {
        const int32_t number = slices[i]->sliceNumber;
        if (number == n)
            return int32_t(i);
        if (number < n && number > lower) {
            lower = number;
            lowerIndex = int32_t(i);
        } else if (number > n && number < upper) {
            upper = number;
            upperIndex = int32_t(i);
        }
    }
    // A tie goes to the higher slice. For slices 1, 4 and 8, the number 5 gives index 1, while 6
    // is two away from both neighbours and gives index 2.
    return n - lower < upper - n ? lowerIndex : upperIndex;
}

// Returns the number of a slice that exists, not the raw number worked out from the depth, and 0
// when there are no slices.
int32_t BodyArea::GetSliceAtDepth(double z) const {
    if (slices.empty())
        return 0;
    // Undoes bodyTransform, so z is a depth in the same space as CursorPoint.z. The cursor's x and
    // y fill the other two places.
    const glm::dvec4 p = glm::inverse(bodyTransform) * glm::dvec4(CursorPoint.x, CursorPoint.y, z, 1.0);
    // A slice's own centre lies exactly on the truncation boundary; the tolerance keeps a
    // depth set by GoToSlice on its slice when the transform's rounding lands just below it.
    const double position = (p.z - thickness / 2) / thickness + SliceStart;
    // The tolerance grows with the position, as rounding errors do, but is at least 1e-9. With
    // SliceStart 1 and thickness 2, a depth of 5 gives position (5 - 1) / 2 + 1 = 3.
    const int32_t s = TruncateToSlice(position + 1e-9 * std::max(1.0, std::fabs(position)));
    const int32_t index = GetNearestSliceIndex(s);
    return index >= 0 && size_t(index) < slices.size() ? slices[size_t(index)]->sliceNumber : 0;
}

// The inverse of GetSliceAtDepth for an existing slice: n = 3 with SliceStart 1 and thickness 2
// gives depth 5 before the transform. The number is not checked against the slices, and the
// subtraction is done in double so that it cannot overflow.
void BodyArea::GoToSlice(int32_t n) {
    const double depth = (double(n) - SliceStart) * thickness + thickness / 2;
    CursorPoint.z = (bodyTransform * glm::dvec4(CursorPoint.x, CursorPoint.y, depth, 1.0)).z;
}

// Moves the cursor by one thickness at a time until the nearest slice changes, which carries it
// over gaps. With slices 1, 2 and 6, going up from 2 first reaches 3, still nearest to 2, then 4,
// a tie that goes to 6. The cursor keeps the depth it reached and is not centred on the new slice.
int32_t BodyArea::StepSlice(int32_t direction) {
    if (slices.empty())
        return -1;
    const int32_t start = GetSliceAtDepth(CursorPoint.z);
    const int32_t limit = direction > 0 ? GetMaxSlice() : GetMinSlice();
    // The cursor depth is scaled, so the step is too, and a negative SZ reverses it. A zero step
    // could never leave the slice, hence the early return.
    const double step = direction * SZ * thickness;
    if (step == 0.0 || !std::isfinite(step))
        return start;
    // Bounded so that no depth can keep the key handler looping: enough steps to cross the
    // widest gap between slice numbers.
    const int64_t steps = std::max<int64_t>(int64_t(slices.size()), int64_t(GetMaxSlice()) - GetMinSlice() + 1);
    int32_t found = start;
    for (int64_t k = 0; k <= steps; ++k) {
        found = GetSliceAtDepth(CursorPoint.z);
        // Tested before the cursor moves, so on the last slice in this direction the depth stays
        // as it is.
        if (found != start || found == limit)
            break;
        CursorPoint.z += step;
    }
    return found;
}

int32_t BodyArea::SliceUp() {
    return StepSlice(1);
}

int32_t BodyArea::SliceDown() {
    return StepSlice(-1);
}

BodyAreaSlice* BodyArea::GetCurrentSlice() const {
    if (slices.empty())
        return nullptr;
    const int32_t index = GetNearestSliceIndex(GetSliceAtDepth(CursorPoint.z));
    return index >= 0 && size_t(index) < slices.size() ? slices[size_t(index)] : nullptr;
}

void BodyArea::CollectNearbyElements(std::map<Element*, double>& nearby, double distance, const glm::dvec3& p) const {
    // The search point goes back to the space before bodyTransform, and the distance is applied
    // there without scaling.
    const glm::dvec3 q = glm::dvec3(glm::inverse(bodyTransform) * glm::dvec4(p, 1.0));
    Element::CollectNearby(nearby, {q.x, q.y, q.z, distance});
    if (slices.empty())
        return;
    // The slice at the cursor depth, not at p.
    const int32_t index = GetNearestSliceIndex(GetSliceAtDepth(CursorPoint.z));
    if (index < 0 || size_t(index) >= slices.size())
        return;
    // Takes the slice at the cursor and its neighbour on each side, cut off at the ends of the
    // list: index 0 looks at slices 0 and 1.
    for (int32_t i = std::max(index - 1, 0); i <= index + 1 && size_t(i) < slices.size(); ++i)
        if (slices[size_t(i)] != nullptr)
            CollectNearbyOutlines(slices[size_t(i)]->layers, q, distance, nearby);
}

void BodyArea::FindSliceOfElement(int32_t structureId) {
    // Walks from the end, so a structure found on several slices leads to the last of them. The
    // 3-D models are consulted only if no slice holds it.
    for (auto slice = slices.rbegin(); slice != slices.rend(); ++slice) {
        if ((*slice)->ContainsElement(structureId)) {
            GoToSlice((*slice)->sliceNumber);
            return;
        }
    }
    Element* element = Element::Lookup(structureId, false);
    if (element == nullptr || slices.empty())
        return;
    // Starting limits that real bounds replace. If the element has no models they cancel out, and
    // the depth used is 0.
    double low = 1e299;
    double high = -1e299;
    {
        // The scope ends the lock once the bounds are read, before the slice search and the move.
        ScopedLock lock(ElementLock());
        for (const auto& model : element->models) {
            if (model == nullptr)
                continue;
            low = std::min(low, model->BoundsMin().z);
            high = std::max(high, model->BoundsMax().z);
        }
    }
    const int32_t index = GetNearestSliceIndex(GetSliceAtDepth((low + high) / 2));
    if (index >= 0 && size_t(index) < slices.size())
        GoToSlice(slices[size_t(index)]->sliceNumber);
}

void BodyArea::ResetView() {
    DrawSettings* settings = SharedDrawSettings.get();
    // The defaults must come first, since they would otherwise overwrite the zoom and depth limits
    // fitted below.
    if (settings != nullptr)
        DrawSettings::SetDefaults(*settings);
    GoToSlice((GetMaxSlice() + GetMinSlice()) / 2);
    if (settings == nullptr)
        return;
    // The diagonal of the volume. The zoom divides by it, so an empty volume keeps the defaults.
    const double d = glm::length(glm::dvec3(ScaleX, ScaleY, ScaleZ));
    if (d <= 0.0)
        return;
    // With a height of 800 and a diagonal of 1000 the zoom is 0.6, the 3-D distance 1000, and its
    // limits about 333 and 2667.
    settings->Zoom2D = float(double(ConfiguredHeight.load()) * 0.75 / d);
    settings->TranslateZ3D = float(d);
    settings->MinTranslateZ3D = float(d / 3.0);
    settings->MaxTranslateZ3D = 8.0f * settings->MinTranslateZ3D;
}

void BodyArea::Update() {
    if (AtlasView != nullptr) {
        // Refreshed first, because the rest of the update reads the settings and volume through
        // these shared pointers. Without a view they keep what they had.
        SharedCamera = AtlasView->GetCamera();
        SharedDrawSettings = AtlasView->GetDrawSettings();
        AtlasVolumeSet = AtlasView->GetVolume();
    }
    Midline = float(ScaleX / 2);
    DrawSettings* settings = SharedDrawSettings.get();
    if (settings != nullptr)
        settings->Translate3DOffsetZ =
            (bodyTransform * glm::dvec4(CursorPoint.x, CursorPoint.y, 0.0, 1.0)).z - SliceStart * thickness;

    // The slab of the slice shown: its plane plus and minus half a slice, in scene depth. Each
    // 2-D view draws with its plane at z = 0.
    const double slice = thickness > 0.0 ? thickness * std::fabs(SZ) : std::max(pixelSizeX, pixelSizeY);
    // Emptied on each update, or the two planes would pile up frame after frame.
    clippingSlab.clear();
    ClipPlane above;
    // A plane keeps the points where its equation is not negative. For a slice of 4 this one keeps
    // z from -2 upwards and the next keeps z up to 2.
    above.equation = {0.0, 0.0, 1.0, slice / 2};
    ClipPlane below;
    below.equation = {0.0, 0.0, -1.0, slice / 2};
    clippingSlab.push_back(above);
    clippingSlab.push_back(below);

    const glm::dvec3 centre(ScaleX / 2, ScaleY / 2, ScaleZ / 2);
    const glm::dmat4 identity(1.0);
    // The rightmost factor acts first: scaling happens about the centre of the volume, and the
    // shift follows unscaled. With ScaleX 200, SX 2 and TX 5, an x of 110 becomes 120 and then
    // 125.
    bodyTransform = glm::translate(identity, glm::dvec3(TX, TY, TZ)) * glm::translate(identity, centre) *
                    glm::scale(identity, glm::dvec3(SX, SY, SZ)) * glm::translate(identity, -centre);
    if (settings != nullptr) {
        // A stretch of 0.5 is neutral and leaves the plain zoom; 0 halves it. A negative factor
        // mirrors the image about the centre, which is how reversal and prone drawing work.
        double k = (settings->Zoom2DHorizontalStretch + 0.5) * settings->Zoom2D;
        double l = (settings->Zoom2DVerticalStretch + 0.5) * settings->Zoom2D;
        if (settings->ReverseLeftRight)
            k = -k;
        if (settings->DrawProne)
            l = -l;
        viewTransform2D = glm::translate(identity, centre) * glm::scale(identity, glm::dvec3(k, l, 1.0)) *
                          glm::translate(identity, -centre);
        rotationTransform2D = glm::translate(identity, centre) *
                              glm::rotate(identity, glm::radians(settings->Rotate2DDegrees), glm::dvec3(0, 0, 1)) *
                              glm::translate(identity, -centre);
        // While the left or right button is down the translation keeps its last value, so the
        // image does not shift during a drag.
        if (settings->FollowCursor && (GetAsyncButtonState() & (MK_LBUTTON | MK_RBUTTON)) == 0)
            textureTranslation =
                glm::dvec3(ScaleX / 2 - CursorPoint.x, ScaleY / 2 - CursorPoint.y, CursorPoint.z - ScaleZ / 2);
    }
    // GetSliceAtDepth inverts bodyTransform, and a scale of zero would leave no inverse. The sign
    // is kept because a negative scale is a mirror.
    for (double* scale : {&SX, &SY, &SZ})
        if (std::fabs(*scale) < SmallestScale)
            *scale = *scale < 0.0 ? -SmallestScale : SmallestScale; // an exact 0 has no sign: +

    const int64_t now = GuiClockMilliseconds();
    // Spins at 20 degrees a second whatever the frame rate: 50 milliseconds make one degree. A
    // negative last clock means there is no earlier update to measure from.
    if (settings != nullptr && settings->EnabledSpin && lastSpinClock_ >= 0)
        settings->Rotate3DHorizontalDegrees += double(now - lastSpinClock_) / 50.0;
    // Recorded with the spin off too, so switching it on does not add the whole time it was off in
    // one jump.
    lastSpinClock_ = now;

    // The 3-D targets, once a scan and models or volume rendering need them.
    const auto volume = AtlasVolumeSet;
    if ((VolumeRenderingEnabled || ModelsLoaded) && volume != nullptr && !volume->GetVolumes().empty() &&
        ShadersEnabled && GL::HasCurrentContext()) {
        // Both calls are repeated on each update that meets the conditions, not just on the first.
        EnsureDepthFrameBuffer();
        InitDualPeeling();
    }
}
