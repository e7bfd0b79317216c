// The shell's test fixture: a program folder of its own (config.cfg, StoreSCP.cfg on a free
// port), the shell's globals as at start, a 1280 x 1024 GUI and a metric GUI font.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TestLog.h"
#include "TestSupport.h"

// A port that was free on 127.0.0.1 a moment ago.
uint16_t FreeLoopbackPort();
// Writes a StoreSCP.cfg with that port into the folder.
void WriteStorageSettings(const std::string& folder, uint16_t port);
// The globals the shell sets, back to their start values.
void ResetShellGlobals();
// The tool forms the start-up rows registered, and the hooks and links those rows set, forgotten.
void ForgetToolForms();

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    testing_support::TempFolder folder_;
    std::unique_ptr<testing_support::ScopedWorkingDirectory> cwd_;
    std::string savedWorkingDirectory_;
    testing_support::TestLog log_;
};
