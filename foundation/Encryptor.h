// Encryptor: the stream scrambler of the atlas data tables. A table is a 10-character header
// stored plain, then bytes XORed with a keystream from a 32-bit generator; the operation is its
// own inverse. The seed and the header are data keys (ScramblerSeed, ScramblerHeader).
//
// Each reader keeps its own keystream: the functions without a state argument use the calling
// thread's own state, the overloads the given one, so readers on different threads never
// disturb each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

class File;

struct EncryptorState {
    int32_t generator = 0; // the generator's state
    int32_t step = 0;      // the shift of the next byte is step % 3

    // Seed from the data keys, step 0.
    static EncryptorState Initial();
};

namespace Encryptor {

inline constexpr size_t HeaderSize = 10;

// The calling thread's keystream (the seed until first restarted).
EncryptorState& ThreadState();

// Restarts the keystream without reading anything (start-up resets the main thread's this way).
void Restart();
void Restart(EncryptorState& state);
// Restarts the keystream and skips the 10 header bytes of the stream.
void Restart(std::istream& stream);
void Restart(std::istream& stream, EncryptorState& state);

// Scrambles or unscrambles count bytes in place, the keystream running on; count 0 does nothing.
void Apply(void* bytes, size_t count);
void Apply(EncryptorState& state, void* bytes, size_t count);

// Restarts the keystream and puts the header at the file's position, which leaves the position
// behind it. A freshly loaded table: Reset, File::Decrypt, then its data starts at offset 10.
void Reset(File& file);
void Reset(File& file, EncryptorState& state);

// A scrambled string in the stream string layout. Each field is read only while the stream is
// good. A stored size above 1048576 stops after the two fields; a stored size below 1 or a
// length outside 0 ... stored size - 1 is refused after the stored bytes. Refused or short
// records leave the text unchanged, set failbit and return false.
bool ReadString(std::istream& stream, std::string& text);
bool ReadString(std::istream& stream, std::string& text, EncryptorState& state);

// The last generator state any thread reached (the remote client's seed-exchange number).
int32_t GetState();

} // namespace Encryptor
