/*
 * XORs bytes with a keystream whose whole position is an EncryptorState: the generator value and
 * the step that picks the shift. Restart or Reset must put the state at the seed before a table's
 * data is processed, and the bytes must then pass through in their stored order, because each one
 * advances the state. Apply does this work for both the stream reader here and File::Decrypt.
 */
#include "foundation/Encryptor.h"

#include <atomic>
#include <cstring>
#include <istream>
#include <vector>

#include "foundation/DataKeys.h"
#include "foundation/File.h"
#include "foundation/StringHelpers.h"

namespace {

std::atomic<int32_t> LastGeneratorState{0};

struct ThreadKeystream {
    bool started = false;
    EncryptorState state;
};

thread_local ThreadKeystream CurrentThreadKeystream;

int32_t ReadInt32(const unsigned char* bytes) {
    uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                     static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(value);
}

// Reads and unscrambles count bytes when the stream is good; false when it was not or the
// read came up short.
bool ReadScrambled(std::istream& stream, unsigned char* bytes, size_t count, EncryptorState& state) {
    if (!stream.good())
        return false;
    stream.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count));
    if (static_cast<size_t>(stream.gcount()) != count)
        return false;
    Encryptor::Apply(state, bytes, count);
    return true;
}

} // namespace

EncryptorState EncryptorState::Initial() {
    return EncryptorState{GetScramblerSeed(), 0};
}

namespace Encryptor {

// The seed is taken on the thread's first use, not at thread start. A seed setting changed later
// reaches this state only through a restart.
EncryptorState& ThreadState() {
    ThreadKeystream& keystream = CurrentThreadKeystream;
    if (!keystream.started) {
        keystream.state = EncryptorState::Initial();
        keystream.started = true;
    }
    return keystream.state;
}

void Restart() {
    Restart(ThreadState());
}

void Restart(EncryptorState& state) {
    state = EncryptorState::Initial();
    LastGeneratorState.store(state.generator, std::memory_order_relaxed);
}

void Restart(std::istream& stream) {
    Restart(stream, ThreadState());
}

// The header bytes are read without Apply, so the first keystream byte belongs to the byte at
// offset 10.
void Restart(std::istream& stream, EncryptorState& state) {
    Restart(state);
    char header[HeaderSize];
    stream.read(header, HeaderSize);
}

void Apply(void* bytes, size_t count) {
    Apply(ThreadState(), bytes, count);
}

// Because generator and step are both written back, two calls over adjacent pieces give the same
// bytes as one call over the whole.
void Apply(EncryptorState& state, void* bytes, size_t count) {
    if (count == 0 || bytes == nullptr)
        return;
    auto* data = static_cast<unsigned char*>(bytes);
    // Unsigned arithmetic gives the generator's 32-bit wrap-around without overflow.
    uint32_t generator = static_cast<uint32_t>(state.generator);
    int32_t step = state.step;
    for (size_t i = 0; i < count; ++i) {
        generator *= 16807u;
        // The one value that is the signed 32-bit minimum is replaced by 0, so the next generator
        // value is 5.
        if (generator == 0x80000000u)
            generator = 0;
        generator += 5u;
        // The shift cycles 0, 1, 2. From generator 1 and step 0, the generator becomes 16807 + 5 =
        // 16812, the shift is 0 and the byte is XORed with 0xAC; the step is then 1.
        int32_t shift = step % 3;
        data[i] ^= static_cast<unsigned char>((static_cast<int32_t>(generator) >> shift) & 0xFF);
        step = shift + 1;
    }
    state.generator = static_cast<int32_t>(generator);
    state.step = step;
    // Relaxed order is enough, since this number publishes no other data.
    LastGeneratorState.store(state.generator, std::memory_order_relaxed);
}

void Reset(File& file) {
    Reset(file, ThreadState());
}

void Reset(File& file, EncryptorState& state) {
    Restart(state);
    // The form check of the setting guarantees exactly HeaderSize characters.
    std::string header = GetDataKey(DataKeyNames::ScramblerHeader);
    file.Put(HeaderSize, header.data());
}

bool ReadString(std::istream& stream, std::string& text) {
    return ReadString(stream, text, ThreadState());
}

bool ReadString(std::istream& stream, std::string& text, EncryptorState& state) {
    unsigned char field[4];
    if (!ReadScrambled(stream, field, sizeof field, state))
        return false;
    // Text "abc" is stored with size 4 and length 3, followed by four bytes.
    int32_t storedSize = ReadInt32(field);
    if (!ReadScrambled(stream, field, sizeof field, state))
        return false;
    int32_t length = ReadInt32(field);
    if (storedSize > MaxStoredStringSize || storedSize < 1) {
        stream.setstate(std::ios::failbit);
        return false;
    }
    // At most 1 MiB, so the buffer is bounded whatever the stream holds.
    std::vector<unsigned char> stored(static_cast<size_t>(storedSize));
    if (!ReadScrambled(stream, stored.data(), stored.size(), state))
        return false;
    // Checked after the stored bytes are consumed, so stream and keystream both stand behind the
    // record even when its length is refused.
    if (length < 0 || length >= storedSize) {
        stream.setstate(std::ios::failbit);
        return false;
    }
    text.assign(reinterpret_cast<const char*>(stored.data()), static_cast<size_t>(length));
    return true;
}

int32_t GetState() {
    return LastGeneratorState.load(std::memory_order_relaxed);
}

} // namespace Encryptor
