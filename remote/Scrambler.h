// The message scrambler of a remote-service connection: a keystream XOR whose keystream comes
// from a 32-bit linear congruential generator that runs on across messages and both directions.
// Scrambling and unscrambling are the same operation. The generator's constants are settings
// in "Oculent/Keys.xml"; neither they nor the state are ever logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ScramblerSettingNames {
inline constexpr char Addend[] = "RemoteScramblerAddend";
inline constexpr char Modulus[] = "RemoteScramblerModulus"; // never 0 or -1
inline constexpr char Multiplier[] = "RemoteScramblerMultiplier";
inline constexpr char InitialState[] = "RemoteScramblerInitialState";
} // namespace ScramblerSettingNames

struct ScramblerState {
    int32_t addend = 12345;
    int32_t modulus = 2147483647;
    int32_t multiplier = 1103515245;
    int32_t state = 1;
    uint32_t counter = 0; // selects the shift of the next byte: 0, 1, 2, 0, ...

    // The constants and initial state in force (registering the settings on first use).
    static ScramblerState FromSettings();
    // A seed exchange: the host's number becomes the state and the shifts start again at 0.
    void Seed(int32_t value);
};

// Registers the four settings with their built-in defaults; later calls do nothing.
void RegisterScramblerSettings();

// Scrambles the bytes in place, one generator step per byte.
void ScrambleBuffer(ScramblerState& generator, unsigned char* bytes, size_t count);
// A scrambled copy of the text at its full length (zero bytes kept). When the copy cannot be
// made the result is empty and the generator does not move.
std::string ScrambleText(const std::string& text, ScramblerState& generator);
