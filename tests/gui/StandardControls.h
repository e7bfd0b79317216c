// Shared pieces of the standard-control tests: a fixed-advance GUI font (every byte one unit
// wide, so an n-byte text is n wide), a parent that records what its children report, a
// speech backend that records what it is asked to say, and GUI state reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestRoot.h"
#include "foundation/TextToSpeech.h"
#include "gui/Font.h"

// The texts of a list of items (drop-down and list-box rows), in order.
template <class Items> std::vector<std::string> Texts(const Items& items) {
    std::vector<std::string> texts;
    for (const auto& item : items)
        texts.push_back(item.text);
    return texts;
}

// Records, in order, every EventOccured it receives (the senders) into a shared event list,
// which slots of the same test append to as well.
class ReportingParent : public Control {
  public:
    ReportingParent(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
                    std::vector<std::string>* log = nullptr)
        : Control(parent, name, top, left, width, height), log_(log) {}
    void EventOccured(Control* sender) override {
        senders.push_back(sender);
        if (log_)
            log_->push_back("parent:" + (sender ? sender->GetName() : std::string("null")));
    }
    std::vector<Control*> senders;

  private:
    std::vector<std::string>* log_;
};

class RecordingSpeech : public SpeechBackend {
  public:
    bool IsReady() const override { return true; }
    void Speak(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        spoken_.push_back(text);
    }
    void Stop() override {}
    std::vector<std::string> Spoken() {
        std::lock_guard<std::mutex> lock(mutex_);
        return spoken_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> spoken_;
};

// The GUI font is the fixed-advance one with the given line height; no speech backend.
class StandardControlTest : public ::testing::Test {
  protected:
    void SetUp() override { UseFont(16); }
    void TearDown() override {
        InstallSpeechBackend(nullptr);
        TextFont.reset();
        ResetGuiState();
        GuiTheme.guiAlpha = 255;
    }
    static void UseFont(int32_t lineHeight) {
        ResetGuiState();
        TextFont = Font::FromMetrics(1, lineHeight, 10, 8, 2);
    }
};
