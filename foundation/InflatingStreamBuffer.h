// InflatingStreamBuffer: a read stream buffer that inflates one zlib stream (RFC 1950) read from
// another stream. The stream must reach its end marker: a source that ends or fails before it,
// or damaged data, is a failure (never a quiet end of data), and sets badbit on the owner stream.
// A source without any byte is empty content, as Poco's deflating stream writes it.
#pragma once

#include <istream>
#include <streambuf>
#include <vector>
#include <zlib.h>

class InflatingStreamBuffer : public std::streambuf {
  public:
    explicit InflatingStreamBuffer(std::istream& source, std::streamsize bufferSize = 8192);
    ~InflatingStreamBuffer() override;
    InflatingStreamBuffer(const InflatingStreamBuffer&) = delete;
    InflatingStreamBuffer& operator=(const InflatingStreamBuffer&) = delete;

    // The stream reading from this buffer; it gets badbit when inflating fails.
    void SetOwner(std::ios* owner) { owner_ = owner; }
    bool Failed() const { return failed_; }
    // The end marker was reached.
    bool Ended() const { return ended_; }

  protected:
    int_type underflow() override;

  private:
    int_type Fail(int line, const char* what);

    std::istream& source_;
    std::ios* owner_ = nullptr;
    z_stream zip_{};
    std::vector<char> input_;
    std::vector<char> output_;
    bool initialized_ = false;
    bool ended_ = false;
    bool failed_ = false;
};
