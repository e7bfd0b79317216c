#include "foundation/DecryptingFileStream.h"

#include <Poco/Crypto/Cipher.h>
#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>
#include <Poco/Crypto/Crypto.h>
#include <Poco/Crypto/CryptoStream.h>
#include <Poco/FileStream.h>
#include <mutex>

#include "foundation/InflatingStreamBuffer.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"

// Declared in the order of reading; members are destroyed from the inflating end inwards.
struct DecryptingFileStream::Chain {
    Poco::FileInputStream file;
    Poco::Crypto::Cipher::Ptr cipher;
    Poco::Crypto::DecryptingInputStream decrypting;
    InflatingStreamBuffer inflater;

    Chain(const std::string& path, Poco::Crypto::Cipher::Ptr chosen)
        : file(path), cipher(std::move(chosen)), decrypting(file, *cipher, BufferSize),
          inflater(decrypting, BufferSize) {}
};

namespace {

std::once_flag CryptoInitialized;

} // namespace

DecryptingFileStream::DecryptingFileStream(const std::string& path, const std::string& cipherName,
                                           const std::string& passPhrase, const std::string& salt)
    : std::istream(nullptr) {
    std::string nativePath = NativePath(path);
    try {
        std::call_once(CryptoInitialized, [] { Poco::Crypto::initializeCrypto(); });
        Poco::Crypto::CipherKey key(cipherName, passPhrase, salt, IterationCount, "md5");
        Poco::Crypto::Cipher::Ptr cipher(Poco::Crypto::CipherFactory::defaultFactory().createCipher(key));
        chain_ = std::make_unique<Chain>(nativePath, std::move(cipher));
    } catch (...) {
        // Poco's texts are not logged: a cipher's message could quote what it was given.
        chain_.reset();
        Log(FormatString("* %d|DecryptingFileStream Cannot open %s", __LINE__, nativePath.c_str()));
        setstate(std::ios::badbit);
        return;
    }
    rdbuf(&chain_->inflater); // clears the state
    chain_->inflater.SetOwner(this);
}

DecryptingFileStream::~DecryptingFileStream() {
    if (!chain_)
        return;
    rdbuf(nullptr);
    try {
        chain_->file.close();
    } catch (...) {
        // Closing a read-only file reports nothing worth more than the read itself.
    }
}
