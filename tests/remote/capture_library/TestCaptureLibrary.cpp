// A capture card library for tests: the card interface of platform/CaptureCard.h over a
// scripted card that delivers known frames on its own thread. Frame n carries at pixel (x, y)
// blue (x + n) mod 256, green y mod 256, red n mod 256.
//
// TestCaptureScript(json) sets the card (every key optional; "keep": true changes only the
// keys given; a script holding only "deliverNow" keeps the state and delivers that many frames at once on the calling
// thread through the registered callback, stopped or not):
//   "inputs": [{"type", "width", "height", "rate"}], "signalTypeFailsAt": index,
//   "failures": {entry point name: result}, "pixelFormat": value read back,
//   "limits": {"widthMinimum", "widthMaximum", "width", "heightMinimum", "heightMaximum",
//              "height", "frameRate", "state"}, "refusedWidths": [widths],
//   "frames": count delivered after StartCapture, or "rate": frames per second until stopped,
//   "headerSize", "bitsPerPixel", "headerWidth", "headerHeight": the frames' header,
//   "noSignalAfterFrames", "invalidSignalAfterFrames": signal callbacks after the frames.
// TestCaptureCounters() answers {"calls": [...], "openInputs", "buffersReturned",
// "framesDelivered", "loaded", "freed"}. In a process of its own the script comes from the
// file named by TEST_CAPTURE_SCRIPT at RGBLoad, and RGBFree writes the counters to the file
// named by TEST_CAPTURE_REPORT.
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/CaptureCard.h"

#ifdef TEST_CAPTURE_MISSING_NAME
// The variant that lacks the last name of the table: it exports it under another name.
#define RGBInputIsSVideoSupported TestCaptureRenamedEntryPoint
#endif
#define CAPTURE_ENTRY_POINT(name, called) CAPTURE_EXPORT_UNSUPPORTED(name, called)
#include "platform/CaptureEntryPoints.inc"
#undef CAPTURE_ENTRY_POINT

// C linkage keeps the names unmangled so they can be looked up by name, and default visibility
// keeps them exported even when the build hides symbols.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Input {
    uint32_t type = RGB_SIGNAL_USABLE;
    uint32_t width = 320;
    uint32_t height = 240;
    uint32_t rate = 60;
};

// Holds both what the script sets and what the entry points record. A script without "keep"
// replaces the whole object, so callbacks, open handles and counters go back to these defaults
// together with the settings.
struct Card {
    std::vector<Input> inputs;
    // -1 matches no input, because the index is widened to a signed 64-bit value before it is
    // compared.
    int64_t signalTypeFailsAt = -1;
    std::map<std::string, uint32_t> failures;
    // A negative value means that RGBGetPixelFormat answers with the format last set; zero or more
    // overrides it.
    int64_t pixelFormatReadBack = -1;
    uint32_t pixelFormat = 0;
    uint32_t widthMinimum = 64, widthMaximum = 1920, width = 320;
    uint32_t heightMinimum = 48, heightMaximum = 1080, height = 240;
    uint32_t frameRate = 60, state = 1;
    std::set<uint32_t> refusedWidths;
    int64_t frames = 0;
    double rate = 0;
    uint32_t headerSize = 40;
    uint16_t bitsPerPixel = 24;
    // While empty, the header follows the card's width and height. Setting them changes only the
    // header, not the size of the pixel buffer.
    std::optional<int64_t> headerWidth, headerHeight;
    bool noSignalAfterFrames = false, invalidSignalAfterFrames = false;

    RGBFRAMECAPTUREDFN frameFn = nullptr;
    RGBNOSIGNALFN noSignalFn = nullptr;
    RGBINVALIDSIGNALFN invalidSignalFn = nullptr;
    // Handles are the input index plus one, so 0 can stand for no open input.
    std::set<HRGB> open;
    std::vector<std::string> calls;
    int64_t buffersReturned = 0;
    int64_t framesDelivered = 0;
    bool loaded = false, freed = false;
    // Numbers the frames across captures and "deliverNow" scripts alike; only a full reset takes
    // it back to 0.
    int64_t nextFrame = 0;
};

std::mutex cardMutex; // guards card; never held while a callback runs
Card card;
std::thread delivery;
std::atomic<bool> deliveryStop{false};
std::mutex deliveryMutex; // serialises starting and joining the delivery thread
std::condition_variable stopWake;
// Frame buffers handed to the callback, kept so returned pointers can be recognised.
std::array<std::vector<unsigned char>, 4> buffers;
// Owns the text behind the pointer that TestCaptureCounters returns.
std::string countersText;

// The scripted result of the entry point (0 unless the script fails it); records the call.
RGBERROR Enter(const char* name, const std::string& arguments = {}) {
    // The lock is taken and released in here and std::mutex is not recursive, so entry points must
    // call Enter before they lock cardMutex themselves.
    std::lock_guard<std::mutex> guard(cardMutex);
    // Arguments follow the name after a space: opening input 0 is recorded as "RGBOpenInput 0".
    // The call is recorded even when the script makes it fail.
    card.calls.push_back(arguments.empty() ? std::string(name) : std::string(name) + " " + arguments);
    auto found = card.failures.find(name);
    return found == card.failures.end() ? 0 : found->second;
}

// Fills one buffer with frame n and calls the frame callback on this thread.
void DeliverFrame(size_t slot) {
    RGBFRAMECAPTUREDFN callback;
    RGBBITMAPINFOHEADER header{};
    int64_t n;
    HRGB input;
    uint32_t width, height;
    {
        // Everything the frame needs is copied under the lock, which is released before the
        // callback runs. A callback that calls back into an entry point would otherwise deadlock
        // on cardMutex.
        std::lock_guard<std::mutex> guard(cardMutex);
        callback = card.frameFn;
        n = card.nextFrame++;
        input = card.open.empty() ? 0 : *card.open.begin();
        width = card.width;
        height = card.height;
        header.size = card.headerSize;
        header.width = static_cast<int32_t>(card.headerWidth.value_or(width));
        // The default height is negative, which in a Windows bitmap header means the top row comes
        // first: a height of 240 is given as -240.
        header.height = static_cast<int32_t>(card.headerHeight.value_or(-static_cast<int64_t>(height)));
        header.planes = 1;
        header.bitCount = card.bitsPerPixel;
        header.sizeImage = width * height * (card.bitsPerPixel / 8u);
        header.xPelsPerMeter = header.yPelsPerMeter = 3000;
    }
    if (!callback)
        return;
    // Depths below 8 bits would divide to 0 and leave an empty buffer, so they count as one byte;
    // 24 bits give 3.
    const size_t bytesPerPixel = header.bitCount >= 8 ? header.bitCount / 8u : 1u;
    // Slots wrap at four, so slots 0 and 4 share a buffer and a pixel pointer keeps its frame only
    // until that slot comes round again.
    std::vector<unsigned char>& buffer = buffers[slot % buffers.size()];
    buffer.assign(static_cast<size_t>(width) * height * bytesPerPixel, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Rows are packed without padding. At width 320 and 3 bytes per pixel, pixel (2, 1)
            // starts at (320 + 2) * 3 = 966.
            unsigned char* pixel = &buffer[(static_cast<size_t>(y) * width + x) * bytesPerPixel];
            // Pixels narrower than three bytes keep the zeros from assign, and a fourth byte stays
            // zero too. For x = 250 in frame 10 the blue byte is 260 mod 256 = 4.
            if (bytesPerPixel >= 3) {
                pixel[0] = static_cast<unsigned char>((x + n) % 256);
                pixel[1] = static_cast<unsigned char>(y % 256);
                pixel[2] = static_cast<unsigned char>(n % 256);
            }
        }
    callback(nullptr, input, &header, buffer.data(), 0);
    // Counted only after the callback has returned, so framesDelivered never includes a frame
    // still being handled.
    std::lock_guard<std::mutex> guard(cardMutex);
    ++card.framesDelivered;
}

// Body of the delivery thread. With a rate above 0 it ignores the count and runs until stopped;
// otherwise it sends count frames back to back. The signal callbacks follow only when the run ends
// by itself, which a paced run never does.
void DeliveryLoop(int64_t count, double rate, bool noSignal, bool invalidSignal) {
    // A rate of 50 gives a pause of 0.02 seconds. The pause starts after the callback returns, so
    // slow callbacks lower the real rate.
    const auto pause = rate > 0 ? std::chrono::duration<double>(1.0 / rate) : std::chrono::duration<double>(0);
    for (int64_t i = 0; (rate > 0 || i < count) && !deliveryStop.load(); ++i) {
        DeliverFrame(static_cast<size_t>(i));
        if (rate > 0) {
            std::unique_lock<std::mutex> lock(deliveryMutex);
            // Waiting on the condition instead of sleeping lets JoinDelivery cut a long pause
            // short; at a rate of 0.1 a stop would otherwise take up to ten seconds.
            stopWake.wait_for(lock, pause, [] { return deliveryStop.load(); });
        }
    }
    if (deliveryStop.load())
        return;
    RGBNOSIGNALFN noSignalFn;
    RGBINVALIDSIGNALFN invalidFn;
    HRGB input;
    {
        // The callbacks are read after the last frame, so ones registered during the run are used.
        // As with frames, they are called with the lock released.
        std::lock_guard<std::mutex> guard(cardMutex);
        noSignalFn = card.noSignalFn;
        invalidFn = card.invalidSignalFn;
        input = card.open.empty() ? 0 : *card.open.begin();
    }
    if (noSignal && noSignalFn)
        noSignalFn(nullptr, input, 0);
    if (invalidSignal && invalidFn)
        invalidFn(nullptr, input, 1, 2, 0);
}

// Ends the delivery thread after the callback in flight has returned.
void JoinDelivery() {
    {
        // The flag is set under the mutex the paced wait uses. Otherwise the notification could
        // fall between that wait's check of the flag and its sleep, and be lost until the pause
        // ran out.
        std::lock_guard<std::mutex> lock(deliveryMutex);
        deliveryStop.store(true);
    }
    stopWake.notify_all();
    // Nothing is joinable before the first start or after an earlier join, so repeated calls pass
    // straight through. It must not run on the delivery thread, which cannot join itself, nor with
    // cardMutex held, which that thread needs to finish its frame.
    if (delivery.joinable())
        delivery.join();
}

// Callers pass the current value as fallback, so a missing key means no change. A value of the
// wrong JSON type throws, and TestCaptureScript turns that into 1.
uint32_t Number(const nlohmann::json& object, const char* key, uint32_t fallback) {
    return object.contains(key) ? object[key].get<uint32_t>() : fallback;
}

std::string CountersJson() {
    std::lock_guard<std::mutex> guard(cardMutex);
    nlohmann::json counters;
    counters["calls"] = card.calls;
    counters["openInputs"] = card.open.size();
    counters["buffersReturned"] = card.buffersReturned;
    counters["framesDelivered"] = card.framesDelivered;
    counters["loaded"] = card.loaded;
    counters["freed"] = card.freed;
    return counters.dump();
}

// Parsing comes first, so malformed text leaves the card untouched. A wrong type found later
// throws with the keys before it already applied.
void ApplyScript(const std::string& text) {
    const nlohmann::json script = nlohmann::json::parse(text);
    // "deliverNow" counts only when it is the sole key; next to other keys it is ignored and the
    // script is taken as a setup. Buffer slots restart at 0 on each such script while frame
    // numbers go on.
    if (script.size() == 1 && script.contains("deliverNow")) {
        const int64_t count = script["deliverNow"].get<int64_t>();
        for (int64_t i = 0; i < count; ++i)
            DeliverFrame(static_cast<size_t>(i));
        return;
    }
    // "keep": true changes only the keys given and leaves the rest (open inputs, counters).
    const bool keep = script.value("keep", false);
    // Joined before cardMutex is taken, since the delivery thread needs that mutex to finish its
    // frame and the two would wait for each other. With "keep" a running capture goes on
    // undisturbed.
    if (!keep)
        JoinDelivery();
    std::lock_guard<std::mutex> guard(cardMutex);
    if (!keep)
        card = Card{};
    if (script.contains("inputs")) {
        // A given list replaces the earlier one, which matters under "keep"; without the key the
        // inputs stay as they are.
        card.inputs.clear();
        for (const auto& entry : script["inputs"]) {
            // Each entry starts from the defaults of Input, so {"width": 640} gives 640 by 240 at
            // rate 60, whatever the entry before it said.
            Input input;
            input.type = Number(entry, "type", input.type);
            input.width = Number(entry, "width", input.width);
            input.height = Number(entry, "height", input.height);
            input.rate = Number(entry, "rate", input.rate);
            card.inputs.push_back(input);
        }
    }
    card.signalTypeFailsAt = script.value("signalTypeFailsAt", card.signalTypeFailsAt);
    if (script.contains("failures")) {
        card.failures.clear();
        for (const auto& [name, result] : script["failures"].items())
            card.failures[name] = result.get<uint32_t>();
    }
    card.pixelFormatReadBack = script.value("pixelFormat", card.pixelFormatReadBack);
    // Without "limits" this is an empty object, so each Number below falls back to the value the
    // card already has.
    const nlohmann::json limits = script.value("limits", nlohmann::json::object());
    card.widthMinimum = Number(limits, "widthMinimum", card.widthMinimum);
    card.widthMaximum = Number(limits, "widthMaximum", card.widthMaximum);
    card.width = Number(limits, "width", card.width);
    card.heightMinimum = Number(limits, "heightMinimum", card.heightMinimum);
    card.heightMaximum = Number(limits, "heightMaximum", card.heightMaximum);
    card.height = Number(limits, "height", card.height);
    card.frameRate = Number(limits, "frameRate", card.frameRate);
    card.state = Number(limits, "state", card.state);
    if (script.contains("refusedWidths")) {
        card.refusedWidths.clear();
        for (const auto& width : script["refusedWidths"])
            card.refusedWidths.insert(width.get<uint32_t>());
    }
    card.frames = script.value("frames", card.frames);
    card.rate = script.value("rate", card.rate);
    card.headerSize = script.value("headerSize", card.headerSize);
    card.bitsPerPixel = script.value("bitsPerPixel", card.bitsPerPixel);
    if (script.contains("headerWidth"))
        card.headerWidth = script["headerWidth"].get<int64_t>();
    if (script.contains("headerHeight"))
        card.headerHeight = script["headerHeight"].get<int64_t>();
    card.noSignalAfterFrames = script.value("noSignalAfterFrames", card.noSignalAfterFrames);
    card.invalidSignalAfterFrames = script.value("invalidSignalAfterFrames", card.invalidSignalAfterFrames);
}

// Takes cardMutex itself, so it must be called without it.
bool OpenHandle(HRGB input) {
    std::lock_guard<std::mutex> guard(cardMutex);
    return card.open.count(input) != 0;
}

// Shared by the getters of single card values, with the member pointer choosing the field. A
// scripted failure wins; after that a null output or a handle that is not open gives 2, and the
// output is written only on success.
RGBERROR ReadValue(const char* name, HRGB input, uint32_t* value, uint32_t Card::*field) {
    if (RGBERROR result = Enter(name))
        return result;
    if (!value || !OpenHandle(input))
        return 2;
    std::lock_guard<std::mutex> guard(cardMutex);
    *value = card.*field;
    return 0;
}

} // namespace

// Exceptions end here as a result of 1, so none crosses the C interface. A null script acts as
// "{}" and resets the card to its defaults.
TEST_EXPORT int TestCaptureScript(const char* json) {
    try {
        ApplyScript(json ? json : "{}");
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}

TEST_EXPORT const char* TestCaptureCounters() {
    // The returned pointer stays valid until the next call replaces the text, so a caller that
    // needs it longer must copy it.
    countersText = CountersJson();
    return countersText.c_str();
}

extern "C" {

RGBERROR RGBLoad(HRGBDLL* library) {
    // The script is applied before Enter, so a failure it sets for RGBLoad already affects this
    // call, and the reset does not wipe the record of it. With the variable unset or empty, the
    // state set through TestCaptureScript stays.
    if (const char* path = std::getenv("TEST_CAPTURE_SCRIPT"); path && *path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        TestCaptureScript(text.str().c_str());
    }
    if (RGBERROR result = Enter("RGBLoad"))
        return result;
    std::lock_guard<std::mutex> guard(cardMutex);
    card.loaded = true;
    *library = 1;
    return 0;
}

RGBERROR RGBFree(HRGBDLL) {
    // Ends delivery first, so no frame callback runs after RGBFree returns and the counters
    // reported below are final.
    JoinDelivery();
    // The result is dropped: the call is recorded, but a scripted failure does not change the 0
    // returned.
    Enter("RGBFree");
    {
        std::lock_guard<std::mutex> guard(cardMutex);
        card.freed = true;
    }
    // Written after the call and the freed flag are recorded, so the report contains both.
    if (const char* path = std::getenv("TEST_CAPTURE_REPORT"); path && *path) {
        std::ofstream file(path, std::ios::trunc);
        file << CountersJson();
    }
    return 0;
}

RGBERROR RGBGetNumberOfInputs(uint32_t* count) {
    if (RGBERROR result = Enter("RGBGetNumberOfInputs"))
        return result;
    std::lock_guard<std::mutex> guard(cardMutex);
    *count = static_cast<uint32_t>(card.inputs.size());
    return 0;
}

RGBERROR RGBGetInputSignalType(uint32_t index, uint32_t* type, uint32_t* width, uint32_t* height, uint32_t* rate) {
    if (RGBERROR result = Enter("RGBGetInputSignalType", std::to_string(index)))
        return result;
    std::lock_guard<std::mutex> guard(cardMutex);
    // With signalTypeFailsAt at 1, input 1 answers 3 while inputs 0 and 2 still answer normally.
    // An index past the list gives the same 3, and the outputs are left untouched.
    if (static_cast<int64_t>(index) == card.signalTypeFailsAt || index >= card.inputs.size())
        return 3;
    const Input& input = card.inputs[index];
    *type = input.type;
    *width = input.width;
    *height = input.height;
    *rate = input.rate;
    return 0;
}

RGBERROR RGBOpenInput(uint32_t index, HRGB* input) {
    if (RGBERROR result = Enter("RGBOpenInput", std::to_string(index)))
        return result;
    std::lock_guard<std::mutex> guard(cardMutex);
    *input = index + 1;
    // Opening the same index twice gives the same handle and a single entry, so one close removes
    // it.
    card.open.insert(*input);
    return 0;
}

RGBERROR RGBCloseInput(HRGB input) {
    // Delivery ends before the scripted result is looked up, so even a close made to fail leaves
    // no thread running.
    JoinDelivery();
    if (RGBERROR result = Enter("RGBCloseInput"))
        return result;
    std::lock_guard<std::mutex> guard(cardMutex);
    // erase reports how many handles it removed, so closing one that is not open, or closing
    // twice, gives 2.
    return card.open.erase(input) ? 0 : 2;
}

RGBERROR RGBSetFrameDropping(HRGB, uint32_t frames) {
    // Nothing is stored; the recorded call is how a test sees the value. The other setters that
    // only return Enter work the same way.
    return Enter("RGBSetFrameDropping", std::to_string(frames));
}

RGBERROR RGBSetFrameCapturedFn(HRGB, RGBFRAMECAPTUREDFN callback, RGBUSERDATA userData) {
    if (RGBERROR result = Enter("RGBSetFrameCapturedFn", std::to_string(userData)))
        return result;
    std::lock_guard<std::mutex> guard(cardMutex);
    // DeliverFrame reads this for each frame, so a change during a capture applies from the next
    // one. With null, frames are numbered but not delivered.
    card.frameFn = callback;
    return 0;
}

RGBERROR RGBSetNoSignalFn(HRGB, RGBNOSIGNALFN callback, RGBUSERDATA userData) {
    if (RGBERROR result = Enter("RGBSetNoSignalFn", std::to_string(userData)))
        return result;
    std::lock_guard<std::mutex> guard(cardMutex);
    card.noSignalFn = callback;
    return 0;
}

RGBERROR RGBSetInvalidSignalFn(HRGB, RGBINVALIDSIGNALFN callback, RGBUSERDATA userData) {
    if (RGBERROR result = Enter("RGBSetInvalidSignalFn", std::to_string(userData)))
        return result;
    std::lock_guard<std::mutex> guard(cardMutex);
    card.invalidSignalFn = callback;
    return 0;
}

RGBERROR RGBSetPixelFormat(HRGB, uint32_t format) {
    if (RGBERROR result = Enter("RGBSetPixelFormat", std::to_string(format)))
        return result;
    std::lock_guard<std::mutex> guard(cardMutex);
    card.pixelFormat = format;
    return 0;
}

RGBERROR RGBGetPixelFormat(HRGB, uint32_t* format) {
    if (RGBERROR result = Enter("RGBGetPixelFormat"))
        return result;
    std::lock_guard<std::mutex> guard(cardMutex);
    *format = card.pixelFormatReadBack >= 0 ? static_cast<uint32_t>(card.pixelFormatReadBack) : card.pixelFormat;
    return 0;
}

RGBERROR RGBSetDownScaling(HRGB, uint32_t scaling) {
    return Enter("RGBSetDownScaling", std::to_string(scaling));
}

RGBERROR RGBEnableCropping(HRGB, uint32_t enable) {
    return Enter("RGBEnableCropping", std::to_string(enable));
}

RGBERROR RGBStartCapture(HRGB input) {
    if (RGBERROR result = Enter("RGBStartCapture"))
        return result;
    if (!OpenHandle(input))
        return 2;
    // An earlier run must be joined before the thread object is assigned below, because assigning
    // over a joinable std::thread terminates the process. Only then may deliveryStop be cleared,
    // or the old loop could miss its stop.
    JoinDelivery();
    int64_t count;
    double rate;
    bool noSignal, invalidSignal;
    {
        // The run gets its own copies, so a "keep" script sent during the capture changes the
        // count, rate and signal flags only for the next start.
        std::lock_guard<std::mutex> guard(cardMutex);
        count = card.frames;
        rate = card.rate;
        noSignal = card.noSignalAfterFrames;
        invalidSignal = card.invalidSignalAfterFrames;
    }
    deliveryStop.store(false);
    delivery = std::thread(DeliveryLoop, count, rate, noSignal, invalidSignal);
    return 0;
}

RGBERROR RGBPauseCapture(HRGB) {
    if (RGBERROR result = Enter("RGBPauseCapture"))
        return result;
    // Reached only when the call is not scripted to fail; a failed pause leaves delivery running,
    // unlike RGBStopCapture, which joins first.
    JoinDelivery();
    return 0;
}

RGBERROR RGBUseOutputBuffers(HRGB, uint32_t use) {
    return Enter("RGBUseOutputBuffers", std::to_string(use));
}

RGBERROR RGBStopCapture(HRGB) {
    // Called while a frame callback may be in flight: it returns only after that callback has.
    JoinDelivery();
    return Enter("RGBStopCapture");
}

RGBERROR RGBChainOutputBuffer(HRGB, RGBBITMAPINFOHEADER* header, void* pixels) {
    // Enter is not used here, so returned buffers appear in buffersReturned but not in "calls",
    // and the script cannot make this call fail.
    std::lock_guard<std::mutex> guard(cardMutex);
    // A buffer is recognised by its address. An unknown pointer or a null header is not counted,
    // yet the result is still 0.
    for (const auto& buffer : buffers)
        if (header && pixels == buffer.data()) {
            ++card.buffersReturned;
            break;
        }
    return 0;
}

RGBERROR RGBNoSignal(HRGB) {
    return Enter("RGBNoSignal");
}

RGBERROR RGBInvalidSignal(HRGB, uint32_t horClock, uint32_t verClock) {
    // Clocks 1 and 2 are recorded as "RGBInvalidSignal 1 2".
    return Enter("RGBInvalidSignal", std::to_string(horClock) + " " + std::to_string(verClock));
}

// This and the getters below differ only in the name they record, which is also the key for a
// scripted failure, and in the field they read.
RGBERROR RGBGetCaptureWidthMinimum(HRGB input, uint32_t* value) {
    return ReadValue("RGBGetCaptureWidthMinimum", input, value, &Card::widthMinimum);
}
RGBERROR RGBGetCaptureWidth(HRGB input, uint32_t* value) {
    return ReadValue("RGBGetCaptureWidth", input, value, &Card::width);
}
RGBERROR RGBGetCaptureWidthMaximum(HRGB input, uint32_t* value) {
    return ReadValue("RGBGetCaptureWidthMaximum", input, value, &Card::widthMaximum);
}
RGBERROR RGBGetCaptureHeightMinimum(HRGB input, uint32_t* value) {
    return ReadValue("RGBGetCaptureHeightMinimum", input, value, &Card::heightMinimum);
}
RGBERROR RGBGetCaptureHeight(HRGB input, uint32_t* value) {
    return ReadValue("RGBGetCaptureHeight", input, value, &Card::height);
}
RGBERROR RGBGetCaptureHeightMaximum(HRGB input, uint32_t* value) {
    return ReadValue("RGBGetCaptureHeightMaximum", input, value, &Card::heightMaximum);
}
RGBERROR RGBGetFrameRate(HRGB input, uint32_t* value) {
    return ReadValue("RGBGetFrameRate", input, value, &Card::frameRate);
}
RGBERROR RGBGetCaptureState(HRGB input, uint32_t* value) {
    return ReadValue("RGBGetCaptureState", input, value, &Card::state);
}

RGBERROR RGBTestCaptureWidth(HRGB, uint32_t width) {
    if (RGBERROR result = Enter("RGBTestCaptureWidth", std::to_string(width)))
        return result;
    std::lock_guard<std::mutex> guard(cardMutex);
    // Only answers whether the width is refused and leaves the card's width alone.
    // RGBSetCaptureWidth does not consult this list.
    return card.refusedWidths.count(width) ? 4 : 0;
}

RGBERROR RGBSetCaptureWidth(HRGB, uint32_t width) {
    if (RGBERROR result = Enter("RGBSetCaptureWidth", std::to_string(width)))
        return result;
    std::lock_guard<std::mutex> guard(cardMutex);
    // The same field sizes the frames and answers RGBGetCaptureWidth, so a new width shows in the
    // next frame delivered, even during a capture.
    card.width = width;
    return 0;
}

RGBERROR RGBSetCaptureHeight(HRGB, uint32_t height) {
    if (RGBERROR result = Enter("RGBSetCaptureHeight", std::to_string(height)))
        return result;
    std::lock_guard<std::mutex> guard(cardMutex);
    // As with the width, the next frame uses the new height, and its header carries the negated
    // value unless the script fixed headerHeight.
    card.height = height;
    return 0;
}

} // extern "C"
