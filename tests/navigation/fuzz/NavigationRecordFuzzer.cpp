// libFuzzer entry for the navigation record readers (configure with clang and -DOCULENT_FUZZ=ON).
#include <cstdlib>

#include "../NavigationRecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzNavigationRecords(data, size))
        std::abort();
    return 0;
}
