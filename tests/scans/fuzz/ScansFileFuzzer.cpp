// libFuzzer entry for the DICOM file reader (configure with clang and -DOCULENT_FUZZ=ON; run
// with ASAN_OPTIONS=max_allocation_size_mb=64:allocator_may_return_null=1 and the fixture sets
// as seed corpus).
#include "../ScansFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzScansFile(data, size);
    return 0;
}
