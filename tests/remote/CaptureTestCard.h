// The scripted test card as the capture tests reach it: the library the device loads
// (OCULENT_CAPTURE_LIBRARY), its script and counters, a private program folder, and waits on
// the card's thread bounded by the hang time-out.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "TestLog.h"
#include "TestSupport.h"
#include "foundation/Paths.h"

// The card library as a test drives it; the device opens the same module.
class TestCaptureCard {
  public:
    TestCaptureCard()
        : library_(std::make_unique<testing_support::ScopedEnvironment>("OCULENT_CAPTURE_LIBRARY",
                                                                        OCULENT_TEST_CAPTURE_LIBRARY)) {
        // dlopen of one path gives the one instance the device loads.
        module_ = dlopen(OCULENT_TEST_CAPTURE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(module_, nullptr) << dlerror();
        if (!module_)
            return;
        script_ = reinterpret_cast<int (*)(const char*)>(dlsym(module_, "TestCaptureScript"));
        counters_ = reinterpret_cast<const char* (*)()>(dlsym(module_, "TestCaptureCounters"));
        EXPECT_TRUE(script_ && counters_);
    }
    ~TestCaptureCard() {
        if (script_)
            script_("{}");
        if (module_)
            dlclose(module_);
    }
    TestCaptureCard(const TestCaptureCard&) = delete;
    TestCaptureCard& operator=(const TestCaptureCard&) = delete;

    void Script(const nlohmann::json& script) { ASSERT_EQ(script_(script.dump().c_str()), 0) << script.dump(); }
    void Script(const char* text) { ASSERT_EQ(script_(text), 0) << text; }
    nlohmann::json Counters() const { return nlohmann::json::parse(counters_()); }
    std::vector<std::string> Calls() const { return Counters()["calls"].get<std::vector<std::string>>(); }
    bool Called(const std::string& call) const {
        for (const std::string& made : Calls())
            if (made == call)
                return true;
        return false;
    }

    // Waits until the condition holds; false only when a hang reached the bound.
    static bool WaitFor(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + testing_support::HangTimeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

  private:
    std::unique_ptr<testing_support::ScopedEnvironment> library_;
    void* module_ = nullptr;
    int (*script_)(const char*) = nullptr;
    const char* (*counters_)() = nullptr;
};

// Headless capture tests: the card, a private program folder and the thread's log.
class CaptureCardTest : public ::testing::Test, public TestCaptureCard {
  protected:
    void SetUp() override {
        previousFolder_ = WorkingDirectory;
        WorkingDirectory = folder_.Path();
    }
    void TearDown() override { WorkingDirectory = previousFolder_; }

    testing_support::TempFolder folder_;
    testing_support::TestLog log_;

  private:
    std::string previousFolder_;
};

// Frame n's pattern: pixel (x, y) = B (x + n), G y, R n, each mod 256.
inline std::vector<unsigned char> FramePattern(int32_t n, int32_t width, int32_t height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            unsigned char* pixel =
                &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
            pixel[0] = static_cast<unsigned char>((x + n) % 256);
            pixel[1] = static_cast<unsigned char>(y % 256);
            pixel[2] = static_cast<unsigned char>(n % 256);
        }
    return pixels;
}
