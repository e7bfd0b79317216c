/*
 * Runs a capture card through its dynamically loaded library and shows the picture as an overlay.
 * Initialize loads the library, picks and starts an input, then restores the overlay's place and
 * size. From then on the library's callbacks put frames and the signal flag into process-wide
 * state, and Draw turns that state into textures on the main thread. A serial number tells Draw
 * whether the stored frame is newer than the one in the texture. FrameLock ties pixels to their
 * sizes, while handles and flags are atomics that the callbacks read without it.
 */
#include "remote/CaptureRGB.h"

#include <GL/glew.h>
#include <tinyxml.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>

#include "foundation/Locks.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "gui/GuiClock.h"
#include "gui/ImageFiles.h"
#include "gui/Texture.h"
#include "platform/CaptureLibrary.h"

// The card is given a pointer to this header with every buffer handed back, so it must stay
// allocated until the capture has stopped.
struct CaptureRGB::OutputBitmap {
    RGBBITMAPINFOHEADER header{};
    // Room for three colour masks the device never fills.
    uint32_t masks[3] = {};
};

namespace {

// Limits how far one frame can grow the buffer: 8192 x 8192 at 4 bytes per pixel is 256 MiB.
constexpr int32_t LargestFrameSide = 8192;
constexpr uint16_t NoSignalPictureId = 300;
constexpr int64_t NoSignalMoveSeconds = 3;

// The frame path's shared state: the library's callbacks carry no object. The buffer holds
// the frame's rows bottom row first, the order the GL takes them in, so a draw uploads it as
// it stands.
struct FrameRecord {
    // Held while pixels, sizes and serial change together, so that a reader holding it sees them
    // all from one frame.
    CriticalSection FrameLock;
    std::vector<unsigned char> FrameBuffer;
    // Counts the frames stored; never reset, so no later frame repeats a serial.
    uint64_t FrameSerial = 0;
    // The three sizes are 0 while the buffer is empty: before the first frame and after the owning
    // device is destroyed.
    int32_t FrameWidth = 0;
    int32_t FrameHeight = 0;
    int32_t FrameBytesPerPixel = 0;
};
// Built at the first call, and only once even when a callback and the main thread arrive together.
FrameRecord& Frame() {
    static FrameRecord record;
    return record;
}

// The frame as the card delivered it, top row first; under FrameLock.
std::vector<unsigned char> RowsTopFirst(const FrameRecord& frame) {
    const size_t rowBytes = static_cast<size_t>(frame.FrameBytesPerPixel) * static_cast<size_t>(frame.FrameWidth);
    const auto rows = static_cast<size_t>(frame.FrameHeight);
    std::vector<unsigned char> topFirst(frame.FrameBuffer.size());
    // If sizes and buffer disagree, the result is zero bytes of the buffer's length, since copying
    // by the sizes could run past its end.
    if (rowBytes * rows != topFirst.size())
        return topFirst;
    // With 3 rows, output row 0 comes from stored row 2, row 1 from row 1 and row 2 from row 0.
    for (size_t row = 0; row < rows; ++row)
        std::memcpy(topFirst.data() + row * rowBytes, frame.FrameBuffer.data() + (rows - 1 - row) * rowBytes,
                    rowBytes);
    return topFirst;
}

// 0 means that no library is loaded; the destructor swaps 0 in, so the same handle is not freed
// twice.
std::atomic<HRGBDLL> libraryHandle{0};
std::atomic<HRGB> inputHandle{0};
// Set before an input is stopped and cleared by StartCapture; a frame callback that sees it
// returns at once.
std::atomic<bool> stopping{false};
std::atomic<bool> signalFlag{false};
// While true, the frame callback gives each buffer back to the card for the next frame.
// StopCapture clears it once the card has agreed to stop using output buffers.
std::atomic<bool> ChainOutputBuffers{true};
std::atomic<RGBBITMAPINFOHEADER*> outputHeader{nullptr};
// The device whose capture runs: frames are counted on it.
std::atomic<CaptureRGB*> runningDevice{nullptr};
// Limits the log to one refused frame per StartCapture; otherwise an unusable format would write a
// line at the card's frame rate.
std::atomic<bool> refusalLogged{false};
// Held while the hook runs, so a hook must not call SetFrameArrivalHook itself: the mutex is not
// recursive.
std::mutex hookMutex;
std::function<void()> frameArrivalHook;

// The no-signal picture and its place; main thread only.
Texture NoSignalTexture;
// The serial of the frame ColorTexture holds (0: none); main thread only.
uint64_t drawnFrameSerial = 0;
// GL::ContextSerial of the context ColorTexture and NoSignalTexture were made in; main thread.
uint32_t texturesContextSerial = 0;
// False until the first no-signal draw, which therefore picks a place at once instead of waiting
// for the interval.
bool noSignalPlaced = false;
int64_t noSignalPlacedAt = 0;
int32_t noSignalX = 0;
int32_t noSignalY = 0;

// The kept textures' names belong to the context they were made in: in a new one (the window
// made again) the same numbers name nothing or another's texture. They are forgotten there,
// never deleted, so the frame is uploaded again; true when they were.
bool ForgetTexturesOfAnotherContext() {
    const uint32_t serial = GL::ContextSerial();
    if (serial == texturesContextSerial)
        return false;
    texturesContextSerial = serial;
    ColorTexture = Texture();
    NoSignalTexture = Texture();
    // The first stored frame has serial 1, so 0 matches no stored frame and the next Draw with a
    // signal uploads again.
    drawnFrameSerial = 0;
    return true;
}

const CaptureEntryTable& Card() {
    return CaptureCardTable();
}

// Adds the separator only when it is missing. If both sources of the folder are empty, the bare
// name is left, which is relative to the process's current directory.
std::string ProgramFile(const char* name) {
    std::string folder = WorkingDirectory.empty() ? GetWorkingDirectory() : WorkingDirectory;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + name;
}

// The attribute's text read as "%lld"; a value outside 32 bits counts as no number.
void ReadIntAttribute(const TiXmlElement& element, const char* name, int32_t& field) {
    const char* text = element.Attribute(name);
    long long value = 0;
    if (!text || std::sscanf(text, "%lld", &value) != 1)
        return;
    // A refused value leaves the field as the caller set it: "3000000000" changes nothing, while
    // "-20" is stored.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return;
    field = static_cast<int32_t>(value);
}

} // namespace

CaptureRGB::CaptureRGB(OverlayQuery overlayShown) : overlayShown_(std::move(overlayShown)) {
    SetTerminateOnDestroy(true);
}

// Undoes Initialize in an order that matters: the input is stopped and closed before the library
// is freed, and the buffer is emptied after the last callback could fill it. The output header is
// withdrawn at the end, because a running callback may still hand it to the card.
CaptureRGB::~CaptureRGB() {
    Capturing.store(false);
    // The frame path is process-wide: only the device that loaded the card undoes it.
    if (!loaded_)
        return;
    CaptureRGB* self = this;
    // Clears the pointer only if it still names this device. A failed exchange overwrites its
    // first argument, hence the local copy of this.
    runningDevice.compare_exchange_strong(self, nullptr);
    stopping.store(true);
    // Stopping waits for a frame callback in flight, which takes FrameLock: not under it.
    if (inputHandle.load() != 0)
        StopCapture();
    if (HRGBDLL library = libraryHandle.exchange(0))
        Card().RGBFree(library);
    {
        ScopedLock lock(Frame().FrameLock);
        Frame().FrameBuffer.clear();
        Frame().FrameWidth = Frame().FrameHeight = Frame().FrameBytesPerPixel = 0;
        signalFlag.store(false);
    }
    if (outputBitmap_) {
        RGBBITMAPINFOHEADER* mine = &outputBitmap_->header;
        outputHeader.compare_exchange_strong(mine, nullptr);
    }
}

// A false return can leave the library loaded or the input open; the destructor cleans up both, so
// the device must still be deleted.
bool CaptureRGB::Initialize() {
    CaptureKind.store(1);
    if (GL::HasCurrentContext()) {
        ForgetTexturesOfAnotherContext();
        const uint8_t black[4] = {0, 0, 0, 255};
        MakeColorTexture(black);
        // The texture now holds plain black and no frame, so the first frame must be uploaded
        // whatever its serial.
        drawnFrameSerial = 0;
        NoSignalTexture.LoadFromResource(NoSignalPictureId);
    }
    if (LoadCaptureLibrary() != 0) {
        Log("Unable to dynamically load RGB DLL");
        return false;
    }
    HRGBDLL library = 0;
    if (Card().RGBLoad(&library) != 0) {
        Log("Unable to load RGB DLL");
        return false;
    }
    libraryHandle.store(library);
    // Set straight after RGBLoad succeeds, so that the destructor frees the card even when a later
    // step here fails.
    loaded_ = true;
    runningDevice.store(this);
    uint32_t width = 0, height = 0;
    Input = FindInput(width, height);
    outputBitmap_ = std::make_unique<OutputBitmap>();
    // The header must be in place before StartCapture, since the first frame callback may come at
    // once and passes it back to the card.
    CreateOutputBitmap(width, height);
    if (StartCapture(Input) != 0) {
        Log("Start Capture failed, after proper initialization");
        return false;
    }
    Capturing.store(true);
    // SetRandomSeed has an effect only before this line; a fixed seed makes the picture's
    // positions repeatable.
    random_.seed(seed_.value_or(static_cast<uint32_t>(std::time(nullptr))));
    // Needs the input opened by StartCapture, because it queries the card's sizes and sets the
    // capture size on that handle.
    LoadOverlaySettings();
    Initialised.store(true);
    return true;
}

// Asks the card about each input and returns the index of the last usable one: with inputs 0 and 2
// usable and 1 without a signal, the result is 2. An index of 0 is also the answer when no input
// is usable or a query fails, so it does not prove that a signal is there.
uint32_t CaptureRGB::FindInput(uint32_t& width, uint32_t& height) {
    width = height = 0;
    if (Card().RGBGetNumberOfInputs(&InputCount) != 0 || InputCount == 0) {
        Log("Capture RGB, No Valid Inputs");
        return 0;
    }
    uint32_t choice = 0;
    for (uint32_t index = 0; index < InputCount; ++index) {
        uint32_t type = 0, w = 0, h = 0, rate = 0;
        if (Card().RGBGetInputSignalType(index, &type, &w, &h, &rate) != 0) {
            Log("Unable to get Input Signal Types: " + std::to_string(InputCount) + " iteration " +
                std::to_string(index));
            return 0;
        }
        width = w;
        height = h;
        if (type != RGB_SIGNAL_NONE && type != RGB_SIGNAL_UNUSABLE)
            choice = index;
    }
    return choice;
}

// Fills the header in place, so the pointer already published in outputHeader stays valid when
// this is called again.
void CaptureRGB::CreateOutputBitmap(uint32_t width, uint32_t height) {
    if (!outputBitmap_)
        outputBitmap_ = std::make_unique<OutputBitmap>();
    RGBBITMAPINFOHEADER& header = outputBitmap_->header;
    header = RGBBITMAPINFOHEADER{};
    header.size = sizeof(RGBBITMAPINFOHEADER);
    header.width = static_cast<int32_t>(width);
    // In this header layout a negative height means that the top row comes first, the order in
    // which OnFrameCaptured reads the pixels.
    header.height = -static_cast<int32_t>(height);
    header.planes = 1;
    header.bitCount = 24;
    header.compression = 0;
    // Three bytes per pixel to match the 24 bits above: 640 x 480 gives 921600.
    header.sizeImage = width * height * 3;
    header.xPelsPerMeter = 3000;
    header.yPelsPerMeter = 3000;
    outputHeader.store(&header);
}

const RGBBITMAPINFOHEADER* CaptureRGB::OutputHeader() const {
    return outputBitmap_ ? &outputBitmap_->header : nullptr;
}

// Returns the library's first non-zero result, or 0 once capture runs. The handlers and the pixel
// format are set before RGBStartCapture, so that no frame arrives without a handler or in an
// unexpected layout.
uint32_t CaptureRGB::StartCapture(uint32_t input) {
    stopping.store(false);
    refusalLogged.store(false);
    const CaptureEntryTable& card = Card();
    HRGB handle = 0;
    uint32_t result = card.RGBOpenInput(input, &handle);
    if (result != 0)
        return result;
    // Stored before the settings below are tried: if one of them fails, the input remains open
    // under this handle and RestartCapture or the destructor can still close it.
    inputHandle.store(handle);
    if ((result = card.RGBSetFrameDropping(handle, 0)) != 0)
        return result;
    if ((result = card.RGBSetFrameCapturedFn(handle, &CaptureRGB::OnFrameCaptured, 0)) != 0)
        return result;
    if ((result = card.RGBSetNoSignalFn(handle, &CaptureRGB::OnNoSignal, 0)) != 0)
        return result;
    if ((result = card.RGBSetInvalidSignalFn(handle, &CaptureRGB::OnInvalidSignal, 0)) != 0)
        return result;
    if ((result = card.RGBSetPixelFormat(handle, RGB_PIXELFORMAT_BGR24)) != 0)
        return result;
    uint32_t format = 0;
    // The format is read back instead of relying on the set call's result, because the output
    // header promises 24-bit pixels.
    if ((result = card.RGBGetPixelFormat(handle, &format)) != 0)
        return result;
    if (format != RGB_PIXELFORMAT_BGR24)
        return RGBERROR_NOT_SUPPORTED;
    if ((result = card.RGBSetDownScaling(handle, 0)) != 0)
        return result;
    if ((result = card.RGBEnableCropping(handle, 0)) != 0)
        return result;
    QueryCaptureLimits();
    // An earlier StopCapture may have cleared this; without it the card would not get its buffers
    // back after a restart.
    ChainOutputBuffers.store(true);
    return card.RGBStartCapture(handle);
}

// Raises the stopping flag first, so frames that arrive during the calls below are dropped. A
// failed step is logged and the next one still runs, so closing is tried in any case; the returned
// result is that of RGBCloseInput alone.
uint32_t CaptureRGB::StopCapture() {
    stopping.store(true);
    const CaptureEntryTable& card = Card();
    const HRGB handle = inputHandle.load();
    uint32_t result = card.RGBUseOutputBuffers(handle, 0);
    if (result == 0)
        ChainOutputBuffers.store(false);
    else
        Log("RGB StopCapture Error 1 : " + std::to_string(result));
    if ((result = card.RGBStopCapture(handle)) != 0)
        Log("RGB StopCapture Error 2 : " + std::to_string(result));
    result = card.RGBCloseInput(handle);
    if (result != 0)
        Log("RGB StopCapture Error 3: " + std::to_string(result));
    // Forgotten even when closing failed, so the checks for an open input do not lead to a second
    // stop of the same handle.
    inputHandle.store(0);
    return result;
}

// If the card refuses to pause, an open input is stopped and closed altogether; RestartCapture is
// then needed to see frames again.
void CaptureRGB::PauseCapture() {
    if (Card().RGBPauseCapture(inputHandle.load()) != 0) {
        Log("Unable to Pause Capture");
        if (inputHandle.load() != 0)
            StopCapture();
    }
}

// StartCapture clears the stopping flag that StopCapture raised, so frames are accepted again
// afterwards.
uint32_t CaptureRGB::RestartCapture() {
    if (inputHandle.load() != 0)
        StopCapture();
    uint32_t width = 0, height = 0;
    Input = FindInput(width, height);
    return StartCapture(Input);
}

// Besides the limits, this overwrites InputWidth and InputHeight with the card's present values,
// so a size waiting in those fields must be passed on before the call.
void CaptureRGB::QueryCaptureLimits() {
    const CaptureEntryTable& card = Card();
    const HRGB handle = inputHandle.load();
    card.RGBGetCaptureWidthMaximum(handle, &InputWidthMaximum);
    card.RGBGetCaptureWidthMinimum(handle, &InputWidthMinimum);
    card.RGBGetCaptureWidth(handle, &InputWidth);
    card.RGBGetCaptureHeightMaximum(handle, &InputHeightMaximum);
    card.RGBGetCaptureHeightMinimum(handle, &InputHeightMinimum);
    card.RGBGetCaptureHeight(handle, &InputHeight);
    card.RGBGetFrameRate(handle, &FrameRate);
    card.RGBGetCaptureState(handle, &CardState);
}

void CaptureRGB::StopOpenInput() {
    if (inputHandle.load() != 0)
        StopCapture();
}

// Brings the size into the limits last read by QueryCaptureLimits: with widths from 320 to 1920,
// 100 becomes 320 and 4000 becomes 1920. The limits must have been queried for the open input
// first.
void CaptureRGB::SetCaptureSize(uint32_t width, uint32_t height) {
    if (width <= InputWidthMinimum)
        width = InputWidthMinimum;
    if (width >= InputWidthMaximum)
        width = InputWidthMaximum;
    if (height <= InputHeightMinimum)
        height = InputHeightMinimum;
    if (height >= InputHeightMaximum)
        height = InputHeightMaximum;
    const CaptureEntryTable& card = Card();
    const HRGB handle = inputHandle.load();
    // A width that fails the test is skipped and the old one stays, with the height still tried. A
    // width that passes the test but cannot be set stops the capture.
    if (card.RGBTestCaptureWidth(handle, width) == 0 && card.RGBSetCaptureWidth(handle, width) != 0) {
        StopOpenInput();
        return;
    }
    if (card.RGBSetCaptureHeight(handle, height) != 0) {
        StopOpenInput();
        return;
    }
    // Reads back what the card has now, which may differ from the size asked for when the width
    // was skipped.
    QueryCaptureLimits();
}

bool CaptureRGB::UpdateSignalState() {
    SignalCopy.store(signalFlag.load());
    return SignalCopy.load();
}

// Runs on the library's thread for each frame. It checks the header, copies the pixels under
// FrameLock, then gives the buffer back and counts the frame with the lock released. A refused
// frame leaves the stored frame and the signal flag as they were, but its buffer still goes back.
void CaptureRGB::OnFrameCaptured(RGBWINDOW, HRGB input, const RGBBITMAPINFOHEADER* header, void* pixels, RGBUSERDATA) {
    if (stopping.load())
        return;
    {
        std::lock_guard<std::mutex> guard(hookMutex);
        if (frameArrivalHook)
            frameArrivalHook();
    }
    // The header comes from the card: read in 64 bits, so |INT32_MIN| cannot overflow.
    const int64_t width = header ? std::llabs(static_cast<int64_t>(header->width)) : 0;
    // The sign of the height only tells the row order, so the absolute value is the number of
    // rows.
    const int64_t height = header ? std::llabs(static_cast<int64_t>(header->height)) : 0;
    const int32_t bits = header ? header->bitCount : 0;
    const bool usable = pixels && (bits == 24 || bits == 32) && width >= 1 && width <= LargestFrameSide &&
                        height >= 1 && height <= LargestFrameSide;
    if (usable) {
        ScopedLock lock(Frame().FrameLock);
        FrameRecord& frame = Frame();
        frame.FrameBytesPerPixel = bits / 8;
        frame.FrameWidth = static_cast<int32_t>(width);
        frame.FrameHeight = static_cast<int32_t>(height);
        signalFlag.store(true);
        const size_t rowBytes = static_cast<size_t>(frame.FrameBytesPerPixel) * static_cast<size_t>(width);
        const auto rows = static_cast<size_t>(height);
        const auto* source = static_cast<const unsigned char*>(pixels);
        frame.FrameBuffer.resize(rowBytes * rows);
        // Turns the rows over while copying. At 1920 x 1080 with 3 bytes per pixel a row has 5760
        // bytes, and source row 0 lands at row 1079, offset 6215040.
        for (size_t row = 0; row < rows; ++row)
            std::memcpy(frame.FrameBuffer.data() + (rows - 1 - row) * rowBytes, source + row * rowBytes, rowBytes);
        // Raised under the same lock as the pixels, so Draw cannot pair a new serial with old
        // contents.
        ++frame.FrameSerial;
    } else if (!refusalLogged.exchange(true)) {
        Log("Capture frame refused: " + std::to_string(width) + " x " + std::to_string(height) + " x " +
            std::to_string(bits));
    }
    // Comes after the copy, because the card may refill the buffer as soon as it has it back.
    if (ChainOutputBuffers.load())
        Card().RGBChainOutputBuffer(input, outputHeader.load(), pixels);
    if (usable)
        if (CaptureRGB* device = runningDevice.load())
            device->FramesGrabbed.fetch_add(1);
}

// The last frame stays in the buffer; it is the cleared flag that makes Draw switch to the
// no-signal picture.
void CaptureRGB::OnNoSignal(RGBWINDOW, HRGB input, RGBUSERDATA) {
    signalFlag.store(false);
    Card().RGBNoSignal(input);
}

void CaptureRGB::OnInvalidSignal(RGBWINDOW, HRGB input, uint32_t horClock, uint32_t verClock, RGBUSERDATA) {
    signalFlag.store(false);
    Card().RGBInvalidSignal(input, horClock, verClock);
}

// Picks a corner that keeps the whole picture in the window: for 800 x 600 and a 150 x 164
// picture, x runs from 0 to 649 and y from 0 to 435. The fixed sizes stand in when the texture has
// none.
void CaptureRGB::PlaceNoSignalPicture() {
    const int32_t windowWidth = ConfiguredWidth.load();
    const int32_t windowHeight = ConfiguredHeight.load();
    const int32_t pictureWidth = NoSignalTexture.width > 0 ? NoSignalTexture.width : 150;
    const int32_t pictureHeight = NoSignalTexture.height > 0 ? NoSignalTexture.height : 164;
    // A window not larger than the picture leaves no room for an offset.
    noSignalX = windowWidth > pictureWidth ? static_cast<int32_t>(random_() % (windowWidth - pictureWidth)) : 0;
    noSignalY = windowHeight > pictureHeight ? static_cast<int32_t>(random_() % (windowHeight - pictureHeight)) : 0;
    noSignalPlacedAt = GuiClockSeconds();
    noSignalPlaced = true;
}

void CaptureRGB::NoSignalPosition(int32_t& x, int32_t& y) {
    x = noSignalX;
    y = noSignalY;
}

void CaptureRGB::Draw() {
    // Done before the overlay check, so SignalPresent keeps up while the overlay is hidden.
    SignalCopy.store(signalFlag.load());
    if (!overlayShown_ || !overlayShown_())
        return;
    glLoadIdentity();
    // Only the no-signal picture is reloaded here; the frame follows by itself, since its serial
    // was reset to 0.
    if (ForgetTexturesOfAnotherContext())
        NoSignalTexture.LoadFromResource(NoSignalPictureId);
    if (SignalCopy.load()) {
        // Held through upload and draw, so a frame callback waits and cannot resize the buffer
        // while the GL reads from it.
        ScopedLock lock(Frame().FrameLock);
        FrameRecord& frame = Frame();
        FramesDrawn.fetch_add(1);
        if (frame.FrameBuffer.empty())
            return;
        // A frame already in the texture is drawn as it is.
        if (frame.FrameSerial != drawnFrameSerial || ColorTexture.name == 0) {
            // Reset before the upload: if storing fails, the texture is not taken for a current
            // frame and the next Draw tries again.
            drawnFrameSerial = 0;
            if (!StoreFrameTexture())
                return;
            drawnFrameSerial = frame.FrameSerial;
        }
        ColorTexture.Draw(Left, Top, OutputWidth, OutputHeight, 255);
        return;
    }
    // A picture placed at second 100 moves at the first draw from second 103 on.
    if (!noSignalPlaced || GuiClockSeconds() - noSignalPlacedAt >= NoSignalMoveSeconds)
        PlaceNoSignalPicture();
    NoSignalTexture.Draw(noSignalX, noSignalY, NoSignalTexture.width, NoSignalTexture.height, 255);
}

// Three-byte frames are first tried as they lie in the buffer, which saves a copy. When that is
// refused, a temporary copy with the rows turned over goes through the general path.
bool CaptureRGB::StoreFrameTexture() {
    FrameRecord& frame = Frame();
    if (frame.FrameBytesPerPixel == 3 &&
        ColorTexture.StoreBottomUpRgb(frame.FrameBuffer.data(), frame.FrameWidth, frame.FrameHeight, true))
        return true;
    // Four channels, or a size only SOIL's scaling stores: from the rows top first.
    const std::vector<unsigned char> topFirst = RowsTopFirst(frame);
    return ColorTexture.CreateFromPixels(topFirst.data(), frame.FrameWidth, frame.FrameHeight,
                                         frame.FrameBytesPerPixel, true);
}

bool CaptureRGB::SaveFrameImage() {
    return SaveFrameBitmap(ProgramFile("RGBPro.bmp"));
}

bool CaptureRGB::SaveFrameBitmap(const std::string& path) {
    // A texture name kept from an earlier context could belong to another picture here, which
    // would then be saved instead.
    ForgetTexturesOfAnotherContext();
    return SaveTextureAsBmp(path, ColorTexture.name);
}

void CaptureRGB::SaveOverlaySettings() {
    // Refreshes InputWidth and InputHeight, so the file records the size the card really uses.
    QueryCaptureLimits();
    TiXmlDocument document;
    // LinkEndChild hands the new element to the document, which deletes it; nothing is freed here.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* settings = new TiXmlElement("Settings");
    settings->SetAttribute("Left", Left);
    settings->SetAttribute("Top", Top);
    settings->SetAttribute("OutputWidth", OutputWidth);
    settings->SetAttribute("OutputHeight", OutputHeight);
    settings->SetAttribute("InputWidth", static_cast<int>(InputWidth));
    settings->SetAttribute("InputHeight", static_cast<int>(InputHeight));
    document.LinkEndChild(settings);
    if (!document.SaveFile(ProgramFile("OverlaySettings.xml")))
        Log("Unable to save OverlaySettings.xml");
}

// Without a readable file the overlay goes to the top-left corner at the input's own size, and
// those values are written as a new file. Otherwise the file's values replace the current ones and
// the capture size is sent to the card.
void CaptureRGB::LoadOverlaySettings() {
    QueryCaptureLimits();
    TiXmlDocument document;
    if (!document.LoadFile(ProgramFile("OverlaySettings.xml"))) {
        Left = 0;
        Top = 0;
        OutputWidth = static_cast<int32_t>(InputWidth);
        OutputHeight = static_cast<int32_t>(InputHeight);
        SaveOverlaySettings();
        return;
    }
    if (const TiXmlElement* settings = document.FirstChildElement("Settings")) {
        // Start from the card's present size, so an absent or unreadable attribute keeps it.
        int32_t inputWidth = static_cast<int32_t>(InputWidth);
        int32_t inputHeight = static_cast<int32_t>(InputHeight);
        ReadIntAttribute(*settings, "Left", Left);
        ReadIntAttribute(*settings, "Top", Top);
        ReadIntAttribute(*settings, "OutputWidth", OutputWidth);
        ReadIntAttribute(*settings, "OutputHeight", OutputHeight);
        ReadIntAttribute(*settings, "InputWidth", inputWidth);
        ReadIntAttribute(*settings, "InputHeight", inputHeight);
        // A negative number wraps to a very large one, which SetCaptureSize then cuts to the
        // maximum: -1 becomes 4294967295 first.
        InputWidth = static_cast<uint32_t>(inputWidth);
        InputHeight = static_cast<uint32_t>(inputHeight);
    }
    SetCaptureSize(InputWidth, InputHeight);
}

// Waits for a hook that is running, so the old one is no longer in use once this returns.
void CaptureRGB::SetFrameArrivalHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(hookMutex);
    frameArrivalHook = std::move(hook);
}

// Sizes and pixels are taken under one lock and so belong to the same frame; before the first
// frame all sizes are 0 and the result is empty.
std::vector<unsigned char> CaptureRGB::CopyFrame(int32_t& width, int32_t& height, int32_t& bytesPerPixel) {
    ScopedLock lock(Frame().FrameLock);
    const FrameRecord& frame = Frame();
    width = frame.FrameWidth;
    height = frame.FrameHeight;
    bytesPerPixel = frame.FrameBytesPerPixel;
    return RowsTopFirst(frame);
}

bool CaptureRGB::StoppingFlag() {
    return stopping.load();
}
