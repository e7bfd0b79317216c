#include "foundation/CompressedBuffer.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <thread>
#include <zlib.h>

#include "foundation/LargeBuffers.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"

namespace {

void PutInt32(unsigned char* bytes, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

int32_t ReadInt32(const unsigned char* bytes) {
    uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                     static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(value);
}

// zlib counts in uInt; every caller here stays below 2^31.
bool FitsZlib(size_t size) {
    return size <= UINT_MAX;
}

// zlib's result of inflating source into the room that another thread is still making (the room
// is there once ready is set): what inflates before that goes into a staging buffer (at most
// StagingLimit bytes), is copied into the room, and the rest inflates straight into it, with the
// results InflateBuffer would give. Z_MEM_ERROR when the room could not be made; length is the
// bytes produced.
int InflateIntoRoomBeingMade(const std::vector<unsigned char>& source, size_t capacity, std::jthread& roomMaker,
                             const std::atomic<bool>& ready, unsigned char* const& room, size_t& length) {
    constexpr size_t StagingStep = size_t{4} << 20;
    constexpr size_t StagingLimit = size_t{64} << 20;
    z_stream zip{};
    int result = inflateInit(&zip);
    if (result != Z_OK) {
        roomMaker.join();
        return room == nullptr ? Z_MEM_ERROR : result;
    }
    zip.next_in = const_cast<Bytef*>(source.data());
    zip.avail_in = static_cast<uInt>(source.size());
    std::vector<unsigned char> staged;
    size_t produced = 0;
    while (result == Z_OK && staged.size() < capacity && staged.size() < StagingLimit &&
           !ready.load(std::memory_order_acquire)) {
        staged.resize(staged.size() + std::min(StagingStep, capacity - staged.size()));
        zip.next_out = staged.data() + produced;
        zip.avail_out = static_cast<uInt>(staged.size() - produced);
        result = inflate(&zip, Z_NO_FLUSH);
        produced = staged.size() - zip.avail_out;
    }
    roomMaker.join();
    if (room == nullptr) {
        inflateEnd(&zip);
        return Z_MEM_ERROR;
    }
    if (produced > 0)
        std::memcpy(room, staged.data(), produced);
    if (result == Z_OK) {
        zip.next_out = room + produced;
        zip.avail_out = static_cast<uInt>(capacity - produced);
        result = inflate(&zip, Z_FINISH);
    }
    length = zip.total_out;
    inflateEnd(&zip);
    return result;
}

} // namespace

CompressedBuffer::CompressedBuffer(const void* data, int32_t size) : uncompressedLength_(size < 0 ? 0 : size) {
    if (data == nullptr || size <= 0)
        return;
    // Room for whatever deflate makes of the data, so data that does not shrink is stored too;
    // left unfilled, so only the pages deflate writes are ever touched.
    size_t length = compressBound(static_cast<uLong>(size));
    const std::unique_ptr<unsigned char[]> output(new (std::nothrow) unsigned char[length]);
    if (!output) {
        ReportZlibError(Z_MEM_ERROR);
        return;
    }
    if (!DeflateBuffer(static_cast<const unsigned char*>(data), length, static_cast<size_t>(size), output.get()))
        return;
    try {
        bytes_.assign(output.get(), output.get() + length);
    } catch (const std::bad_alloc&) {
        ReportZlibError(Z_MEM_ERROR);
        return;
    }
    compressedLength_ = static_cast<int32_t>(length);
}

CompressedBuffer::CompressedBuffer(std::istream& stream) {
    std::vector<unsigned char> output;
    int32_t compressed = -1, uncompressed = 0;
    const bool read = ReadRecord(
        stream,
        [&output](size_t size) {
            output.resize(size);
            return output.data();
        },
        &compressed, &uncompressed);
    if (!read) {
        compressedLength_ = -1;
        uncompressedLength_ = 0;
        return;
    }
    bytes_ = std::move(output);
    compressedLength_ = compressed;
    uncompressedLength_ = uncompressed;
}

bool CompressedBuffer::ReadRecord(std::istream& stream, const std::function<unsigned char*(size_t)>& destination,
                                  int32_t* compressedLength, int32_t* uncompressedLength) {
    if (!stream.good())
        return false;
    unsigned char fields[8];
    stream.read(reinterpret_cast<char*>(fields), sizeof fields);
    if (stream.gcount() != static_cast<std::streamsize>(sizeof fields))
        return false; // the short read has failed the stream
    int32_t compressed = ReadInt32(fields);
    int32_t uncompressed = ReadInt32(fields + 4);

    auto refuse = [&](int line, const char* what) {
        Log(FormatString("* %d|CompressedBuffer %s", line, what));
        stream.setstate(std::ios::failbit);
        return false;
    };

    if (compressed == -1 || compressed == 0) {
        // A record without data.
        if (compressedLength)
            *compressedLength = compressed;
        if (uncompressedLength)
            *uncompressedLength = uncompressed;
        return true;
    }
    if (compressed < 0 || uncompressed < 0 ||
        static_cast<int64_t>(uncompressed) > MaxInflateRatio * static_cast<int64_t>(compressed))
        return refuse(__LINE__, "Invalid record lengths");

    // Read in steps, so a length the stream cannot supply is never allocated whole; when the
    // stream can tell that the bytes are there, the room for them is reserved once.
    std::vector<unsigned char> source;
    const size_t wanted = static_cast<size_t>(compressed);
    bool whole = false;
    const std::streampos here = stream.tellg();
    if (here != std::streampos(-1)) {
        stream.seekg(0, std::ios::end);
        const std::streampos end = stream.good() ? stream.tellg() : std::streampos(-1);
        // The stream was good before the look at its end.
        stream.clear();
        stream.seekg(here);
        whole = end != std::streampos(-1) && end - here >= static_cast<std::streamoff>(wanted);
        if (whole) {
            source.reserve(wanted);
            AdviseHugePages(source.data(), wanted);
        }
    }

    // At least one byte of room, so an empty zlib stream inflates too (and anything more fails).
    unsigned char spare = 0;
    unsigned char* output = &spare;
    std::atomic<bool> roomReady{false};
    const auto makeRoom = [&] {
        if (uncompressed > 0) {
            try {
                output = destination(static_cast<size_t>(uncompressed));
            } catch (const std::bad_alloc&) {
                output = nullptr;
            }
        }
        roomReady.store(true, std::memory_order_release);
    };
    // The room of a large record that is all there (a volume's voxels) is made while its
    // compressed bytes are read and the first of them inflate.
    std::jthread roomMaker;
    if (whole && uncompressed >= ParallelRoomSize)
        roomMaker = std::jthread(makeRoom);
    while (source.size() < wanted) {
        size_t have = source.size();
        size_t step = std::min(ReadStep, wanted - have);
        source.resize(have + step);
        stream.read(reinterpret_cast<char*>(source.data() + have), static_cast<std::streamsize>(step));
        if (stream.gcount() != static_cast<std::streamsize>(step)) {
            if (roomMaker.joinable())
                roomMaker.join();
            return refuse(__LINE__, "Compressed bytes missing");
        }
    }
    size_t length = std::max<size_t>(static_cast<size_t>(uncompressed), 1);
    if (roomMaker.joinable()) {
        const int result = InflateIntoRoomBeingMade(source, length, roomMaker, roomReady, output, length);
        if (result != Z_STREAM_END) {
            ReportZlibError(result == Z_OK ? Z_BUF_ERROR : result);
            stream.setstate(std::ios::failbit);
            return false;
        }
    } else {
        makeRoom();
        if (output == nullptr) {
            ReportZlibError(Z_MEM_ERROR);
            stream.setstate(std::ios::failbit);
            return false;
        }
        if (!InflateBuffer(source.data(), length, source.size(), output)) {
            stream.setstate(std::ios::failbit);
            return false;
        }
    }
    if (length != static_cast<size_t>(uncompressed))
        return refuse(__LINE__, "Inflated length differs");
    if (compressedLength)
        *compressedLength = compressed;
    if (uncompressedLength)
        *uncompressedLength = uncompressed;
    return true;
}

bool CompressedBuffer::Write(std::ostream& stream) const {
    if (stream.fail())
        return false;
    unsigned char fields[8];
    PutInt32(fields, compressedLength_);
    PutInt32(fields + 4, uncompressedLength_);
    stream.write(reinterpret_cast<const char*>(fields), sizeof fields);
    if (compressedLength_ > 0)
        stream.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    return stream.good();
}

bool DeflateBuffer(const unsigned char* source, size_t& length, size_t sourceSize, unsigned char* destination) {
    if (source == nullptr || destination == nullptr || length == 0 || sourceSize == 0)
        return false;
    if (!FitsZlib(length) || !FitsZlib(sourceSize)) {
        ReportZlibError(Z_BUF_ERROR);
        return false;
    }
    z_stream zip{};
    int result = deflateInit(&zip, 9);
    if (result != Z_OK) {
        ReportZlibError(result);
        return false;
    }
    zip.next_in = const_cast<Bytef*>(source);
    zip.avail_in = static_cast<uInt>(sourceSize);
    zip.next_out = destination;
    zip.avail_out = static_cast<uInt>(length);
    result = deflate(&zip, Z_FINISH);
    size_t produced = zip.total_out;
    deflateEnd(&zip);
    if (result != Z_STREAM_END) {
        ReportZlibError(result == Z_OK ? Z_BUF_ERROR : result);
        return false;
    }
    length = produced;
    return true;
}

bool InflateBuffer(const unsigned char* source, size_t& length, size_t sourceSize, unsigned char* destination) {
    if (source == nullptr || destination == nullptr || length == 0 || sourceSize == 0)
        return false;
    if (!FitsZlib(length) || !FitsZlib(sourceSize)) {
        ReportZlibError(Z_BUF_ERROR);
        return false;
    }
    z_stream zip{};
    int result = inflateInit(&zip);
    if (result != Z_OK) {
        ReportZlibError(result);
        return false;
    }
    zip.next_in = const_cast<Bytef*>(source);
    zip.avail_in = static_cast<uInt>(sourceSize);
    zip.next_out = destination;
    zip.avail_out = static_cast<uInt>(length);
    result = inflate(&zip, Z_FINISH);
    size_t produced = zip.total_out;
    inflateEnd(&zip);
    // Only a stream that ended counts: Z_OK would mean cut input or output that did not fit.
    if (result != Z_STREAM_END) {
        ReportZlibError(result == Z_OK ? Z_BUF_ERROR : result);
        return false;
    }
    length = produced;
    return true;
}

void ReportZlibError(int code) {
    switch (code) {
    case Z_VERSION_ERROR:
        Log("zlib version mismatch!\n");
        break;
    case Z_BUF_ERROR:
        Log("zlib buffer error!\n");
        break;
    case Z_MEM_ERROR:
        Log("out of memory\n");
        break;
    case Z_DATA_ERROR:
        Log("invalid or incomplete deflate data\n");
        break;
    case Z_STREAM_ERROR:
        Log("invalid compression level\n");
        break;
    case Z_ERRNO:
        Log("error reading stdin\n");
        break;
    default:
        Log("Zlib error!");
        break;
    }
}

void TrimCapacity(std::vector<unsigned char>& bytes) {
    bytes.shrink_to_fit();
}
