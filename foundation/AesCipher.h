// AesCipher: the system's own AES (FIPS-197) for buffers in memory, keyed by hexadecimal text.
// Mode 1 chains blocks (CBC) from the stored vector; any other mode enciphers blocks one by one
// (ECB). Input is padded with zero bytes to whole blocks, and decryption keeps the padding.
//
// Accepted texts: a key of exactly 32, 48 or 64 hexadecimal digits (AES-128, -192, -256) and a
// vector of at least 32 characters, all hexadecimal (the first 32 are used). Anything else is
// refused with one log line that never holds the text; a refused cipher encrypts and decrypts
// nothing. One thread uses a cipher at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class AesCipher {
  public:
    AesCipher(const std::string& keyText, const std::string& vectorText, int32_t mode);
    // Wipes the key, round keys, vector and state.
    ~AesCipher();
    AesCipher(const AesCipher&) = delete;
    AesCipher& operator=(const AesCipher&) = delete;

    bool SetKey(const std::string& keyText);
    bool SetIV(const std::string& vectorText, int32_t mode);
    // Both texts were accepted.
    bool IsValid() const { return keyValid_ && vectorValid_; }

    // Pads the caller's data with zero bytes to a multiple of 16 (and, in mode 1, leaves the
    // chained plaintext in it), then returns the cipher text. A refused cipher returns empty and
    // leaves the data untouched.
    std::vector<unsigned char> Encrypt(std::vector<unsigned char>& data);
    // The plaintext of whole blocks, padding included; empty for a refused cipher or a length
    // that is not a multiple of 16.
    std::vector<unsigned char> Decrypt(const unsigned char* data, size_t size);
    std::vector<unsigned char> Decrypt(const std::vector<unsigned char>& data);

    static constexpr size_t BlockSize = 16;

    // Whether Decrypt may use the processor's AES instructions where it has them (the default);
    // off, it deciphers with the portable tables, which the tests check on every processor.
    static void AllowProcessorInstructions(bool allowed);

  private:
    void ExpandKey();
    void EncryptBlock();
    void Wipe();

    unsigned char state_[16];
    unsigned char roundKeys_[15][16];
    unsigned char key_[32];
    unsigned char vector_[16];
    uint8_t rounds_ = 0;
    uint8_t keyWords_ = 0;
    int32_t mode_ = 0;
    bool keyValid_ = false;
    bool vectorValid_ = false;
};
