// Speech output: a label can read its text aloud. TextToSpeech hands the text to the speech
// backend installed for the process (espeak-ng in the product, installed by the shell at
// start-up; tests install their own). Without a backend nothing is spoken and nothing fails.
#pragma once

#include <memory>
#include <string>

// A voice that speaks 8-bit (Latin-1) texts with their XML markup honoured.
class SpeechBackend {
  public:
    virtual ~SpeechBackend() = default;
    // Whether the voice could be made.
    virtual bool IsReady() const = 0;
    // Stops what is being spoken, then starts speaking the text and returns at once.
    virtual void Speak(const std::string& text) = 0;
    // Stops what is being spoken.
    virtual void Stop() = 0;
};

// Makes the backend the process's voice (null removes it). Any thread.
void InstallSpeechBackend(std::shared_ptr<SpeechBackend> backend);
std::shared_ptr<SpeechBackend> InstalledSpeechBackend();

class TextToSpeech {
  public:
    TextToSpeech() = default;
    virtual ~TextToSpeech() = default;
    TextToSpeech(const TextToSpeech&) = delete;
    TextToSpeech& operator=(const TextToSpeech&) = delete;

    // A backend is installed and its voice was made.
    bool IsReady() const;
    // Speaks the text in the background when ready; otherwise nothing.
    virtual void Speak(const std::string& text);
    virtual void Stop();
};
