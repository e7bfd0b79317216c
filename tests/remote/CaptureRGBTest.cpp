// The capture card reader over the scripted test card: loading the library, choosing the
// input, starting, frames on the card's thread, control, overlay settings and shutdown.
#include <climits>
#include <future>
#include <memory>

#include "CaptureTestCard.h"
#include "platform/CaptureLibrary.h"
#include "remote/CaptureRGB.h"

using nlohmann::json;
using testing_support::ScopedEnvironment;

namespace {

// Builds the script's input list, each input 320 x 240 with the given type. Starting from
// json::array() makes an empty list an empty array and not null.
json Inputs(const std::vector<uint32_t>& types) {
    json inputs = json::array();
    for (uint32_t type : types)
        inputs.push_back({{"type", type}, {"width", 320}, {"height", 240}});
    return inputs;
}

} // namespace

// Checks two levels for each library: the code LoadCaptureLibrary returns and the failure of
// Initialize. They differ in the last case, where the library loads with result 0 and only the
// scripted RGBLoad failure makes Initialize fail.
TEST_F(CaptureCardTest, LoadingFailuresLogTheirLineAndFail) {
    struct Case {
        const char* name;
        std::string library;
        json script;
        const char* line;
        uint32_t loadResult;
    };
    const Case cases[] = {
        {"no file", folder_ / "absent/librgbx.so", json::object(), "Unable to dynamically load RGB DLL", 126},
        {"relative path", "librgbx.so", json::object(), "Unable to dynamically load RGB DLL", 126},
        {"missing name", OCULENT_TEST_CAPTURE_LIBRARY_MISSING, json::object(), "Unable to dynamically load RGB DLL",
         RGBERROR_MISSING_ENTRY_POINT},
        {"RGBLoad fails", OCULENT_TEST_CAPTURE_LIBRARY, {{"failures", {{"RGBLoad", 9}}}}, "Unable to load RGB DLL", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays in scope for the whole iteration, so the direct load and the one inside Initialize
        // see the same library.
        ScopedEnvironment library("OCULENT_CAPTURE_LIBRARY", c.library.c_str());
        Script(c.script);
        // A fresh log for each case: three cases expect the same line, so one log for all would
        // let an earlier case's line satisfy a later one.
        testing_support::TestLog log;
        EXPECT_EQ(LoadCaptureLibrary(), c.loadResult);
        auto device = std::make_unique<CaptureRGB>();
        EXPECT_FALSE(device->Initialize());
        EXPECT_EQ(device->CaptureState(), 1) << "the kind is set before the library loads";
        EXPECT_FALSE(device->Capturing.load());
        EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
    }
}

TEST_F(CaptureCardTest, TheTableResolvesEveryNameInOrder) {
    void* module = dlopen(OCULENT_TEST_CAPTURE_LIBRARY_MISSING, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    CaptureEntryTable table;
    EXPECT_FALSE(ResolveCaptureEntryPoints(module, table)) << "the last name of 135 is missing";
    // Resolving is all or nothing for the caller: although only the last name is missing, the
    // table does not keep the entries found before it.
    EXPECT_EQ(table.RGBLoad, nullptr);
    dlclose(module);
    module = dlopen(OCULENT_TEST_CAPTURE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(ResolveCaptureEntryPoints(module, table));
    EXPECT_NE(table.RGBSetCaptureHeight, nullptr);
    // A resolved-only name answers "not supported".
    auto unsupported = reinterpret_cast<uint32_t (*)()>(dlsym(module, "RGBGetHue"));
    ASSERT_NE(unsupported, nullptr);
    EXPECT_EQ(unsupported(), RGBERROR_NOT_SUPPORTED);
    // Closed only after the last call, since unsupported points into the module's code and would
    // dangle once it is unloaded.
    dlclose(module);
}

// Initialize succeeds in all four cases, also when no input is usable or the type query fails; the
// choice then falls back to input 0 and the log may say why.
TEST_F(CaptureCardTest, FindInputChoosesTheHighestUsableInput) {
    struct Case {
        std::vector<uint32_t> types;
        int64_t failsAt;
        uint32_t input;
        const char* line;
    };
    // With types 1, 0, 6, 1 the last index, 3, wins. With 0, 6 the answer is 0 and not 1, so type
    // 6 does not count as usable. In the last case the query fails at index 2, and the result is 0
    // although the other inputs have type 1.
    const Case cases[] = {
        {{1, 0, 6, 1}, -1, 3, nullptr},
        {{0, 6}, -1, 0, nullptr},
        {{}, -1, 0, "Capture RGB, No Valid Inputs"},
        {{1, 1, 1, 1}, 2, 0, "Unable to get Input Signal Types: 4 iteration 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.types));
        Script(json{{"inputs", Inputs(c.types)}, {"signalTypeFailsAt", c.failsAt}});
        testing_support::TestLog log;
        {
            // The inner scope destroys the device before the card's counters are read, while the
            // log outlives it.
            CaptureRGB device;
            EXPECT_TRUE(device.Initialize());
            EXPECT_EQ(device.Input, c.input);
            EXPECT_TRUE(Called("RGBOpenInput " + std::to_string(c.input))) << Counters().dump();
            if (c.line) {
                EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
            }
            // Even without inputs there is a header to read, with zero width and height, so
            // callers get an empty picture and not a null pointer.
            if (c.types.empty()) {
                ASSERT_NE(device.OutputHeader(), nullptr);
                EXPECT_EQ(device.OutputHeader()->width, 0);
                EXPECT_EQ(device.OutputHeader()->height, 0);
            }
        }
        EXPECT_EQ(Counters()["openInputs"], 0) << "the destructor closes the input";
        EXPECT_TRUE(Counters()["freed"].get<bool>());
    }
}

TEST_F(CaptureCardTest, StartCallsTheCardInOrderAndBuildsTheHeader) {
    Script(json{{"inputs", json::array({{{"type", 1}, {"width", 640}, {"height", 480}}})}});
    CaptureRGB device;
    ASSERT_TRUE(device.Initialize());
    std::vector<std::string> calls = Calls();
    const auto open = std::find(calls.begin(), calls.end(), "RGBOpenInput 0");
    ASSERT_NE(open, calls.end());
    // The search for the start begins at the open, so the slice from open to start + 1 leaves out
    // the calls made while loading and choosing the input, and includes RGBStartCapture itself.
    const auto start = std::find(open, calls.end(), "RGBStartCapture");
    ASSERT_NE(start, calls.end());
    // The order matters: the callbacks are registered before the capture starts, and the pixel
    // format is read back right after it is set, so that a card that did not take it can be
    // refused before RGBStartCapture.
    const std::vector<std::string> expected = {"RGBOpenInput 0",
                                               "RGBSetFrameDropping 0",
                                               "RGBSetFrameCapturedFn 0",
                                               "RGBSetNoSignalFn 0",
                                               "RGBSetInvalidSignalFn 0",
                                               "RGBSetPixelFormat 5",
                                               "RGBGetPixelFormat",
                                               "RGBSetDownScaling 0",
                                               "RGBEnableCropping 0",
                                               "RGBGetCaptureWidthMaximum",
                                               "RGBGetCaptureWidthMinimum",
                                               "RGBGetCaptureWidth",
                                               "RGBGetCaptureHeightMaximum",
                                               "RGBGetCaptureHeightMinimum",
                                               "RGBGetCaptureHeight",
                                               "RGBGetFrameRate",
                                               "RGBGetCaptureState",
                                               "RGBStartCapture"};
    EXPECT_EQ(std::vector<std::string>(open, start + 1), expected);

    const RGBBITMAPINFOHEADER* header = device.OutputHeader();
    ASSERT_NE(header, nullptr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(header);
    // Reads the header as little-endian bytes, which checks the layout in memory and not just the
    // field values. 640 is stored as 0x80, 0x02, 0, 0, and 0x80 | 0x02 << 8 gives 640 again. The
    // top byte is made unsigned before its shift because 0xFF, as in -480, shifted by 24 does not
    // fit an int.
    auto u32 = [&](int offset) {
        return static_cast<uint32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                     static_cast<uint32_t>(bytes[offset + 3]) << 24);
    };
    auto u16 = [&](int offset) { return static_cast<uint32_t>(bytes[offset] | bytes[offset + 1] << 8); };
    EXPECT_EQ(u32(0), 40u);
    EXPECT_EQ(u32(4), 640u);
    // A negative height in a bitmap header means that the rows run from the top down.
    EXPECT_EQ(static_cast<int32_t>(u32(8)), -480);
    EXPECT_EQ(u16(12), 1u);
    EXPECT_EQ(u16(14), 24u);
    EXPECT_EQ(u32(16), 0u);
    // A row is 640 * 3 = 1920 bytes, already a multiple of four, so the image size of 921600 needs
    // no row padding.
    EXPECT_EQ(u32(20), 640u * 480u * 3u);
    EXPECT_EQ(u32(24), 3000u);
    EXPECT_EQ(u32(28), 3000u);
    EXPECT_EQ(u32(32), 0u);
    EXPECT_EQ(u32(36), 0u);
    EXPECT_TRUE(device.Capturing.load());
}

TEST_F(CaptureCardTest, APixelFormatThatDoesNotReadBackFailsTheStart) {
    // The card reports format 4 whatever the start sets, which is 5, so the read-back comparison
    // fails.
    Script(json{{"inputs", Inputs({1})}, {"pixelFormat", 4}});
    CaptureRGB device;
    EXPECT_FALSE(device.Initialize());
    EXPECT_NE(log_.Text().find("Start Capture failed, after proper initialization"), std::string::npos);
    EXPECT_FALSE(Called("RGBStartCapture"));
}

TEST_F(CaptureCardTest, FramesFillTheBufferAndAreHandedBack) {
    Script(json{{"inputs", Inputs({1})}, {"frames", 50}});
    CaptureRGB device;
    ASSERT_TRUE(device.Initialize());
    // Frames arrive on the card's own thread, so the test waits for the card's count before it
    // looks at the device.
    ASSERT_TRUE(WaitFor([&] { return Counters()["framesDelivered"] == 50; }));
    EXPECT_EQ(device.FramesGrabbed.load(), 50);
    EXPECT_EQ(Counters()["buffersReturned"], 50) << "chaining is on while capturing";
    int32_t width = 0, height = 0, bytesPerPixel = 0;
    // Called without a device: the newest frame and its size are shared by the class, not kept in
    // the object.
    std::vector<unsigned char> frame = CaptureRGB::CopyFrame(width, height, bytesPerPixel);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(bytesPerPixel, 3);
    // Frames are numbered from 0, so the newest of 50 is 49. Comparing inside EXPECT_TRUE keeps a
    // failure from printing the 230400 bytes of both frames.
    EXPECT_TRUE(frame == FramePattern(49, 320, 240)) << "the newest frame, rows top-down";
    EXPECT_TRUE(device.UpdateSignalState());

    device.StopCapture();
    // Makes the card deliver one more frame after the stop. The count, the pixels and the number
    // of returned buffers must all stay as they were, so the callback neither copies this buffer
    // nor hands it back.
    Script(R"({"deliverNow": 1})");
    EXPECT_EQ(device.FramesGrabbed.load(), 50) << "a late callback after the stop changes nothing";
    EXPECT_TRUE(CaptureRGB::CopyFrame(width, height, bytesPerPixel) == FramePattern(49, 320, 240));
    EXPECT_EQ(Counters()["buffersReturned"], 50);
}

TEST_F(CaptureCardTest, FramesWithImpossibleHeadersAreRefusedAndLoggedOnce) {
    struct Case {
        const char* name;
        json script;
        const char* line;
    };
    // Each row spoils one header field and leaves the others usable. The last height is logged as
    // 2147483648, the magnitude of INT32_MIN, which does not fit an int32_t; negating it in 32
    // bits would overflow.
    const Case cases[] = {
        {"16 bits", {{"bitsPerPixel", 16}}, "Capture frame refused: 320 x 240 x 16"},
        {"too wide", {{"headerWidth", 10000}}, "Capture frame refused: 10000 x 240 x 24"},
        {"INT32_MIN high", {{"headerHeight", INT32_MIN}}, "Capture frame refused: 320 x 2147483648 x 24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json script = c.script;
        script["inputs"] = Inputs({1});
        // Three bad frames, so that logging once differs from logging each time. Every case still
        // expects its own line, so a refusal in an earlier case must not silence a later one.
        script["frames"] = 3;
        Script(script);
        testing_support::TestLog log;
        CaptureRGB device;
        ASSERT_TRUE(device.Initialize());
        ASSERT_TRUE(WaitFor([&] { return Counters()["framesDelivered"] == 3; }));
        EXPECT_EQ(device.FramesGrabbed.load(), 0);
        EXPECT_EQ(Counters()["buffersReturned"], 3) << "refused buffers still go back";
        const std::string text = log.Text();
        const size_t first = text.find(c.line);
        EXPECT_NE(first, std::string::npos) << text;
        // Searches on from just behind the first match for any further refusal, whatever its
        // numbers.
        EXPECT_EQ(text.find("Capture frame refused", first + 1), std::string::npos) << "once";
        EXPECT_FALSE(device.UpdateSignalState());
    }
}

// Frames come first in both halves, so there is a signal to lose when the card reports none or an
// invalid one.
TEST_F(CaptureCardTest, SignalCallbacksClearTheSignalAndReachTheCard) {
    Script(json{{"inputs", Inputs({1})}, {"frames", 2}, {"noSignalAfterFrames", true}});
    {
        CaptureRGB device;
        ASSERT_TRUE(device.Initialize());
        ASSERT_TRUE(WaitFor([&] { return Called("RGBNoSignal"); }));
        // Read as soon as the card has recorded the call, so the callback has to clear the signal
        // before it calls the card.
        EXPECT_FALSE(device.UpdateSignalState());
    }
    Script(json{{"inputs", Inputs({1})}, {"frames", 2}, {"invalidSignalAfterFrames", true}});
    CaptureRGB device;
    ASSERT_TRUE(device.Initialize());
    ASSERT_TRUE(WaitFor([&] { return Called("RGBInvalidSignal 1 2"); }));
    EXPECT_FALSE(device.UpdateSignalState());
}

// A pause that fails turns into a full stop: the error is logged and the input closed. Unlike the
// loss of a signal, this leaves the signal state true.
TEST_F(CaptureCardTest, AFailedPauseStopsTheCaptureAndKeepsTheFrame) {
    Script(json{{"inputs", Inputs({1})}, {"frames", 5}, {"failures", {{"RGBPauseCapture", 3}}}});
    CaptureRGB device;
    ASSERT_TRUE(device.Initialize());
    ASSERT_TRUE(WaitFor([&] { return device.FramesGrabbed.load() == 5; }));
    device.PauseCapture();
    EXPECT_NE(log_.Text().find("Unable to Pause Capture"), std::string::npos);
    EXPECT_TRUE(Called("RGBCloseInput"));
    EXPECT_EQ(Counters()["openInputs"], 0);
    EXPECT_TRUE(device.UpdateSignalState()) << "the last frame stays on screen";
}

TEST_F(CaptureCardTest, RestartChoosesTheInputAgain) {
    Script(json{{"inputs", Inputs({1, 0})}});
    CaptureRGB device;
    ASSERT_TRUE(device.Initialize());
    EXPECT_EQ(device.Input, 0u);
    // Changes the inputs under a device that is already running. The new input 2 is the highest
    // usable one, so a restart has to search again and not reopen input 0.
    Script(json{{"keep", true}, {"inputs", Inputs({1, 0, 1})}});
    EXPECT_EQ(device.RestartCapture(), 0u);
    EXPECT_EQ(device.Input, 2u);
    EXPECT_TRUE(Called("RGBOpenInput 2"));
    EXPECT_EQ(Counters()["openInputs"], 1) << "the first input was closed";
}

TEST_F(CaptureCardTest, StopFailuresAreLoggedWithTheirNumbers) {
    Script(json{{"inputs", Inputs({1})},
                {"failures", {{"RGBUseOutputBuffers", 7}, {"RGBStopCapture", 8}, {"RGBCloseInput", 9}}}});
    CaptureRGB device;
    ASSERT_TRUE(device.Initialize());
    // A failing step does not end the stop: all three calls are made and logged with their own
    // numbers, 7, 8 and 9. The value returned is that of RGBCloseInput.
    EXPECT_EQ(device.StopCapture(), 9u);
    const std::string text = log_.Text();
    EXPECT_NE(text.find("RGB StopCapture Error 1 : 7"), std::string::npos) << text;
    EXPECT_NE(text.find("RGB StopCapture Error 2 : 8"), std::string::npos);
    EXPECT_NE(text.find("RGB StopCapture Error 3: 9"), std::string::npos);
    // The device is destroyed at the end of the body, so the failures are taken out of the script
    // first and do not strike its shutdown.
    Script(json{{"keep", true}, {"failures", json::object()}});
}

TEST_F(CaptureCardTest, SetCaptureSizeClampsAndAppliesAsTheCardAllows) {
    struct Case {
        const char* name;
        uint32_t width, height;
        json extra;
        uint32_t expectWidth, expectHeight;
        bool stopped;
    };
    const json limits = {{"widthMinimum", 64},  {"widthMaximum", 1920},  {"width", 320},
                         {"heightMinimum", 48}, {"heightMaximum", 1080}, {"height", 240}};
    // The cast -1 is 4294967295 and is clamped like any large value, to 1920 x 1080. A refused
    // width leaves 320 while the height still becomes 600, so the two are judged separately. A set
    // call that fails is graver: the size stays 320 x 240 and the capture is stopped.
    const Case cases[] = {
        {"below minimum", 10, 10, json::object(), 64, 48, false},
        {"at maximum", 1920, 1080, json::object(), 1920, 1080, false},
        {"above maximum", 5000, 5000, json::object(), 1920, 1080, false},
        {"-1 is the maximum", static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), json::object(), 1920, 1080, false},
        {"width refused", 800, 600, {{"refusedWidths", {800}}}, 320, 600, false},
        {"width set fails", 800, 600, {{"failures", {{"RGBSetCaptureWidth", 5}}}}, 320, 240, true},
        {"height set fails", 800, 600, {{"failures", {{"RGBSetCaptureHeight", 5}}}}, 320, 240, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script(json{{"inputs", Inputs({1})}, {"limits", limits}});
        CaptureRGB device;
        ASSERT_TRUE(device.Initialize());
        // Initialize applied the saved size; start each case from the card's own.
        Script(json{{"keep", true}, {"limits", limits}});
        // Refusals and failures are scripted only once the device runs, so they meet
        // SetCaptureSize and not Initialize.
        json extra = c.extra;
        extra["keep"] = true;
        Script(extra);
        device.SetCaptureSize(c.width, c.height);
        device.QueryCaptureLimits();
        EXPECT_EQ(device.InputWidth, c.expectWidth);
        EXPECT_EQ(device.InputHeight, c.expectHeight);
        // A stopped capture has closed its input; in the other cases the one input stays open.
        EXPECT_EQ(Counters()["openInputs"], c.stopped ? 0 : 1);
        Script(json{{"keep", true}, {"failures", json::object()}});
    }
}

TEST_F(CaptureCardTest, OverlaySettingsAreReadAndWritten) {
    struct Case {
        const char* name;
        const char* file; // null: no file
        int32_t left, top, outputWidth, outputHeight;
        uint32_t inputWidth, inputHeight;
    };
    // Without a file the output size follows the card's 320 x 240. With a file, an output
    // attribute that is absent counts as 0, while an absent input size keeps the card's. "abc" and
    // 99999999999, which is beyond the int32_t maximum of 2147483647, also read as 0.
    const Case cases[] = {
        {"no file", nullptr, 0, 0, 320, 240, 320, 240},
        {"no Settings element", "<?xml version=\"1.0\" ?>\n<Other Left=\"5\" />\n", 0, 0, 0, 0, 320, 240},
        {"all six",
         "<Settings Left=\"10\" Top=\"20\" OutputWidth=\"300\" OutputHeight=\"200\" InputWidth=\"640\" "
         "InputHeight=\"480\" />",
         10, 20, 300, 200, 640, 480},
        {"text kept out", "<Settings Left=\"abc\" Top=\"99999999999\" OutputWidth=\"300\" />", 0, 0, 300, 0, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_ / "OverlaySettings.xml";
        // All cases use the same path, so the file of the case before, or one written by a device,
        // must go first.
        std::remove(path.c_str());
        if (c.file)
            testing_support::WriteFileBytes(path, c.file);
        Script(json{{"inputs", Inputs({1})}});
        CaptureRGB device;
        ASSERT_TRUE(device.Initialize());
        EXPECT_EQ(device.Left, c.left);
        EXPECT_EQ(device.Top, c.top);
        EXPECT_EQ(device.OutputWidth, c.outputWidth);
        EXPECT_EQ(device.OutputHeight, c.outputHeight);
        EXPECT_EQ(device.InputWidth, c.inputWidth);
        EXPECT_EQ(device.InputHeight, c.inputHeight);
        // Starting without a file also creates one holding the defaults; the text is compared byte
        // for byte, so attribute order and line ends count.
        if (!c.file) {
            EXPECT_EQ(testing_support::ReadFileBytes(path),
                      "<?xml version=\"1.0\" ?>\n<Settings Left=\"0\" Top=\"0\" OutputWidth=\"320\" "
                      "OutputHeight=\"240\" InputWidth=\"320\" InputHeight=\"240\" />\n");
        }
    }
    // A round trip keeps all six.
    Script(json{{"inputs", Inputs({1})}});
    {
        CaptureRGB device;
        ASSERT_TRUE(device.Initialize());
        // Six different values, so that two attributes swapped in writing or reading would show.
        // The input size goes through SetCaptureSize, since the card has to accept it, and the
        // others are plain fields.
        device.Left = 11;
        device.Top = 22;
        device.OutputWidth = 333;
        device.OutputHeight = 244;
        device.SetCaptureSize(800, 600);
        device.SaveOverlaySettings();
    }
    // Made only after the first device is gone, so its values come from the file written by
    // SaveOverlaySettings.
    CaptureRGB again;
    ASSERT_TRUE(again.Initialize());
    EXPECT_EQ(std::vector<int64_t>(
                  {again.Left, again.Top, again.OutputWidth, again.OutputHeight, again.InputWidth, again.InputHeight}),
              std::vector<int64_t>({11, 22, 333, 244, 800, 600}));
}

// The destructor used to stop the card while holding FrameLock, and the card's stop waits for
// a frame callback in flight, which needs FrameLock: a deadlock at every shutdown during
// capture. Each round holds a callback past its stopping check until the device is stopping.
TEST_F(CaptureCardTest, DestroyingTheDeviceWithAFrameCallbackInFlightReturns) {
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        Script(json{{"inputs", Inputs({1})}, {"rate", 1000}});
        std::atomic<bool> inFlight{false};
        std::atomic<bool> hold{true};
        // Runs on the card's thread inside the frame callback. It reports the callback as in
        // flight first and then holds it until the device is stopping; the other way round, the
        // test would never see it in flight before starting the destruction.
        CaptureRGB::SetFrameArrivalHook([&] {
            if (!hold.load())
                return;
            inFlight.store(true);
            WaitFor([] { return CaptureRGB::StoppingFlag(); });
        });
        auto device = std::make_unique<CaptureRGB>();
        ASSERT_TRUE(device->Initialize());
        // Destruction must begin with the callback already held, or the round would not meet the
        // case it is for.
        ASSERT_TRUE(WaitFor([&] { return inFlight.load(); }));
        // Destroys on another thread, so that this one can put a time limit on it and report a
        // deadlock.
        auto destroyed = std::async(std::launch::async, [&] { device.reset(); });
        ASSERT_EQ(destroyed.wait_for(testing_support::HangTimeout), std::future_status::ready) << "deadlock";
        hold.store(false);
        // The hook belongs to the class and refers to this round's locals, so it is removed before
        // they go out of scope.
        CaptureRGB::SetFrameArrivalHook({});
        EXPECT_EQ(Counters()["openInputs"], 0);
    }
}
