// The GUI set-up the navigation window and page tests share: a fixed-advance font, a
// 1280 x 1024 canvas, a test root for the window, the process-wide session logging in memory,
// no atlas view unless a test installs one, and a program folder of the test's own (the
// connection page writes IGTLConnect.xml there when Start is clicked).
#pragma once

#include <gtest/gtest.h>

#include "NavigationTestData.h"
#include "TestRoot.h"
#include "TestSupport.h"
#include "foundation/TaskQueue.h"
#include "gui/Font.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"

class NavigationFormTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetGuiState();
        TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
        FixedFont = Font::FromMetrics(1, 14, 10, 8, 2);
        // The process-wide session logs in memory only: the client tests read the thread's
        // session log file.
        GetIGTLInterface()->SetLogPath("");
    }
    void TearDown() override {
        MainTaskQueue().RunAll();
        TextFont.reset();
        FixedFont.reset();
        ResetGuiState();
    }

    testing_support::TempFolder folder_;
    navigation_test::ScopedProgramFolder program_{folder_.Path()};
    TestRoot root_{1280, 1024};
};
