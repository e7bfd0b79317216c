/*
 * Holds one set's ordered volumes and objects, its placement matrices and its 4-D playback. Update
 * is the per-frame step: it prepares the volumes when needed, creates the renderer once they are
 * ready, refreshes the centring offset and runs Playback. The selection indexes, change counter
 * and playback clock are shared by all sets, while the lists and matrices belong to the set and
 * have locks of their own. Methods call each other with the volume lock held, so that lock has to
 * be re-entrant.
 */
#include "render/VolumeTexture.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/Log.h"
#include "gui/GLWindow.h"
#include "gui/GuiClock.h"
#include "render/BasicVolumeTexture.h"
#include "render/Shapes.h"
#include "render/VolumeRenderer.h"
#include "render/VolumeTextureObject.h"

// Rises with changes to the lists, with preparation, and when a set is created or destroyed.
// Hiding, showing and selecting leave it alone.
std::atomic<int32_t> VolumeSetCounter{0};
// Starts at the first volume, whereas the object index below starts at -1, meaning none.
std::atomic<int32_t> CurrentVolumeIndex{0};
std::atomic<int32_t> CurrentObjectIndex{-1};
std::atomic<bool> VolumeRenderingReady{true};

namespace {

std::mutex defaultsMutex;
// Replaced by each newly constructed set, so the latest set's camera and settings count.
VolumeSetDefaults defaults;

// The time of the last frame advance; set by the first playback Update ever.
std::mutex playbackMutex;
// One clock for all sets: a frame advance in one restarts the interval for the others too.
std::optional<int64_t> lastAdvance;

// Gives the position of the first match, or -1. Pointers are compared, not the contents.
template <typename T> int32_t IndexOf(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& entry) {
    const auto found = std::find(list.begin(), list.end(), entry);
    return found == list.end() ? -1 : static_cast<int32_t>(found - list.begin());
}

// Swaps the first entry holding the pointer (searched from `from`) with its neighbour `step`
// away; the counter rises whenever the list holds two or more entries.
template <typename T> void MoveEntry(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& entry, int step) {
    if (list.size() < 2)
        return;
    const auto count = static_cast<int32_t>(list.size());
    // The bounds keep the neighbour inside the list: moving up starts at 1, moving down stops
    // before the last entry. In A, B, C, moving C up gives A, C, B, while moving A up finds no
    // match and changes nothing.
    const int32_t first = step < 0 ? 1 : 0;
    const int32_t last = step < 0 ? count : count - 1;
    for (int32_t i = first; i < last; ++i) {
        if (list[i] == entry) {
            std::swap(list[i], list[i + step]);
            // Without the break, a downward move would meet the same entry again at the next
            // position and carry it to the end.
            break;
        }
    }
    ++VolumeSetCounter;
}

template <typename T>
std::shared_ptr<T> EntryAt(const std::vector<std::shared_ptr<T>>& list, std::atomic<int32_t>& index) {
    // The index is loaded once, so the value checked is the value used. An index outside the list
    // is reset to -1 as a side effect, for other users of it as well.
    const int32_t at = index.load();
    if (at < 0 || at >= static_cast<int32_t>(list.size())) {
        index = -1;
        return nullptr;
    }
    return list[at];
}

} // namespace

CriticalSection& VolumeRendererLock() {
    // Built on the first call, which C++ makes thread-safe, so it does not depend on the order of
    // static initialisation.
    static CriticalSection lock;
    return lock;
}

VolumeSetDefaults GetVolumeSetDefaults() {
    std::lock_guard<std::mutex> lock(defaultsMutex);
    return defaults;
}

// The next Playback takes its own time as the start, so the shown frame gets a full interval
// again.
void ResetPlaybackClock() {
    std::lock_guard<std::mutex> lock(playbackMutex);
    lastAdvance.reset();
}

VolumeTexture::VolumeTexture(const std::shared_ptr<Camera>& camera, const std::shared_ptr<DrawSettings>& settings) {
    {
        std::lock_guard<std::mutex> lock(defaultsMutex);
        defaults = {camera, settings};
    }
    // Sets capacity, not size: the list stays empty, and the first 128 additions need no
    // reallocation.
    volumes_.reserve(128);
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    axisTubes[0] = std::make_shared<Tube>(red, glm::dvec3(0.0), glm::dvec3(1000, 0, 0), 2.0);
    axisTubes[1] = std::make_shared<Tube>(green, glm::dvec3(0.0), glm::dvec3(0, 1000, 0), 2.0);
    axisTubes[2] = std::make_shared<Tube>(blue, glm::dvec3(0.0), glm::dvec3(0, 0, 1000), 2.0);
    ++VolumeSetCounter;
}

VolumeTexture::~VolumeTexture() {
    ClearVolumes(false);
    ++VolumeSetCounter;
}

// Keeping the first volume also keeps the renderer and the reference size. A full clear drops
// both, and a later Update can create a new renderer.
void VolumeTexture::ClearVolumes(bool keepFirst) {
    std::shared_ptr<VolumeRenderer> released;
    {
        ScopedLock lock(volumeLock_);
        const size_t start = keepFirst ? 1 : 0;
        // The guard matters for an empty list with keepFirst: resize(1) would then add a null
        // volume.
        if (volumes_.size() > start)
            volumes_.resize(start);
        ++VolumeSetCounter;
        if (!keepFirst) {
            released = std::move(renderer_);
            referenceSize_.reset();
        }
    }
    // The renderer's programs leave the registry outside the list lock.
    released.reset();
}

// Works on a copy of the list, and HideVolume locks again for each entry.
void VolumeTexture::HideVolumes(bool keepFirst) {
    const auto volumes = GetVolumes();
    for (size_t i = keepFirst ? 1 : 0; i < volumes.size(); ++i)
        HideVolume(volumes[i]);
}

void VolumeTexture::ShowVolumes() {
    for (const auto& volume : GetVolumes())
        ShowVolume(volume);
}

std::string VolumeTexture::GetVolumeId() {
    ScopedLock lock(volumeLock_);
    return volumes_.empty() || !volumes_[0] ? std::string() : volumes_[0]->GetIdentity();
}

std::string VolumeTexture::GetFirstVolumeIdentity() {
    ScopedLock lock(volumeLock_);
    return volumes_.empty() || !volumes_[0] ? std::string() : volumes_[0]->identity;
}

// Sets each volume's parent and prepares it. An empty set counts as ready.
void VolumeTexture::InitializeVolumes() {
    ScopedLock lock(volumeLock_);
    bool ready = true;
    for (const auto& volume : volumes_) {
        if (!volume)
            continue;
        volume->SetParent(weak_from_this());
        // Prepare stands first in the condition so that it runs for each volume. The other way
        // round, the first failure would keep the rest from being prepared.
        ready = volume->Prepare() && ready;
    }
    VolumeRenderingReady = ready;
    ++VolumeSetCounter;
    Log(std::string("Using Volume: ") + (ready ? "1" : "0"));
    // Set after a failure too, so Update does not try again every frame. AddVolume without a GL
    // context clears it.
    prepared_ = true;
}

void VolumeTexture::RebuildVolumeData() {
    ScopedLock lock(volumeLock_);
    for (const auto& volume : volumes_) {
        if (!volume)
            continue;
        volume->BuildHistogram();
        volume->BuildTreeDisplayList();
    }
}

// Takes the renderer lock first and the volume lock inside it. Code that needs both should keep
// this order to avoid a deadlock.
void VolumeTexture::Update() {
    ScopedLock updateLock(VolumeRendererLock());
    if (!prepared_)
        InitializeVolumes();
    if (VolumeRenderingReady) {
        ScopedLock lock(volumeLock_);
        // The renderer gets the default camera of this moment; a set constructed later does not
        // change it. The weak link back avoids an ownership cycle.
        if (!renderer_)
            renderer_ = std::make_shared<VolumeRenderer>(weak_from_this(), GetVolumeSetDefaults().camera);
    }
    const glm::dvec3 size = GetSize();
    {
        ScopedLock lock(volumeLock_);
        // Half the difference to the reference: a size of (200, 200, 100) against (100, 100, 100)
        // gives (50, 50, 0). Without a reference the offset is zero.
        centringOffset_ = referenceSize_ ? (size - *referenceSize_) * 0.5 : glm::dvec3(0.0);
    }
    if (playAs4D)
        Playback();
}

// Shows the current frame and hides the others, advances when the interval has passed, then copies
// the first volume's display settings to the frame if synchronising is on.
void VolumeTexture::Playback() {
    const int64_t now = GuiClockMilliseconds();
    {
        std::lock_guard<std::mutex> lock(playbackMutex);
        if (!lastAdvance)
            lastAdvance = now;
    }
    // A copy, so the indexes below stay valid if the list changes meanwhile.
    const auto volumes = GetVolumes();
    if (volumes.empty())
        return;
    const uint32_t shown = currentFrame;
    for (size_t i = 0; i < volumes.size(); ++i) {
        if (i == shown)
            ShowVolume(volumes[i]);
        else
            HideVolume(volumes[i]);
    }
    const double rate = frameRate;
    // Visibility has been applied by now, so with a zero, negative or non-finite rate a frame set
    // by hand still shows; it just does not advance.
    if (!std::isfinite(rate) || rate <= 0.0)
        return;
    uint32_t frame = shown;
    {
        std::lock_guard<std::mutex> lock(playbackMutex);
        // At a rate of 10 the frame changes once more than 100 ms have passed. One call advances
        // by one frame at most and restarts from now, so slow drawing slows playback instead of
        // skipping frames.
        if (static_cast<double>(now - *lastAdvance) > 1000.0 / rate) {
            // Widened to 64 bits so that adding 1 cannot wrap before the modulo. A frame number
            // past the end comes back into range here: 7 with four volumes gives 8 % 4 = 0.
            frame = static_cast<uint32_t>((static_cast<uint64_t>(shown) + 1) % volumes.size());
            currentFrame = frame;
            lastAdvance = now;
        }
    }
    // Frame 0 is the source of the settings and needs no copy. After an advance this is the new
    // frame, which becomes visible on the next call, so it has its settings before it is shown.
    if (frame == 0 || frame >= volumes.size() || !synchroniseFrames)
        return;
    const auto& first = volumes[0];
    const auto& target = volumes[frame];
    if (!first || !target || first == target)
        return;
    // The values pass through locals so that the two volume locks are not held together.
    float threshold, sBand;
    {
        ScopedLock lock(first->volumeLock);
        threshold = first->threshold;
        sBand = first->sBand;
    }
    {
        ScopedLock lock(target->volumeLock);
        target->threshold = threshold;
        target->sBand = sBand;
    }
    // The ramp, not the clamped bounds: a series window may reach past the normalised values.
    const auto [windowMinimum, windowMaximum] = first->GetWindowRamp();
    target->SetWindow(windowMinimum, windowMaximum);
    target->SetPresets(first->GetPresets());
    target->UpdateTransferFunction();
}

// The first volume stands for the set. The fallback of 1 per axis gives callers a non-zero size.
glm::dvec3 VolumeTexture::GetSize() {
    ScopedLock lock(volumeLock_);
    if (volumes_.empty() || !volumes_[0])
        return glm::dvec3(1.0);
    return volumes_[0]->size;
}

// The maximum is taken per axis, so it may match no single volume: (200, 100, 50) and (100, 150,
// 80) give (200, 150, 80).
glm::dvec3 VolumeTexture::GetMaxSize() {
    ScopedLock lock(volumeLock_);
    bool any = false;
    glm::dvec3 largest(0.0);
    for (const auto& volume : volumes_) {
        if (!volume)
            continue;
        largest = any ? glm::max(largest, volume->size) : volume->size;
        any = true;
    }
    return any ? largest : glm::dvec3(1.0);
}

void VolumeTexture::AddVolume(const VolumePointer& volume) {
    if (!volume)
        return;
    ScopedLock lock(volumeLock_);
    // The earlier volumes are hidden, leaving the new one shown.
    HideVolumes(false);
    volume->SetParent(weak_from_this());
    volume->hidden = false;
    // Without a current context the preparation is left to the next Update, which then goes
    // through the whole list.
    if (GL::HasCurrentContext())
        volume->Prepare();
    else
        prepared_ = false;
    volumes_.push_back(volume);
    // Has to follow the push_back: the index is found by searching the list and would be -1 before
    // it.
    SelectVolume(volume);
    ++VolumeSetCounter;
}

// Removes the first match. The counter rises even when the volume is not in the list.
void VolumeTexture::RemoveVolume(const VolumePointer& volume) {
    ScopedLock lock(volumeLock_);
    const int32_t at = IndexOf(volumes_, volume);
    if (at >= 0)
        volumes_.erase(volumes_.begin() + at);
    ++VolumeSetCounter;
}

// Returns a copy, so callers can iterate without the lock and the volumes stay alive meanwhile.
std::vector<VolumeTexture::VolumePointer> VolumeTexture::GetVolumes() {
    ScopedLock lock(volumeLock_);
    return volumes_;
}

VolumeTexture::VolumePointer VolumeTexture::GetFirstVolume() {
    ScopedLock lock(volumeLock_);
    return volumes_.empty() ? nullptr : volumes_[0];
}

VolumeTexture::VolumePointer VolumeTexture::FindVolumeByName(const std::string& wanted) {
    ScopedLock lock(volumeLock_);
    for (const auto& volume : volumes_)
        if (volume && volume->name == wanted)
            return volume;
    return nullptr;
}

void VolumeTexture::MoveVolumeUp(const VolumePointer& volume) {
    ScopedLock lock(volumeLock_);
    MoveEntry(volumes_, volume, -1);
}

void VolumeTexture::MoveVolumeDown(const VolumePointer& volume) {
    ScopedLock lock(volumeLock_);
    MoveEntry(volumes_, volume, 1);
}

void VolumeTexture::HideVolume(const VolumePointer& volume) {
    ScopedLock lock(volumeLock_);
    if (volume)
        volume->hidden = true;
}

void VolumeTexture::ShowVolume(const VolumePointer& volume) {
    ScopedLock lock(volumeLock_);
    if (volume)
        volume->hidden = false;
}

bool VolumeTexture::IsVolumeHidden(const VolumePointer& volume) {
    ScopedLock lock(volumeLock_);
    return volume && volume->hidden;
}

// A volume that is not in this set clears the selection, because the search gives -1.
void VolumeTexture::SelectVolume(const VolumePointer& volume) {
    ScopedLock lock(volumeLock_);
    SetCurrentVolumeIndex(IndexOf(volumes_, volume));
}

// Stores the value unchecked; GetCurrentVolume does the range check when it reads it.
void VolumeTexture::SetCurrentVolumeIndex(int32_t index) {
    CurrentVolumeIndex = index;
}

VolumeTexture::VolumePointer VolumeTexture::GetCurrentVolume() {
    ScopedLock lock(volumeLock_);
    return EntryAt(volumes_, CurrentVolumeIndex);
}

void VolumeTexture::AddObject(const ObjectPointer& object) {
    if (!object)
        return;
    ScopedLock lock(objectLock_);
    // shared_from_this throws if no shared_ptr owns the set, so objects cannot be added from its
    // constructor. Unlike AddVolume, this neither hides the other entries nor changes the
    // selection.
    object->SetParent(shared_from_this());
    object->hidden = false;
    objects_.push_back(object);
    ++VolumeSetCounter;
}

void VolumeTexture::RemoveObject(const ObjectPointer& object) {
    ScopedLock lock(objectLock_);
    const int32_t at = IndexOf(objects_, object);
    if (at >= 0)
        objects_.erase(objects_.begin() + at);
    ++VolumeSetCounter;
}

std::vector<VolumeTexture::ObjectPointer> VolumeTexture::GetObjects() {
    ScopedLock lock(objectLock_);
    return objects_;
}

void VolumeTexture::MoveObjectUp(const ObjectPointer& object) {
    ScopedLock lock(objectLock_);
    MoveEntry(objects_, object, -1);
}

void VolumeTexture::MoveObjectDown(const ObjectPointer& object) {
    ScopedLock lock(objectLock_);
    MoveEntry(objects_, object, 1);
}

void VolumeTexture::SelectObject(const ObjectPointer& object) {
    ScopedLock lock(objectLock_);
    CurrentObjectIndex = IndexOf(objects_, object);
}

VolumeTexture::ObjectPointer VolumeTexture::GetCurrentObject() {
    ScopedLock lock(objectLock_);
    return EntryAt(objects_, CurrentObjectIndex);
}

// Exact comparison; of several objects with the same name the first in list order wins.
VolumeTexture::ObjectPointer VolumeTexture::FindObjectByName(const std::string& lookupName) {
    ScopedLock lock(objectLock_);
    for (const auto& object : objects_)
        if (object && object->lookupName == lookupName)
            return object;
    return nullptr;
}

glm::dmat4 VolumeTexture::GetTransform() {
    ScopedLock lock(transformLock_);
    return transform_;
}

glm::dmat4 VolumeTexture::GetInverseTransform() {
    ScopedLock lock(transformLock_);
    return inverseTransform_;
}

// Both matrices change under one lock, so neither getter can return a half-written one. The matrix
// must be invertible.
void VolumeTexture::SetTransform(const glm::dmat4& matrix) {
    ScopedLock lock(transformLock_);
    transform_ = matrix;
    inverseTransform_ = glm::inverse(matrix);
}

void VolumeTexture::SetInverseTransform(const glm::dmat4& matrix) {
    ScopedLock lock(transformLock_);
    inverseTransform_ = matrix;
    transform_ = glm::inverse(matrix);
}

// Resets the user values, the set's matrices and each volume's own transform. SetTransform has
// released its lock before the volume lock is taken, so the two are not nested.
void VolumeTexture::ResetTransform() {
    userTranslation = glm::dvec3(0.0);
    userRotation = glm::dvec3(0.0);
    userScale = glm::dvec3(1.0);
    SetTransform(glm::dmat4(1.0));
    ScopedLock lock(volumeLock_);
    for (const auto& volume : volumes_)
        if (volume)
            volume->ResetTransform();
}

// Takes effect in the centring offset at the next Update, as does clearing it.
void VolumeTexture::SetReferenceSize(double x, double y, double z) {
    ScopedLock lock(volumeLock_);
    referenceSize_ = glm::dvec3(x, y, z);
}

void VolumeTexture::ClearReferenceSize() {
    ScopedLock lock(volumeLock_);
    referenceSize_.reset();
}

std::optional<glm::dvec3> VolumeTexture::GetReferenceSize() {
    ScopedLock lock(volumeLock_);
    return referenceSize_;
}

glm::dvec3 VolumeTexture::GetCentringOffset() {
    ScopedLock lock(volumeLock_);
    return centringOffset_;
}

// Null until an Update has found the volumes ready, and again after a full clear. The returned
// pointer keeps the renderer alive while the caller draws.
std::shared_ptr<VolumeRenderer> VolumeTexture::GetRenderer() {
    ScopedLock lock(volumeLock_);
    return renderer_;
}
