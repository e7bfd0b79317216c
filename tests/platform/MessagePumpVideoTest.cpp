// The pump with video started: the main loop's idle wait sits in SDL, and another thread's wake
// must end it there too.
#include <thread>

#include "PlatformWindow.h"

namespace {

using MessagePumpVideoTest = PlatformWindowTest;

// A hang here is the failure: a wait without limit ends only through the wake.
TEST_F(MessagePumpVideoTest, WakeFromAnotherThreadEndsAWaitInsideSdl) {
    for (int round = 0; round < 3; ++round) {
        std::thread waker([] { WakeWindowMessageWait(); });
        WindowMessage message;
        // Records the window makes on its own (exposure, focus) come first.
        while (WaitWindowMessage(message, -1)) {
        }
        waker.join();
    }
}

} // namespace
