// The zlib helpers of the body area's files (the model package and the drawing files).
#include <zlib.h>

#include "atlas/BodyArea.h"
#include "foundation/CompressedBuffer.h"

// On success output is replaced by the whole zlib stream; on failure it keeps its old content,
// because the work is done in a local buffer that is moved out only at the end.
bool CompressData(const std::vector<unsigned char>& input, std::vector<unsigned char>& output) {
    // Room for incompressible input: a short text must not be cut.
    std::vector<unsigned char> buffer(compressBound(uLong(input.size())));
    z_stream stream{};
    int result = deflateInit(&stream, 9);
    if (result == Z_OK) {
        stream.next_in = const_cast<Bytef*>(input.data());
        stream.avail_in = uInt(input.size());
        stream.next_out = buffer.data();
        stream.avail_out = uInt(buffer.size());
        // One call is enough: all the input is present and the buffer has the compressBound size,
        // so Z_FINISH can run through to Z_STREAM_END.
        result = deflate(&stream, Z_FINISH);
        buffer.resize(stream.total_out);
        deflateEnd(&stream);
    }
    if (result != Z_STREAM_END) {
        LogZlibError(result);
        return false;
    }
    output = std::move(buffer);
    return true;
}

// The size must be at least the length of the unpacked data. For 100 bytes of data, a size of 120
// gives an output cut to 100, while a size of 80 gives false and leaves output as it was.
bool DecompressData(const std::vector<unsigned char>& input, size_t size, std::vector<unsigned char>& output) {
    std::vector<unsigned char> buffer(size);
    z_stream stream{};
    int result = inflateInit(&stream);
    if (result == Z_OK) {
        stream.next_in = const_cast<Bytef*>(input.data());
        stream.avail_in = uInt(input.size());
        stream.next_out = buffer.data();
        stream.avail_out = uInt(buffer.size());
        result = inflate(&stream, Z_FINISH);
        buffer.resize(stream.total_out);
        inflateEnd(&stream);
    }
    if (result != Z_STREAM_END) {
        LogZlibError(result);
        return false;
    }
    output = std::move(buffer);
    return true;
}

void LogZlibError(int code) {
    switch (code) {
    case Z_VERSION_ERROR:
    case Z_MEM_ERROR:
    case Z_DATA_ERROR:
    case Z_STREAM_ERROR:
    case Z_ERRNO:
        ReportZlibError(code);
        break;
    // Z_BUF_ERROR, which inflate gives when the size passed to DecompressData is too small, ends
    // here: the caller gets false and nothing is reported.
    default:
        break;
    }
}
