// The capture card library loaded at run time: one module opened by absolute path and its
// table of entry points resolved by name. The capture device calls the card only through
// CaptureCardTable().
#pragma once

#include <cstdint>
#include <string>

#include "platform/CaptureCard.h"

// One typed pointer per called entry point, filled by ResolveCaptureEntryPoints.
struct CaptureEntryTable {
#define CAPTURE_MEMBER_1(name) decltype(&::name) name = nullptr;
#define CAPTURE_MEMBER_0(name)
#define CAPTURE_ENTRY_POINT(name, called) CAPTURE_MEMBER_##called(name)
#include "platform/CaptureEntryPoints.inc"
#undef CAPTURE_ENTRY_POINT
#undef CAPTURE_MEMBER_0
#undef CAPTURE_MEMBER_1
};

constexpr int32_t CaptureEntryPointCount = 135;

// The library file: $OCULENT_CAPTURE_LIBRARY when set (an absolute path), else librgbx.so in
// the executable's folder. Never found through the library search path.
std::string CaptureLibraryPath();
// Opens the library (RTLD_NOW | RTLD_LOCAL) and resolves the table. 0 on success,
// RGBERROR_LIBRARY_NOT_LOADED (with dlerror() logged) when it does not load or the path is
// not absolute, RGBERROR_MISSING_ENTRY_POINT when a name is missing (the module closed again).
// A loaded module stays until exit; loading the same path again reuses it.
uint32_t LoadCaptureLibrary();
// Resolves every name in order into the table; false at the first that is missing.
bool ResolveCaptureEntryPoints(void* module, CaptureEntryTable& table);
// The table of the last library loaded successfully.
const CaptureEntryTable& CaptureCardTable();
