// A hidden 640 x 480 main window for the platform tests (one per test process).
#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <vector>

#include "TestSupport.h"
#include "platform/KeyState.h"
#include "platform/MainWindow.h"
#include "platform/MessagePump.h"

class PlatformWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(StartVideo()) << LastVideoError();
        ASSERT_TRUE(CreateMainWindow("Platform Test", 640, 480, false, false)) << LastVideoError();
        // Stopping video unloads the GL driver; the leak report at exit must still name it.
        testing_support::KeepGLDriverModulesLoaded();
        Drain();
        ClearKeyboardState();
    }
    void TearDown() override {
        ClearWindowMessages();
        StopVideo();
    }

    // Every record the pump has now.
    static std::vector<WindowMessage> Drain() {
        std::vector<WindowMessage> records;
        WindowMessage message;
        while (PeekWindowMessage(message))
            records.push_back(message);
        return records;
    }
};
