// The system's own SHA-1 and SHA-256 (FIPS 180-4), hexadecimal output in upper case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Hash_t {
  public:
    virtual void Reset() = 0;
    virtual void UpdateBytes(const std::vector<unsigned char>& bytes);
    virtual void UpdateText(const std::string& text);
    virtual void Update(const void* data, size_t count) = 0;
    // False for a null path, a file that cannot be opened or a short read.
    virtual bool HashFile(const char* path);
    virtual void Final() = 0;
    virtual std::string GetHex() = 0;
    // False for a null destination.
    virtual bool GetDigest(unsigned char* destination) = 0;

  protected:
    ~Hash_t() = default;
};

class SHA1 final : public Hash_t {
  public:
    SHA1();
    ~SHA1();
    void Reset() override;
    void Update(const void* data, size_t count) override;
    void Final() override;
    std::string GetHex() override;
    bool GetDigest(unsigned char* destination) override;

  private:
    void Transform(const unsigned char* blocks, size_t blockCount);

    uint32_t words_[5];
    uint64_t bitCount_;
    unsigned char buffer_[64];
    unsigned char digest_[20];
};

// SHA-256 only.
class SHA2 final : public Hash_t {
  public:
    SHA2();
    ~SHA2();
    void Reset() override;
    void Update(const void* data, size_t count) override;
    void Final() override;
    std::string GetHex() override;
    bool GetDigest(unsigned char* destination) override;

  private:
    void Transform(const unsigned char* blocks, size_t blockCount);

    size_t pending_;      // bytes waiting in the block buffer
    uint64_t totalBytes_; // bytes of whole blocks hashed
    unsigned char block_[128];
    uint32_t words_[8];
    unsigned char digest_[32];
};

std::string GetSha1Hex(const std::string& text);

// SHA-1 runs on the processor's SHA instructions where it offers them (x86 SHA extensions, asked
// once), else on the portable code; both give the same digests.
bool Sha1UsesShaInstructions();
// Tests: false makes SHA-1 take the portable code, true the instructions again where the
// processor offers them. Gives the previous setting.
bool SetSha1ShaInstructions(bool use);
std::string GetSha256Hex(const std::string& text);
