#include "atlas/DataSynk.h"

#include "atlas/BezierColorTable.h"
#include "atlas/BodyArea.h"
#include "atlas/Element.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"

DataSynk* AtlasView = nullptr;

DataSynk::DataSynk() : Control(nullptr) {
    SetAlwaysHit(true);
    LoadBezierObjectColors();
}

DataSynk::~DataSynk() {
    bodyArea_.reset();
    camera_.reset();
    drawSettings_.reset();
    ScopedLock lock(viewLock_);
    currentVolume_.reset();
    pendingVolume_.reset();
}

void DataSynk::SetVolume(const std::shared_ptr<VolumeTexture>& volume) {
    ScopedLock lock(viewLock_);
    pendingVolume_ = volume;
}

std::shared_ptr<VolumeTexture> DataSynk::GetVolume() {
    ScopedLock lock(viewLock_);
    return currentVolume_;
}

void DataSynk::AdoptPendingVolume() {
    ScopedLock lock(viewLock_);
    if (pendingVolume_ != nullptr)
        currentVolume_ = std::move(pendingVolume_);
}

int32_t DataSynk::GetBodyAreaNumber() const {
    return bodyArea_ != nullptr ? bodyArea_->areaNumber : -1;
}

void DataSynk::LoadScene(int32_t n) {
    if (bodyArea_ == nullptr)
        bodyArea_ = std::make_shared<BodyArea>();
    drawSettings_ = std::make_shared<DrawSettings>();
    DrawSettings::SetDefaults(*drawSettings_);
    camera_ = std::make_shared<Camera>();
    camera_->settings = drawSettings_;
    Element::ClearSceneData();
    Log("Loading Body Area");
    bodyArea_->Load(n, drawSettings_, camera_);
    Log("Loading Special Elements");
    if (!Element::LoadElements(WorkingDirectory + "/Oculent/Tess/Z" + std::to_string(n) + ".zip.tiny"))
        Log("Unable to load RenderObjects");
    Log("Loading Typical Elements");
    Element::InitElements();
    bodyArea_->TX = bodyArea_->TY = bodyArea_->TZ = 0.0;
    bodyArea_->RX = bodyArea_->RY = bodyArea_->RZ = 0.0;
    bodyArea_->SX = bodyArea_->SY = bodyArea_->SZ = 1.0;
    const double largest = bodyArea_->largestSize;
    camera_->acceleration = glm::dvec3(0.4 * largest);
    camera_->maximumSpeed = glm::dvec3(0.2 * largest);
}
