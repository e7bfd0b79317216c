/*
 * Supplies what the record kinds share: process-wide numbering, saving and loading by file on top
 * of each kind's own Write and ReadFrom, and the filling of number patterns.
 */
#include "navigation/NavigationBase.h"

#include <atomic>
#include <fstream>

#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "navigation/RecordStream.h"

namespace {
// Records are built on the receive, main and worker threads at once.
std::atomic<uint32_t> recordCounter{1};
} // namespace

// fetch_add returns the value before the increment, so concurrent callers get different numbers
// until the 32-bit counter wraps.
uint32_t TakeRecordNumber() {
    return recordCounter.fetch_add(1);
}

NavigationBase::NavigationBase() : RecordNumber(TakeRecordNumber()) {}

bool NavigationBase::SaveToFile(const std::string& path) const {
    return WriteFileReplacing(path, [this](std::ostream& stream) { return Write(stream); });
}

bool NavigationBase::Read(std::istream& stream) {
    RecordReader reader(stream);
    return ReadFrom(reader);
}

bool NavigationBase::LoadFromFile(const std::string& path) {
    // Binary mode keeps the platform from translating line-end bytes inside the record.
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return false;
    return Read(stream);
}

std::string FormatVector3us(const std::string& pattern, uint16_t x, uint16_t y, uint16_t z) {
    // ReplaceAll takes the new text first, then the placeholder, then the string to search: "(%x,
    // %y, %z)" with 4, 5, 6 becomes "(4, 5, 6)".
    std::string text = ReplaceAll(FormatString("%hu", x), "%x", pattern);
    text = ReplaceAll(FormatString("%hu", y), "%y", text);
    return ReplaceAll(FormatString("%hu", z), "%z", text);
}
