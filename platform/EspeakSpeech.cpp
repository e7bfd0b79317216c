/*
 * Speaks text through the one espeak-ng engine of the process. The first backend starts the
 * engine; a backend that finds it unowned and with matching settings takes it over, points
 * currentSink at its own sink and becomes ready, while one that does not become ready ignores its
 * calls. Samples travel from the engine through SynthCallback to that sink. The engine's mutex
 * guards starting and ownership, sinkMutex guards the sink pointer, and the destructor gives up
 * both sink and ownership but leaves the engine running.
 */
#include "platform/EspeakSpeech.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "foundation/Log.h"
#include "platform/TextEncoding.h"

namespace {

// espeak-ng keeps one engine per process and cannot be started again once terminated (a
// second termination hangs), so the engine, once started, lives until the process ends.
struct Engine {
    std::mutex mutex;
    bool started = false;
    // True while a ready backend exists; started stays true after that backend is gone.
    bool owned = false;
    SpeechOutput output = SpeechOutput::Playback;
    std::string dataPath;
    int32_t sampleRate = 0;
};

Engine& TheEngine() {
    // Never destroyed: the engine's thread may still call back while statics are destroyed.
    static Engine* engine = new Engine;
    return *engine;
}

std::mutex sinkMutex;
SpeechSampleSink* currentSink = nullptr;

std::atomic<bool> startFailureLogged{false};
std::atomic<bool> engineBusyLogged{false};

int SynthCallback(short* samples, int count, espeak_EVENT*) {
    if (samples && count > 0) {
        // Held through the sink call, so a backend's destructor waits here for samples being
        // delivered before its sink goes away.
        std::lock_guard<std::mutex> lock(sinkMutex);
        if (currentSink && *currentSink)
            (*currentSink)(samples, count);
    }
    return 0;
}

void LogOnce(std::atomic<bool>& logged, const std::string& message) {
    if (!logged.exchange(true))
        Log(message);
}

// espeak_Initialize's steps, by the engine's own calls: espeak_Initialize reports the sample
// rate of an earlier start after a failed one, and without a flag a missing data folder
// ends the process.
int32_t StartEngine(SpeechOutput output, const std::string& dataPath) {
    espeak_ng_InitializePath(dataPath.empty() ? nullptr : dataPath.c_str());
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    if (status == ENS_OK) {
        const auto mode = output == SpeechOutput::Playback ? ENOUTPUT_MODE_SPEAK_AUDIO : espeak_ng_OUTPUT_MODE(0);
        status = espeak_ng_InitializeOutput(mode, 0, nullptr);
    }
    // 0 stands for failure; the constructor accepts only rates above 0.
    if (status != ENS_OK)
        return 0;
    espeak_SetSynthCallback(&SynthCallback);
    return espeak_ng_GetSampleRate();
}

} // namespace

EspeakSpeechBackend::EspeakSpeechBackend(SpeechOutput output, const std::string& dataPath, SpeechSampleSink sink)
    : sink_(std::move(sink)) {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    // The settings count even when nobody owns the engine: after a Playback start, a Retrieval
    // backend is refused for the rest of the process.
    if (engine.owned || (engine.started && (engine.output != output || engine.dataPath != dataPath))) {
        LogOnce(engineBusyLogged, "Text to speech: the espeak-ng engine is in use with other settings");
        return;
    }
    if (!engine.started) {
        const int32_t rate = StartEngine(output, dataPath);
        if (rate <= 0) {
            LogOnce(startFailureLogged, "Text to speech: espeak-ng could not start (data path \"" + dataPath + "\")");
            return;
        }
        engine.started = true;
        engine.output = output;
        engine.dataPath = dataPath;
        engine.sampleRate = rate;
    }
    engine.owned = true;
    {
        std::lock_guard<std::mutex> sinkLock(sinkMutex);
        // Points into this object, so the destructor has to clear it before sink_ is destroyed.
        currentSink = &sink_;
    }
    sampleRate_ = engine.sampleRate;
    ready_ = true;
}

EspeakSpeechBackend::~EspeakSpeechBackend() {
    // A backend that never became ready must not cancel the speech of the one that owns the
    // engine.
    if (!ready_)
        return;
    espeak_Cancel();
    {
        std::lock_guard<std::mutex> sinkLock(sinkMutex);
        currentSink = nullptr;
    }
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    // Given up last: if it came before the sink is cleared, a new backend could set its own sink
    // and lose it to this destructor.
    engine.owned = false;
}

void EspeakSpeechBackend::Speak(const std::string& text) {
    if (!ready_)
        return;
    espeak_Cancel();
    const std::string utf8 = Latin1ToUtf8(text);
    // The size is in bytes and counts the terminating zero: "abc" passes 4.
    espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakSSML, nullptr, nullptr);
}

void EspeakSpeechBackend::Stop() {
    if (ready_)
        espeak_Cancel();
}

void EspeakSpeechBackend::WaitUntilSpoken() {
    if (ready_)
        espeak_Synchronize();
}

bool InstallEspeakSpeech() {
    auto backend = std::make_shared<EspeakSpeechBackend>(SpeechOutput::Playback, std::string());
    if (!backend->IsReady())
        return false;
    InstallSpeechBackend(std::move(backend));
    return true;
}
