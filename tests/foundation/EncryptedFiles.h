// Writers for the test fixtures of encrypted, compressed files, built straight on Poco's
// streams: zlib-deflate, then encrypt with a cipher key from a pass phrase and salt (2000 MD5
// iterations), as the system's files are made.
#pragma once

#include <Poco/Crypto/Cipher.h>
#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>
#include <Poco/Crypto/CryptoStream.h>
#include <Poco/DeflatingStream.h>
#include <sstream>
#include <string>

namespace testing_support {

// One zlib stream (RFC 1950) of the bytes.
inline std::string ZlibStream(const std::string& plain) {
    std::ostringstream out;
    Poco::DeflatingOutputStream deflating(out, Poco::DeflatingStreamBuf::STREAM_ZLIB);
    deflating.write(plain.data(), static_cast<std::streamsize>(plain.size()));
    deflating.close();
    return out.str();
}

// The bytes encrypted as they are (no compression).
inline std::string EncryptBytes(const std::string& bytes, const std::string& passPhrase, const std::string& salt,
                                const std::string& cipherName = "aes-256-cbc") {
    Poco::Crypto::CipherKey key(cipherName, passPhrase, salt, 2000, "md5");
    Poco::Crypto::Cipher::Ptr cipher(Poco::Crypto::CipherFactory::defaultFactory().createCipher(key));
    std::ostringstream out;
    Poco::Crypto::EncryptingOutputStream encrypting(out, *cipher);
    encrypting.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    encrypting.close();
    return out.str();
}

// Deflate, then encrypt: the content of a file that DecryptingFileStream reads.
inline std::string EncryptedZlib(const std::string& plain, const std::string& passPhrase, const std::string& salt) {
    return EncryptBytes(ZlibStream(plain), passPhrase, salt);
}

} // namespace testing_support
