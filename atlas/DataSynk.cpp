/*
 * Holds the atlas view's state, loads and drops body areas with their scans, and brings everything
 * up to date once per update. SelectBodyArea drops the old area and current volume set, then
 * LoadScene builds settings, camera, area, scan and elements and runs one update itself. A new
 * volume set waits in pendingVolume_ until OnUpdate makes it current, so a set never changes in
 * the middle of an update. The scene lock spans a whole load or unload, while the view lock is
 * held just for short pointer reads and swaps.
 */
#include "atlas/DataSynk.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <GL/glew.h>

#include "atlas/AtlasFrameRules.h"
#include "atlas/AtlasViewState.h"
#include "atlas/BezierColorTable.h"
#include "atlas/BodyArea.h"
#include "atlas/Element.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/ProgramSwitches.h"
#include "gui/DisplayState.h"
#include "platform/KeyState.h"
#include "render/BMPSet.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"
#include "render/SegmentManager.h"
#include "render/Shader.h"
#include "render/VolumeTexture.h"
#include "scans/views/SeriesSet.h"

DataSynk* AtlasView = nullptr;

DataSynk::DataSynk() : Control(nullptr) {
    SetAlwaysHit(true);
    LoadBezierObjectColors();
}

DataSynk::~DataSynk() {
    // Taken before the area goes: a thread reading the area through CopyBodyArea has to hold this
    // lock, so its reading ends first.
    ScopedLock scene(sceneLock_);
    bodyArea_.reset();
    camera_.reset();
    drawSettings_.reset();
    ScopedLock lock(viewLock_);
    segmentManager_.reset();
    currentVolume_.reset();
    pendingVolume_.reset();
}

std::shared_ptr<SegmentManager> DataSynk::GetSegmentManager() {
    DataSynk* view = AtlasView;
    if (view == nullptr)
        return nullptr;
    ScopedLock lock(view->viewLock_);
    // Test and creation share one lock hold, so two threads asking first at the same time get the
    // same manager.
    if (view->segmentManager_ == nullptr)
        view->segmentManager_ = std::make_shared<SegmentManager>();
    return view->segmentManager_;
}

std::shared_ptr<SegmentManager> DataSynk::ExistingSegmentManager() {
    DataSynk* view = AtlasView;
    if (view == nullptr)
        return nullptr;
    ScopedLock lock(view->viewLock_);
    return view->segmentManager_;
}

// Just one set can wait: a second call before the next update replaces the first set, which then
// does not become current through this hand-over.
void DataSynk::SetVolume(const std::shared_ptr<VolumeTexture>& volume) {
    ScopedLock lock(viewLock_);
    pendingVolume_ = volume;
}

std::shared_ptr<VolumeTexture> DataSynk::GetVolume() {
    ScopedLock lock(viewLock_);
    return currentVolume_;
}

void DataSynk::AdoptPendingVolume() {
    std::shared_ptr<VolumeTexture> adopted;
    {
        ScopedLock lock(viewLock_);
        if (pendingVolume_ == nullptr)
            return;
        currentVolume_ = std::move(pendingVolume_);
        pendingVolume_.reset();
        AtlasVolumeSet = currentVolume_;
        // Every hand-over is a change of the current set, also one right after another.
        ++VolumeSetCounter;
        // The local pointer keeps the set alive for the centring call below, after the lock is
        // gone.
        adopted = currentVolume_;
    }
    // Outside the view lock: the set takes its own.
    CentreOnBodyArea(*adopted);
}

void DataSynk::CentreOnBodyArea(VolumeTexture& set) const {
    if (bodyArea_ != nullptr)
        set.SetReferenceSize(bodyArea_->ScaleX, bodyArea_->ScaleY, bodyArea_->ScaleZ);
}

// SelectBodyArea compares against this, so with no area loaded a request for -1 returns at once,
// while 0 still runs the clean-up of highlights and elements.
int32_t DataSynk::GetBodyAreaNumber() const {
    return bodyArea_ != nullptr ? bodyArea_->areaNumber : -1;
}

std::shared_ptr<DrawSettings> DataSynk::CopyDrawSettings() {
    ScopedLock lock(viewLock_);
    return drawSettings_;
}

std::shared_ptr<Camera> DataSynk::CopyCamera() {
    ScopedLock lock(viewLock_);
    return camera_;
}

std::shared_ptr<BodyArea> DataSynk::CopyBodyArea() {
    ScopedLock lock(viewLock_);
    return bodyArea_;
}

// Loads into the existing area object if there is one. A missing scan or elements file does not
// stop the load: the scene is then shown without it.
void DataSynk::LoadScene(int32_t n) {
    // SelectBodyArea already holds this lock when it calls here, so the lock has to allow a second
    // entry by the same thread.
    ScopedLock scene(sceneLock_);
    auto settings = std::make_shared<DrawSettings>();
    DrawSettings::SetDefaults(*settings);
    auto camera = std::make_shared<Camera>();
    camera->settings = settings;
    {
        // Settings and camera are filled in before they are published, so CopyDrawSettings and
        // CopyCamera on other threads do not hand out half-built objects.
        ScopedLock lock(viewLock_);
        if (bodyArea_ == nullptr)
            bodyArea_ = std::make_shared<BodyArea>();
        drawSettings_ = std::move(settings);
        camera_ = std::move(camera);
    }
    Element::ClearSceneData();
    Log("Loading Body Area");
    bodyArea_->Load(n, drawSettings_, camera_);
    Log("Loading Volume");
    if (!NoBodyAreaTexture) {
        const std::string folder = WorkingDirectory + "/Oculent/Scans/";
        const std::string name = std::to_string(n);
        // The series is tried first, and the BMP scan is read only if that fails.
        if (!SetUpSeriesVolume(folder, name))
            SetUpBmpVolume(folder, name);
    }
    Log("Loading Special Elements");
    if (!Element::LoadElements(WorkingDirectory + "/Oculent/Tess/Z" + std::to_string(n) + ".zip.tiny"))
        Log("Unable to load RenderObjects");
    Log("Loading Typical Elements");
    Element::InitElements();
    // Has to run before the resets below: it adopts a set that SetUpVolume has just handed over,
    // so GetVolume finds it. Without this a new set would miss its transform reset.
    OnUpdate();
    bodyArea_->TX = bodyArea_->TY = bodyArea_->TZ = 0.0;
    bodyArea_->RX = bodyArea_->RY = bodyArea_->RZ = 0.0;
    bodyArea_->SX = bodyArea_->SY = bodyArea_->SZ = 1.0;
    if (const auto volume = GetVolume()) {
        volume->ResetTransform();
        CentreOnBodyArea(*volume);
    }
    // A 1600 by 800 viewport gives 2.0. A height of 0 gives 1.0 instead of a division by zero.
    const double aspect = ViewportSize.height > 0 ? double(ViewportSize.width) / ViewportSize.height : 1.0;
    camera_->SetPerspective(60.0, aspect, 0.25, 4096.0);
    const double largest = bodyArea_->largestSize;
    // Camera motion grows with the area: a largest size of 500 gives an acceleration of 200 and a
    // maximum speed of 100 on each axis.
    camera_->acceleration = glm::dvec3(0.4 * largest);
    camera_->maximumSpeed = glm::dvec3(0.2 * largest);
}

// Asking for the area already loaded does nothing, so this cannot be used to reload it.
void DataSynk::SelectBodyArea(int32_t n) {
    DataSynk* view = AtlasView;
    if (view == nullptr || n == view->GetBodyAreaNumber())
        return;
    ScopedLock scene(view->sceneLock_);
    if (view->bodyArea_ != nullptr) {
        view->bodyArea_->ResetView();
        view->bodyArea_->LoadDrawn("");
        view->bodyArea_->ResetObjects();
        std::shared_ptr<BodyArea> dropped;
        {
            ScopedLock lock(view->viewLock_);
            // The move leaves bodyArea_ null, which makes LoadScene create a fresh BodyArea
            // instead of loading into the old one.
            dropped = std::move(view->bodyArea_);
        }
        // Freed outside the view lock: its clean-up takes ElementLock.
        dropped.reset();
    }
    {
        ScopedLock lock(view->viewLock_);
        // With no current set, SetUpVolume makes a new one from the new scene's camera and
        // settings, rather than filling a set that was made with the old ones.
        view->currentVolume_.reset();
    }
    if (n > 0)
        view->LoadScene(n);
    Element::ClearHighlights(false);
    Element::ResetAll();
}

bool DataSynk::SetUpVolume(const std::shared_ptr<BasicVolumeTexture>& volume) {
    // A current set is refilled in place and needs no hand-over. A new set goes through SetVolume,
    // so GetVolume does not return it until the next update.
    if (const auto current = GetVolume()) {
        current->ClearVolumes(false);
        current->AddVolume(volume);
        return true;
    }
    const auto set = std::make_shared<VolumeTexture>(camera_, drawSettings_);
    set->AddVolume(volume);
    if (bodyArea_ != nullptr)
        set->SetReferenceSize(bodyArea_->ScaleX, bodyArea_->ScaleY, bodyArea_->ScaleZ);
    SetVolume(set);
    return true;
}

bool DataSynk::SetUpSeriesVolume(const std::string& folder, const std::string& name) {
    const auto volume = std::make_shared<SeriesSet>();
    // The scan is loaded before any set is touched, so a failure leaves the shown volume as it
    // was.
    if (!volume->Load(folder, name))
        return false;
    return SetUpVolume(volume);
}

bool DataSynk::SetUpBmpVolume(const std::string& folder, const std::string& name) {
    const auto volume = std::make_shared<BMPSet>();
    if (!volume->Load(folder, name))
        return false;
    return SetUpVolume(volume);
}

void DataSynk::OnUpdate() {
    // Turns window positions into view positions by undoing the drawing transforms. The rightmost
    // factor acts first: translation, then view, then rotation. With both area transforms at
    // identity and TranslateX2D at 30, window x 100 becomes 70. MapToView uses the result until
    // the next update.
    if (drawSettings_ != nullptr && bodyArea_ != nullptr)
        viewMatrix = glm::inverse(bodyArea_->rotationTransform2D) * glm::inverse(bodyArea_->viewTransform2D) *
                     glm::translate(glm::dmat4(1.0),
                                    glm::dvec3(-drawSettings_->TranslateX2D, -drawSettings_->TranslateY2D, 0.0));
    // Comes before the counter is read, so a set adopted now has its alignment loaded in this same
    // update.
    AdoptPendingVolume();
    const int32_t counter = VolumeSetCounter.load();
    if (counter != lastVolumeCounter_) {
        // Stored even without an area, so a change seen at that time does not cause a reload once
        // an area is there.
        lastVolumeCounter_ = counter;
        if (bodyArea_ != nullptr) {
            bodyArea_->LoadAlignment();
            ++volumeChangesSeen_;
        }
    }
    if (drawSettings_ != nullptr && bodyArea_ != nullptr) {
        // The 3-D distance limits follow the area's diagonal: sizes 300, 400 and 1200 give 1300,
        // so the minimum is about 433 and the maximum about 3467.
        const double extent = glm::length(glm::dvec3(bodyArea_->ScaleX, bodyArea_->ScaleY, bodyArea_->ScaleZ));
        drawSettings_->MinTranslateZ3D = float(extent / 3.0);
        drawSettings_->MaxTranslateZ3D = 8.0f * drawSettings_->MinTranslateZ3D;
    }
    // Set before the camera moves, since Move takes this frame's time as its step.
    FrameTime = float(SmoothedFrameTime());
    if (camera_ != nullptr) {
        // Keys are read afresh first, so KeyboardDirection works from this update's key state.
        RefreshKeyState();
        camera_->Move(KeyboardDirection(camera_.get()), FrameTime);
    }
    if (drawSettings_ != nullptr)
        BezierAlpha = ComputeBezierAlpha(*drawSettings_, ShadersEnabled);
    if (bodyArea_ != nullptr)
        bodyArea_->Update();
    if (const auto volume = GetVolume()) {
        // Given again every frame: a set handed over before the area loaded, or emptied with
        // ClearVolumes, has lost it, and the centring offset of this update depends on it.
        CentreOnBodyArea(*volume);
        volume->Update();
    }
}

void DataSynk::DrawContent() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (bodyArea_ != nullptr)
        bodyArea_->Draw();
}
