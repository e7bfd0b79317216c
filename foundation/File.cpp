/*
 * Keeps a file's bytes in a vector and moves one 32-bit position through them. Load fills the
 * vector and sets the position to 0, Get and GetString read forward from it, Put overwrites or
 * extends there, and Save writes the whole vector. For a scrambled table, Encryptor::Reset moves
 * the position past the header and Decrypt then works from there to the end. SetPosition accepts
 * values beyond the data, so the operations that use the position check it themselves.
 */
#include "foundation/File.h"

#include <cstring>
#include <fstream>
#include <new>

#include "foundation/Encryptor.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"

namespace {

// "* <line>|<operation> <error name>"
void LogFailure(int line, const char* operation, const char* error) {
    Log(FormatString("* %d|%s %s", line, operation, error));
}

int32_t ReadInt32(const unsigned char* bytes) {
    uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                     static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(value);
}

} // namespace

File::~File() {
    bytes_.clear();
    bytes_.shrink_to_fit();
    position_ = 0;
}

void File::Clear() {
    bytes_.clear();
    position_ = 0;
}

// With 10 bytes and position 8, a count of 3 exceeds the 2 remaining and is refused. An empty
// buffer is reported first, even for count 0.
FileError File::Get(size_t count, void* destination) {
    if (bytes_.empty()) {
        LogFailure(__LINE__, "File::Get", "BufferNoData");
        return BufferNoData;
    }
    // Compared without a sum that could wrap past the check.
    if (position_ > bytes_.size() || count > bytes_.size() - position_) {
        LogFailure(__LINE__, "File::Get", "BufferEndOfBuffer");
        return BufferEndOfBuffer;
    }
    if (count == 0)
        return FileSuccess;
    if (destination == nullptr) {
        LogFailure(__LINE__, "File::Get", "BufferCopyFailed");
        return BufferCopyFailed;
    }
    std::memcpy(destination, bytes_.data() + position_, count);
    if (std::memcmp(destination, bytes_.data() + position_, count) != 0)
        return BufferCopyFailed;
    position_ += static_cast<uint32_t>(count);
    return FileSuccess;
}

// A position past the end is allowed: with 4 bytes, position 6 and count 2 the buffer grows to 8,
// and bytes 4 and 5 are zero. The source must not point into this buffer when it grows, since
// resizing can move the bytes.
FileError File::Put(size_t count, const void* source) {
    // In 64 bits, after bounding the count, so neither the sum nor a 32-bit size can wrap.
    uint64_t end = static_cast<uint64_t>(position_) + count;
    if (count > MaxSize || end > MaxSize) {
        LogFailure(__LINE__, "File::Put", "BufferOutOfMemory");
        return BufferOutOfMemory;
    }
    // Tested before the null check, so an empty write may pass a null source.
    if (count == 0)
        return FileSuccess;
    if (source == nullptr) {
        LogFailure(__LINE__, "File::Put", "BufferCopyFailed");
        return BufferCopyFailed;
    }
    size_t previousSize = bytes_.size();
    // Grows only when the write passes the current end; a write inside the data leaves the size
    // alone.
    if (end > previousSize) {
        try {
            bytes_.resize(static_cast<size_t>(end));
        } catch (const std::bad_alloc&) {
            LogFailure(__LINE__, "File::Put", "BufferOutOfMemory");
            return BufferOutOfMemory;
        } catch (const std::length_error&) {
            LogFailure(__LINE__, "File::Put", "BufferOutOfMemory");
            return BufferOutOfMemory;
        }
    }
    std::memcpy(bytes_.data() + position_, source, count);
    if (std::memcmp(bytes_.data() + position_, source, count) != 0) {
        LogFailure(__LINE__, "File::Put", "BufferCopyFailed");
        bytes_.resize(previousSize);
        return BufferCopyFailed;
    }
    position_ = static_cast<uint32_t>(end);
    return FileSuccess;
}

FileError File::GetString(std::string& text) {
    // Tested ahead of Get so that reaching the end, the normal way to finish reading strings,
    // writes no log line. It also makes an empty buffer answer BufferEndOfBuffer instead of
    // BufferNoData.
    if (position_ >= bytes_.size())
        return BufferEndOfBuffer;
    unsigned char fields[8];
    if (FileError error = Get(sizeof fields, fields); error != FileSuccess)
        return error;
    int32_t storedSize = ReadInt32(fields);
    int32_t length = ReadInt32(fields + 4);
    // The length must be below the stored size to leave room for the zero: size 4 with length 3
    // passes, size 4 with length 4 does not. On refusal the position stays behind the two fields.
    if (storedSize > MaxStoredStringSize || storedSize < 1 || length < 0 || length >= storedSize)
        return BufferCopyFailed;
    // The stored bytes (text and its zero) must lie inside the buffer; nothing is copied
    // beyond them.
    if (static_cast<uint64_t>(position_) + static_cast<uint64_t>(storedSize) > bytes_.size()) {
        LogFailure(__LINE__, "File::Get", "BufferEndOfBuffer");
        return BufferEndOfBuffer;
    }
    text.assign(reinterpret_cast<const char*>(bytes_.data() + position_), static_cast<size_t>(length));
    // Advances by the stored size, not the length, to step over the closing zero as well.
    position_ += static_cast<uint32_t>(storedSize);
    return FileSuccess;
}

FileError File::Load(const std::string& path) {
    // The old contents go first, so a failed load leaves an empty buffer and not the previous
    // file's data.
    Clear();
    std::string nativePath = NativePath(path);
    int32_t length = GetFileLength(nativePath);
    if (length <= 0) {
        Log("BufferNoData");
        return BufferNoData;
    }
    std::ifstream in(nativePath, std::ios::binary);
    if (!in) {
        Log("BufferFileOpenFailed");
        return BufferFileOpenFailed;
    }
    try {
        bytes_.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        Log("BufferOutOfMemory");
        return BufferOutOfMemory;
    }
    in.read(reinterpret_cast<char*>(bytes_.data()), length);
    if (in.gcount() != length) {
        // The file shrank after it was measured: report it rather than hand out a partial table.
        Clear();
        Log("BufferFileOpenFailed");
        return BufferFileOpenFailed;
    }
    position_ = 0;
    return FileSuccess;
}

FileError File::Save(const std::string& path) {
    std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
    if (!out)
        return BufferFileOpenFailed;
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    // Closed explicitly because buffered bytes may only reach the disk here; the check below then
    // sees a failed flush.
    out.close();
    if (!out)
        return BufferFileOpenFailed;
    return FileSuccess;
}

void File::Decrypt() {
    Decrypt(Encryptor::ThreadState());
}

// The position does not move, so reading can start at once with the first unscrambled byte. At or
// past the end, the keystream is left untouched.
void File::Decrypt(EncryptorState& state) {
    if (position_ >= bytes_.size()) {
        Log("Decrypt: Position beyond stream");
        return;
    }
    Encryptor::Apply(state, bytes_.data() + position_, bytes_.size() - position_);
}
