// What the navigation page tests share: the window with its scene behind a test atlas view that
// can hold a loader at its hand-over (the loader asks the view for its volume from its worker),
// and a few finders in the control tree.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "IgtlTestServer.h"
#include "NavigationFormTesting.h"
#include "PageRows.h"
#include "TestAtlasView.h"
#include "foundation/Workers.h"
#include "gui/SubView.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLSet.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"

namespace navigation_test {

// Holds every GetVolume from a thread other than the test's while latched.
class LatchedAtlasView : public TestAtlasView {
  public:
    std::shared_ptr<VolumeTexture> GetVolume() override {
        if (std::this_thread::get_id() != testThread_) {
            std::unique_lock<std::mutex> lock(latchMutex_);
            ++waiting_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !latched_; });
            --waiting_;
        }
        return TestAtlasView::GetVolume();
    }
    void Latch() {
        std::lock_guard<std::mutex> lock(latchMutex_);
        latched_ = true;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(latchMutex_);
        latched_ = false;
        changed_.notify_all();
    }
    // A loader waits at the latch.
    bool WaitForHeldLoader() {
        std::unique_lock<std::mutex> lock(latchMutex_);
        return changed_.wait_for(lock, testing_support::HangTimeout, [this] { return waiting_ > 0; });
    }

  private:
    std::thread::id testThread_ = std::this_thread::get_id();
    std::mutex latchMutex_;
    std::condition_variable changed_;
    bool latched_ = false;
    int waiting_ = 0;
};

class NavigationPageTest : public NavigationFormTest {
  protected:
    void SetUp() override {
        NavigationFormTest::SetUp();
        view_ = std::make_shared<LatchedAtlasView>();
        SetAtlasViewLink(view_);
    }
    void TearDown() override {
        view_->Release();
        if (auto session = FindIGTLInterface(); session && session->IsConnected())
            session->Disconnect();
        window_.reset();
        EXPECT_TRUE(JoinWorkers(-1));
        MainTaskQueue().RunAll();
        SetAtlasViewLink(nullptr);
        NavigationFormTest::TearDown();
    }
    IGTLForm* MakeWindow() {
        window_ = std::make_unique<IGTLForm>(&root_, "IGTLForm", 0, 0, 800, 600);
        return window_.get();
    }
    // The window's scene, made as its first visible frame makes it.
    std::shared_ptr<IGTLSet> MakeScene() {
        view_->SetSettings(std::make_shared<DrawSettings>());
        view_->SetCameraPointer(std::make_shared<Camera>());
        window_->Show();
        window_->OnUpdate();
        return window_->GetSet();
    }
    // Another volume set the atlas view shows, with an inverse transform of its own.
    std::shared_ptr<VolumeTexture> ShowOtherVolume(const glm::dmat4& inverse) {
        auto other = std::make_shared<VolumeTexture>(std::make_shared<Camera>(), std::make_shared<DrawSettings>());
        other->SetInverseTransform(inverse);
        view_->SetVolume(other);
        view_->GetVolume();
        return other;
    }
    Control* RootChild(const std::string& name) {
        for (Control* child : root_.GetChildren())
            if (child->GetName() == name)
                return child;
        return nullptr;
    }

    std::shared_ptr<LatchedAtlasView> view_;
    std::unique_ptr<IGTLForm> window_;
};

} // namespace navigation_test
