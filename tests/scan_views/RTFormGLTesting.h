// An RT form in a GL window, loading into the volume set the atlas view shows; the region masks
// it hands its observer are kept by region, with the threads that handed them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "GLTestWindow.h"
#include "TestAtlasView.h"
#include "foundation/TaskQueue.h"
#include "render/VolumeTexture.h"
#include "scans/views/RTForm.h"

class RTFormGLTest : public GLWindowTest {
  protected:
    // A square window of the given side, the shown set and the form observing its masks.
    void OpenWithForm(int32_t windowSide) {
        OpenWindow(windowSide, windowSide);
        set_ = std::make_shared<VolumeTexture>(nullptr, nullptr);
        view_->SetVolume(set_);
        form_ = std::make_unique<RTForm>(nullptr, "RTForm", 0, 0, 250, 400);
        form_->SetMaskObserver([this](size_t region, const std::vector<float>& mask) {
            std::lock_guard<std::mutex> lock(mutex_);
            masks_[region] = mask;
            threads_.push_back(std::this_thread::get_id());
        });
    }
    void TearDown() override {
        RunDrawPassTasks(true);
        form_.reset();
        set_.reset();
        GLWindowTest::TearDown();
    }

    ScopedTestAtlasView view_;
    std::shared_ptr<VolumeTexture> set_;
    std::unique_ptr<RTForm> form_;
    std::mutex mutex_;
    std::map<size_t, std::vector<float>> masks_;
    std::vector<std::thread::id> threads_;
};
