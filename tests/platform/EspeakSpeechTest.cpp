// The espeak-ng voice in retrieval output: real synthesis, no sound device.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "TestLog.h"
#include "TestSupport.h"
#include "platform/EspeakSpeech.h"

namespace {

// Counts the samples the engine hands over.
struct SampleCounter {
    std::shared_ptr<std::atomic<int64_t>> count = std::make_shared<std::atomic<int64_t>>(0);
    SpeechSampleSink Sink() const {
        auto shared = count;
        return [shared](const int16_t*, int32_t n) { shared->fetch_add(n); };
    }
    int64_t Take() { return count->exchange(0); }
};

int64_t SamplesOf(EspeakSpeechBackend& voice, SampleCounter& counter, const std::string& text) {
    counter.Take();
    voice.Speak(text);
    voice.WaitUntilSpoken();
    return counter.Take();
}

TEST(EspeakSpeechTest, RetrievalOutputDeliversSamplesForAText) {
    SampleCounter counter;
    EspeakSpeechBackend voice(SpeechOutput::Retrieval, "", counter.Sink());
    ASSERT_TRUE(voice.IsReady());
    EXPECT_GT(voice.SampleRate(), 0);
    EXPECT_GT(SamplesOf(voice, counter, "Hello"), 1000);
}

TEST(EspeakSpeechTest, ALatin1TextIsSpokenAsItsCharacters) {
    SampleCounter counter;
    EspeakSpeechBackend voice(SpeechOutput::Retrieval, "", counter.Sink());
    ASSERT_TRUE(voice.IsReady());
    const int64_t plain = SamplesOf(voice, counter, "Caf");
    // Byte 0xE9 is e-acute; passed on unconverted it would be an invalid UTF-8 byte that
    // adds no sound, so the word would come out as long as "Caf".
    const int64_t accented = SamplesOf(voice, counter, "Caf\xe9");
    EXPECT_GT(plain, 1000);
    EXPECT_GT(accented, plain + plain / 5);
}

TEST(EspeakSpeechTest, TextToSpeechSpeaksThroughTheInstalledVoice) {
    SampleCounter counter;
    auto voice = std::make_shared<EspeakSpeechBackend>(SpeechOutput::Retrieval, "", counter.Sink());
    ASSERT_TRUE(voice->IsReady());
    InstallSpeechBackend(voice);
    TextToSpeech speech;
    EXPECT_TRUE(speech.IsReady());
    speech.Speak("Read this");
    voice->WaitUntilSpoken();
    EXPECT_GT(counter.Take(), 1000);
    InstallSpeechBackend(nullptr);
    EXPECT_FALSE(speech.IsReady());
    speech.Speak("Nobody listens");
    voice->WaitUntilSpoken();
    EXPECT_EQ(counter.Take(), 0);
}

// The engine starts once per process, so this runs in a fresh process of its own.
TEST(EspeakSpeechTest, AFolderWithoutVoiceDataLeavesItNotReady) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing_support::TempFolder folder;
    const auto check = [&folder] {
        testing_support::TestLog log;
        SampleCounter counter;
        {
            EspeakSpeechBackend voice(SpeechOutput::Retrieval, folder.Path(), counter.Sink());
            if (voice.IsReady())
                return 1;
            voice.Speak("Hello");
            voice.Stop();
            voice.WaitUntilSpoken();
        }
        if (counter.Take() != 0)
            return 2;
        if (log.Text().find("espeak-ng could not start") == std::string::npos)
            return 3;
        // A later voice with the installed data still starts.
        EspeakSpeechBackend later(SpeechOutput::Retrieval, "", counter.Sink());
        if (!later.IsReady() || SamplesOf(later, counter, "Hello") <= 0)
            return 4;
        return 0;
    };
    EXPECT_EXIT(std::exit(check()), ::testing::ExitedWithCode(0), "");
}

TEST(EspeakSpeechTest, OnlyOneVoiceOwnsTheEngineAtATime) {
    SampleCounter counter;
    {
        EspeakSpeechBackend first(SpeechOutput::Retrieval, "");
        ASSERT_TRUE(first.IsReady());
        EspeakSpeechBackend second(SpeechOutput::Retrieval, "");
        EXPECT_FALSE(second.IsReady());
    }
    // Once the owner is gone the engine serves the next voice.
    EspeakSpeechBackend next(SpeechOutput::Retrieval, "", counter.Sink());
    ASSERT_TRUE(next.IsReady());
    EXPECT_GT(SamplesOf(next, counter, "Hello"), 1000);
}

} // namespace
