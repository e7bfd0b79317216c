/*
 * One process-wide slot holds the speech backend; the TextToSpeech methods copy its shared pointer
 * out under the mutex, then call the backend with the mutex released.
 */
#include "foundation/TextToSpeech.h"

#include <mutex>

namespace {

std::mutex backendMutex;
std::shared_ptr<SpeechBackend> installedBackend;

} // namespace

void InstallSpeechBackend(std::shared_ptr<SpeechBackend> backend) {
    std::lock_guard<std::mutex> lock(backendMutex);
    installedBackend = std::move(backend);
}

std::shared_ptr<SpeechBackend> InstalledSpeechBackend() {
    std::lock_guard<std::mutex> lock(backendMutex);
    // The copy is made before the lock goes and counts as an owner, so a later
    // InstallSpeechBackend leaves it valid for the caller.
    return installedBackend;
}

bool TextToSpeech::IsReady() const {
    const std::shared_ptr<SpeechBackend> backend = InstalledSpeechBackend();
    return backend && backend->IsReady();
}

void TextToSpeech::Speak(const std::string& text) {
    // Held while speaking starts, so replacing the backend meanwhile cannot free it.
    const std::shared_ptr<SpeechBackend> backend = InstalledSpeechBackend();
    if (backend && backend->IsReady())
        backend->Speak(text);
}

void TextToSpeech::Stop() {
    const std::shared_ptr<SpeechBackend> backend = InstalledSpeechBackend();
    if (backend && backend->IsReady())
        backend->Stop();
}
