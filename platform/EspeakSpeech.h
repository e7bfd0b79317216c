// The espeak-ng voice behind TextToSpeech. espeak-ng keeps one engine per process: the first
// backend starts it with its output and data path and it runs until the process ends; one
// backend at a time owns it, and a backend asking for other settings stays not ready.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/TextToSpeech.h"

enum class SpeechOutput {
    // Played on the sound device.
    Playback,
    // Handed to the sample sink instead (no sound device needed).
    Retrieval,
};

// 16-bit mono samples at EspeakSpeechBackend::SampleRate, called on espeak-ng's own thread.
using SpeechSampleSink = std::function<void(const int16_t* samples, int32_t count)>;

class EspeakSpeechBackend : public SpeechBackend {
  public:
    // The data path is the folder that holds "espeak-ng-data"; empty takes the installed data.
    // A failed start is logged once per process and leaves the backend not ready.
    EspeakSpeechBackend(SpeechOutput output, const std::string& dataPath, SpeechSampleSink sink = {});
    ~EspeakSpeechBackend() override;
    EspeakSpeechBackend(const EspeakSpeechBackend&) = delete;
    EspeakSpeechBackend& operator=(const EspeakSpeechBackend&) = delete;

    bool IsReady() const override { return ready_; }
    // Cancels what is being spoken and queues the Latin-1 text (converted to UTF-8, SSML
    // markup honoured); returns at once.
    void Speak(const std::string& text) override;
    void Stop() override;
    // Blocks until everything queued is spoken (tests; the product never waits).
    void WaitUntilSpoken();
    int32_t SampleRate() const { return sampleRate_; }

  private:
    SpeechSampleSink sink_;
    bool ready_ = false;
    int32_t sampleRate_ = 0;
};

// Start-up: installs an espeak-ng voice that plays on the sound device, when one can be made.
bool InstallEspeakSpeech();
