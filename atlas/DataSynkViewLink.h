// DataSynkViewLink: the atlas view behind render/AtlasViewLink.h, so navigation and remote code
// reach DataSynk and its body area without including the atlas. It reads AtlasView on every
// call; while there is none every member answers "absent". Start-up installs it with
// SetAtlasViewLink; shutdown removes it before the atlas view goes.
//
// Threads: the getters, SetVolume, HasBodyArea, GetBodyAreaSize and CollectNearbyElements copy
// the view's shared pointers under its view lock and read the body area under its scene lock;
// the nearby walk reads only what loading wrote and takes ElementLock for the elements. The
// other members are for the main thread.
#pragma once

#include "render/AtlasViewLink.h"

class DataSynkViewLink : public AtlasViewLink {
  public:
    std::shared_ptr<DrawSettings> GetDrawSettings() override;
    std::shared_ptr<Camera> GetCamera() override;
    std::shared_ptr<VolumeTexture> GetVolume() override;
    void SetVolume(std::shared_ptr<VolumeTexture> volume) override;

    bool HasBodyArea() override;
    std::array<double, 3> GetBodyAreaSize() override;
    void SetCurrentPoint(double x, double y, double z) override;
    // The point in body-area coordinates: the shown structures whose models or outlines lie
    // within the limit of it, each outline in its slice's plane.
    void CollectNearbyElements(std::map<int32_t, double>& result, double limit,
                               const std::array<double, 3>& point) override;
    void SetLocationCallback(void* context, LocationCallback callback) override;
    void ClearLocationCallback() override;
    void SetHoverText(const std::string& text) override;

    int32_t GetMaxSlice() override;
    int32_t GetMinSlice() override;
    int32_t GetSliceAtCursor() override;
    void GoToSlice(int32_t slice) override;
    void SliceDown() override;
};
