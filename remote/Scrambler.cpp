/*
 * Turns bytes into their scrambled form and back by XOR with a stream computed from the
 * generator's running state. FromSettings builds a generator from the registered settings, Seed
 * restarts it at a given number, and ScrambleBuffer advances it by one step per byte. Both ends
 * must therefore process the same bytes in the same order, because one byte too many or too few
 * garbles what follows.
 */
#include "remote/Scrambler.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>

#include "foundation/DataKeys.h"

namespace {

constexpr char DefaultAddend[] = "12345";
constexpr char DefaultModulus[] = "2147483647";
constexpr char DefaultMultiplier[] = "1103515245";
constexpr char DefaultInitialState[] = "1";

int32_t ToInt32(const std::string& text) {
    // The settings passed their decimal 32-bit form check.
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// A modulus of 0 or -1 would divide by zero or overflow the remainder.
DataKeyCheck ModulusForm() {
    // The lambda captures this check by value, because it is called after ModulusForm has
    // returned.
    DataKeyCheck decimal = DecimalInt32Form();
    return
        [decimal](const std::string& value) { return decimal(value) && ToInt32(value) != 0 && ToInt32(value) != -1; };
}

} // namespace

void RegisterScramblerSettings() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        RegisterDataKey(ScramblerSettingNames::Addend, DecimalInt32Form(), DefaultAddend);
        RegisterDataKey(ScramblerSettingNames::Modulus, ModulusForm(), DefaultModulus);
        RegisterDataKey(ScramblerSettingNames::Multiplier, DecimalInt32Form(), DefaultMultiplier);
        RegisterDataKey(ScramblerSettingNames::InitialState, DecimalInt32Form(), DefaultInitialState);
    });
}

ScramblerState ScramblerState::FromSettings() {
    // Registration comes before the reads below, so that the forms and defaults are in place when
    // the values are looked up.
    RegisterScramblerSettings();
    ScramblerState generator;
    generator.addend = ToInt32(GetDataKey(ScramblerSettingNames::Addend));
    generator.modulus = ToInt32(GetDataKey(ScramblerSettingNames::Modulus));
    generator.multiplier = ToInt32(GetDataKey(ScramblerSettingNames::Multiplier));
    generator.state = ToInt32(GetDataKey(ScramblerSettingNames::InitialState));
    generator.counter = 0;
    if (generator.modulus == 0 || generator.modulus == -1)
        generator.modulus = ToInt32(DefaultModulus); // unreachable past the form check; kept safe
    return generator;
}

void ScramblerState::Seed(int32_t value) {
    state = value;
    counter = 0;
}

// With the defaults, the first step gives 1 * 1103515245, which the modulus leaves unchanged, plus
// 12345 = 1103527590, or 0x41C67EA6. The shift is 0, so the first byte is XORed with 0xA6.
void ScrambleBuffer(ScramblerState& generator, unsigned char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Wrap-around arithmetic through unsigned 32 bits; the remainder truncates toward zero.
        const int32_t product =
            static_cast<int32_t>(static_cast<uint32_t>(generator.state) * static_cast<uint32_t>(generator.multiplier));
        const int32_t remainder = product % generator.modulus;
        generator.state =
            static_cast<int32_t>(static_cast<uint32_t>(remainder) + static_cast<uint32_t>(generator.addend));
        // The counter is stored as shift + 1 and so stays within 1 to 3 after a step; it cannot
        // overflow on a long connection. As the shift is at most 2, the sign bits of a negative
        // state do not reach the byte.
        const uint32_t shift = generator.counter % 3;
        bytes[i] = static_cast<unsigned char>(bytes[i] ^ static_cast<unsigned char>(generator.state >> shift));
        generator.counter = shift + 1;
    }
}

std::string ScrambleText(const std::string& text, ScramblerState& generator) {
    std::string copy;
    try {
        // Copied before the generator moves, since steps taken for a text that is never sent would
        // put the two ends out of step.
        copy = text;
    } catch (const std::bad_alloc&) {
        return {};
    }
    ScrambleBuffer(generator, reinterpret_cast<unsigned char*>(copy.data()), copy.size());
    return copy;
}
