/*
 * Serves inflated bytes to a reader by refilling one output buffer each time the reader has
 * drained it. underflow reads compressed bytes from the source into input_, runs inflate into
 * output_, and exposes what was produced as the get area. Ending and failing are both lasting
 * states, and each failure passes through Fail, which marks the owner stream. SetOwner therefore
 * has to come before the first read if the owner is to get badbit.
 */
#include "foundation/InflatingStreamBuffer.h"

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"

// Zero or negative sizes fall back to 8192, as inflate needs room on both sides. The empty get
// area makes the first read call underflow.
InflatingStreamBuffer::InflatingStreamBuffer(std::istream& source, std::streamsize bufferSize)
    : source_(source), input_(static_cast<size_t>(bufferSize > 0 ? bufferSize : 8192)),
      output_(static_cast<size_t>(bufferSize > 0 ? bufferSize : 8192)) {
    initialized_ = inflateInit(&zip_) == Z_OK;
    setg(output_.data(), output_.data(), output_.data());
}

InflatingStreamBuffer::~InflatingStreamBuffer() {
    if (initialized_)
        inflateEnd(&zip_);
}

InflatingStreamBuffer::int_type InflatingStreamBuffer::Fail(int line, const char* what) {
    // Only the first failure is logged; later reads set badbit again and return end of file.
    if (!failed_) {
        failed_ = true;
        Log(FormatString("* %d|InflatingStreamBuffer %s", line, what));
    }
    setg(output_.data(), output_.data(), output_.data());
    if (owner_)
        owner_->setstate(std::ios::badbit);
    return traits_type::eof();
}

InflatingStreamBuffer::int_type InflatingStreamBuffer::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (failed_)
        return Fail(__LINE__, "Damaged zlib stream");
    if (ended_)
        return traits_type::eof();
    if (!initialized_)
        return Fail(__LINE__, "Cannot start inflating");
    try {
        for (;;) {
            // Input left from the last call is used up first, since inflate may stop because the
            // output is full.
            if (zip_.avail_in == 0) {
                if (!source_.good())
                    return Fail(__LINE__, "Stream cut before its end");
                // A short last read sets the source's eof bit but still delivers bytes, so the
                // count decides here; good() matters only when yet more input is needed.
                source_.read(input_.data(), static_cast<std::streamsize>(input_.size()));
                std::streamsize count = source_.gcount();
                if (source_.bad())
                    return Fail(__LINE__, "Source stream failed");
                if (count <= 0 && zip_.total_in == 0) {
                    // Nothing at all: Poco's deflating stream writes no bytes for empty content.
                    ended_ = true;
                    return traits_type::eof();
                }
                if (count <= 0)
                    return Fail(__LINE__, "Stream cut before its end");
                zip_.next_in = reinterpret_cast<Bytef*>(input_.data());
                zip_.avail_in = static_cast<uInt>(count);
            }
            zip_.next_out = reinterpret_cast<Bytef*>(output_.data());
            zip_.avail_out = static_cast<uInt>(output_.size());
            uInt inputBefore = zip_.avail_in;
            int result = inflate(&zip_, Z_NO_FLUSH);
            // With 8192 bytes of room and 8000 left over, 192 were produced.
            size_t produced = output_.size() - zip_.avail_out;
            if (result == Z_STREAM_END) {
                // Bytes produced along with the end marker are still handed out below; the next
                // call reports the end. Source bytes already read past the marker are not put
                // back.
                ended_ = true;
            } else if (result == Z_BUF_ERROR) {
                // No progress is only expected with every input byte used; then more is read.
                if (zip_.avail_in != 0 && zip_.avail_in == inputBefore && produced == 0)
                    return Fail(__LINE__, "Inflating made no progress");
            } else if (result != Z_OK) {
                return Fail(__LINE__, "Damaged zlib stream");
            }
            if (produced > 0) {
                setg(output_.data(), output_.data(), output_.data() + produced);
                // to_int_type keeps a 0xFF byte apart from end of file.
                return traits_type::to_int_type(*gptr());
            }
            if (ended_)
                return traits_type::eof();
        }
    } catch (...) {
        // A source stream set to throw: the same as its failure.
        return Fail(__LINE__, "Source stream failed");
    }
}
