// librgbx.so: the capture card interface's exports over the V4L2 card on the real devices.
#include "platform/CaptureCard.h"
#include "platform/rgbx/V4l2Card.h"

// Defined just for the include below and undefined right after it, so this meaning of the name
// does not reach the exports further down.
#define CAPTURE_ENTRY_POINT(name, called) CAPTURE_EXPORT_UNSUPPORTED(name, called)
#include "platform/CaptureEntryPoints.inc"
#undef CAPTURE_ENTRY_POINT

namespace {

// Built by the first export that needs it. LibV4l2DeviceIo() runs before the card's constructor
// finishes, so the device object is destroyed after the card, whose destructor still closes inputs
// through it.
V4l2Card& Card() {
    static V4l2Card card(LibV4l2DeviceIo());
    return card;
}

} // namespace

extern "C" {

// The library handle is a constant 1 and loads are not counted: each call scans the devices again,
// and one RGBFree closes every open input whatever handle it gets.
RGBERROR RGBLoad(HRGBDLL* library) {
    if (!library)
        return 0x23;
    *library = 1;
    return Card().Load();
}
RGBERROR RGBFree(HRGBDLL) {
    return Card().Free();
}
RGBERROR RGBGetNumberOfInputs(uint32_t* count) {
    return Card().GetNumberOfInputs(count);
}
// The index is a position in the list made by the last RGBLoad. Before the first load that list is
// empty and each index is refused.
RGBERROR RGBGetInputSignalType(uint32_t index, uint32_t* type, uint32_t* width, uint32_t* height, uint32_t* rate) {
    return Card().GetInputSignalType(index, type, width, height, rate);
}
RGBERROR RGBOpenInput(uint32_t index, HRGB* input) {
    return Card().OpenInput(index, input);
}
RGBERROR RGBCloseInput(HRGB input) {
    return Card().CloseInput(input);
}
// Frame dropping cannot be turned on: 0 succeeds on an open input, 1 returns 0x23.
RGBERROR RGBSetFrameDropping(HRGB input, uint32_t frames) {
    return Card().AcceptOnlyZero(input, frames);
}
RGBERROR RGBSetFrameCapturedFn(HRGB input, RGBFRAMECAPTUREDFN callback, RGBUSERDATA userData) {
    return Card().SetFrameCapturedFn(input, callback, userData);
}
RGBERROR RGBSetNoSignalFn(HRGB input, RGBNOSIGNALFN callback, RGBUSERDATA userData) {
    return Card().SetNoSignalFn(input, callback, userData);
}
RGBERROR RGBSetInvalidSignalFn(HRGB input, RGBINVALIDSIGNALFN callback, RGBUSERDATA userData) {
    return Card().SetInvalidSignalFn(input, callback, userData);
}
RGBERROR RGBSetPixelFormat(HRGB input, uint32_t format) {
    return Card().SetPixelFormat(input, format);
}
RGBERROR RGBGetPixelFormat(HRGB input, uint32_t* format) {
    return Card().GetPixelFormat(input, format);
}
RGBERROR RGBSetDownScaling(HRGB input, uint32_t scaling) {
    return Card().AcceptOnlyZero(input, scaling);
}
RGBERROR RGBEnableCropping(HRGB input, uint32_t enable) {
    return Card().AcceptOnlyZero(input, enable);
}
RGBERROR RGBStartCapture(HRGB input) {
    return Card().StartCapture(input);
}
RGBERROR RGBPauseCapture(HRGB input) {
    return Card().PauseCapture(input);
}
RGBERROR RGBUseOutputBuffers(HRGB input, uint32_t use) {
    return Card().UseOutputBuffers(input, use);
}
RGBERROR RGBStopCapture(HRGB input) {
    return Card().StopCapture(input);
}
// Frames are handed over in the card's own memory, so a chained buffer is counted but not filled.
RGBERROR RGBChainOutputBuffer(HRGB input, RGBBITMAPINFOHEADER* header, void* pixels) {
    return Card().ChainOutputBuffer(input, header, pixels);
}
// The card's own handling of a lost or invalid signal: nothing beyond the callback.
RGBERROR RGBNoSignal(HRGB) {
    return 0;
}
RGBERROR RGBInvalidSignal(HRGB, uint32_t, uint32_t) {
    return 0;
}
// The getters from here to RGBGetCaptureState differ just in the Value they pass. An unknown input
// and a null value pointer both return 0x21.
RGBERROR RGBGetCaptureWidthMinimum(HRGB input, uint32_t* value) {
    return Card().GetValue(input, V4l2Card::Value::WidthMinimum, value);
}
RGBERROR RGBGetCaptureWidth(HRGB input, uint32_t* value) {
    return Card().GetValue(input, V4l2Card::Value::Width, value);
}
RGBERROR RGBGetCaptureWidthMaximum(HRGB input, uint32_t* value) {
    return Card().GetValue(input, V4l2Card::Value::WidthMaximum, value);
}
RGBERROR RGBGetCaptureHeightMinimum(HRGB input, uint32_t* value) {
    return Card().GetValue(input, V4l2Card::Value::HeightMinimum, value);
}
RGBERROR RGBGetCaptureHeight(HRGB input, uint32_t* value) {
    return Card().GetValue(input, V4l2Card::Value::Height, value);
}
RGBERROR RGBGetCaptureHeightMaximum(HRGB input, uint32_t* value) {
    return Card().GetValue(input, V4l2Card::Value::HeightMaximum, value);
}
RGBERROR RGBGetFrameRate(HRGB input, uint32_t* value) {
    return Card().GetValue(input, V4l2Card::Value::FrameRate, value);
}
RGBERROR RGBGetCaptureState(HRGB input, uint32_t* value) {
    return Card().GetValue(input, V4l2Card::Value::State, value);
}
// Asks without changing the device: the answer comes from the sizes listed when the input was
// opened.
RGBERROR RGBTestCaptureWidth(HRGB input, uint32_t width) {
    return Card().TestCaptureWidth(input, width);
}
// A running capture is stopped and started again around the change, so this call can wait for a
// frame callback to finish.
RGBERROR RGBSetCaptureWidth(HRGB input, uint32_t width) {
    return Card().SetCaptureWidth(input, width);
}
RGBERROR RGBSetCaptureHeight(HRGB input, uint32_t height) {
    return Card().SetCaptureHeight(input, height);
}

} // extern "C"
