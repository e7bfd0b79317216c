// The capture card library's interface: handles, results, the three callbacks, the frame header
// and the entry points the capture device calls. Both card libraries (the V4L2 one and the test
// one) implement these; the device reaches them through the table of platform/CaptureLibrary.h.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Library and input handles; 0 is no handle.
typedef uint64_t HRGBDLL;
typedef uint64_t HRGB;
// 0 is success.
typedef uint32_t RGBERROR;
typedef void* RGBWINDOW;
typedef uintptr_t RGBUSERDATA;

#define RGBERROR_NO_ERROR 0u
// The result of every entry point a library resolves but does not offer.
#define RGBERROR_NOT_SUPPORTED 0x11u
// LoadCaptureLibrary: the library file does not load / lacks a name.
#define RGBERROR_LIBRARY_NOT_LOADED 126u
#define RGBERROR_MISSING_ENTRY_POINT 0x50003u

// Signal types of RGBGetInputSignalType.
#define RGB_SIGNAL_NONE 0u
#define RGB_SIGNAL_USABLE 1u
#define RGB_SIGNAL_UNUSABLE 6u

// 24-bit blue-green-red pixels, rows top-down and packed.
#define RGB_PIXELFORMAT_BGR24 5u

// The 40-byte bitmap information header (little-endian, packed). A negative height means the
// rows run top-down.
#pragma pack(push, 1)
typedef struct RGBBITMAPINFOHEADER {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
} RGBBITMAPINFOHEADER;
#pragma pack(pop)

// Called on the library's own thread.
typedef void (*RGBFRAMECAPTUREDFN)(RGBWINDOW window, HRGB input, const RGBBITMAPINFOHEADER* header, void* pixels,
                                   RGBUSERDATA userData);
typedef void (*RGBNOSIGNALFN)(RGBWINDOW window, HRGB input, RGBUSERDATA userData);
typedef void (*RGBINVALIDSIGNALFN)(RGBWINDOW window, HRGB input, uint32_t horClock, uint32_t verClock,
                                   RGBUSERDATA userData);

RGBERROR RGBLoad(HRGBDLL* library);
RGBERROR RGBFree(HRGBDLL library);
RGBERROR RGBGetNumberOfInputs(uint32_t* count);
RGBERROR RGBGetInputSignalType(uint32_t index, uint32_t* type, uint32_t* width, uint32_t* height, uint32_t* rate);
RGBERROR RGBOpenInput(uint32_t index, HRGB* input);
RGBERROR RGBCloseInput(HRGB input);
RGBERROR RGBSetFrameDropping(HRGB input, uint32_t frames);
RGBERROR RGBSetFrameCapturedFn(HRGB input, RGBFRAMECAPTUREDFN callback, RGBUSERDATA userData);
RGBERROR RGBSetNoSignalFn(HRGB input, RGBNOSIGNALFN callback, RGBUSERDATA userData);
RGBERROR RGBSetInvalidSignalFn(HRGB input, RGBINVALIDSIGNALFN callback, RGBUSERDATA userData);
RGBERROR RGBSetPixelFormat(HRGB input, uint32_t format);
RGBERROR RGBGetPixelFormat(HRGB input, uint32_t* format);
RGBERROR RGBSetDownScaling(HRGB input, uint32_t scaling);
RGBERROR RGBEnableCropping(HRGB input, uint32_t enable);
RGBERROR RGBStartCapture(HRGB input);
RGBERROR RGBPauseCapture(HRGB input);
RGBERROR RGBUseOutputBuffers(HRGB input, uint32_t use);
// Returns only after a frame callback in flight has returned.
RGBERROR RGBStopCapture(HRGB input);
RGBERROR RGBChainOutputBuffer(HRGB input, RGBBITMAPINFOHEADER* header, void* pixels);
RGBERROR RGBNoSignal(HRGB input);
RGBERROR RGBInvalidSignal(HRGB input, uint32_t horClock, uint32_t verClock);
RGBERROR RGBGetCaptureWidthMinimum(HRGB input, uint32_t* value);
RGBERROR RGBGetCaptureWidth(HRGB input, uint32_t* value);
RGBERROR RGBGetCaptureWidthMaximum(HRGB input, uint32_t* value);
RGBERROR RGBGetCaptureHeightMinimum(HRGB input, uint32_t* value);
RGBERROR RGBGetCaptureHeight(HRGB input, uint32_t* value);
RGBERROR RGBGetCaptureHeightMaximum(HRGB input, uint32_t* value);
RGBERROR RGBGetFrameRate(HRGB input, uint32_t* value);
RGBERROR RGBGetCaptureState(HRGB input, uint32_t* value);
RGBERROR RGBTestCaptureWidth(HRGB input, uint32_t width);
RGBERROR RGBSetCaptureWidth(HRGB input, uint32_t width);
RGBERROR RGBSetCaptureHeight(HRGB input, uint32_t height);

#ifdef __cplusplus
}

static_assert(sizeof(RGBBITMAPINFOHEADER) == 40, "the frame header is 40 bytes");
#endif

// Exports every resolved-only entry point of CaptureEntryPoints.inc as an argument-less
// function answering RGBERROR_NOT_SUPPORTED; a card library expands it once.
#define CAPTURE_UNSUPPORTED_1(name)
#define CAPTURE_UNSUPPORTED_0(name)                                                                                    \
    extern "C" __attribute__((visibility("default"))) RGBERROR name(void) {                                            \
        return RGBERROR_NOT_SUPPORTED;                                                                                 \
    }
#define CAPTURE_EXPORT_UNSUPPORTED(name, called) CAPTURE_UNSUPPORTED_##called(name)
