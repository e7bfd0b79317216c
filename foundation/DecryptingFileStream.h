// DecryptingFileStream: a read stream over a file that is decrypted (Poco Crypto, a cipher key
// from a cipher name, pass phrase and salt with 2000 MD5 iterations) and then inflated (one zlib
// stream) while it is read; the chain is file -> decrypt -> inflate.
//
// No exception leaves it. A missing file, an unknown cipher, a wrong pass phrase, damaged or cut
// data leave the stream bad (badbit), which readers check; only a zlib stream that reached its
// end marker ends with eofbit alone.
#pragma once

#include <istream>
#include <memory>
#include <string>

class DecryptingFileStream : public std::istream {
  public:
    DecryptingFileStream(const std::string& path, const std::string& cipherName, const std::string& passPhrase,
                         const std::string& salt);
    ~DecryptingFileStream() override;
    DecryptingFileStream(const DecryptingFileStream&) = delete;
    DecryptingFileStream& operator=(const DecryptingFileStream&) = delete;

    static constexpr int IterationCount = 2000;
    static constexpr std::streamsize BufferSize = 8192;

  private:
    struct Chain;
    std::unique_ptr<Chain> chain_;
};
