// Internal to the client's sources (and its tests): the socket that can be shut down from another
// thread and the receive thread's read-ahead reader of it, the received header with its full
// 64-bit body size, and the body reading shared by the parsers. It brings in the OpenIGTLink
// headers, so only the client's own sources include it.
#pragma once

#include <igtlClientSocket.h>
#include <igtlImageMessage.h>
#include <igtlMessageBase.h>
#include <igtlMessageHeader.h>
#include <igtlTrackingDataMessage.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "navigation/IGTLInterface.h"

// The library's client socket with a shutdown that wakes a receive blocked in another thread
// (closing the descriptor would not, and would free its number for reuse while still in use).
class ShutdownableClientSocket : public igtl::ClientSocket {
  public:
    typedef ShutdownableClientSocket Self;
    typedef igtl::ClientSocket Superclass;
    typedef igtl::SmartPointer<Self> Pointer;
    typedef igtl::SmartPointer<const Self> ConstPointer;
    igtlTypeMacro(ShutdownableClientSocket, igtl::ClientSocket);
    igtlNewMacro(ShutdownableClientSocket);

    bool Shutdown();
    // What has arrived, without waiting, as ReceiveArrived answers.
    int ReceiveArrived(void* data, int length);

  protected:
    ShutdownableClientSocket() = default;
    ~ShutdownableClientSocket() override = default;
};

namespace igtl_receiving {

// The receive thread's reading of the connection, through a buffer of its own: a flood of small
// messages costs one system call per buffer instead of two per message. Bytes it has read ahead
// are the next ones any Receive or Skip returns, so the stream stays in step.
class SocketReader {
  public:
    explicit SocketReader(const ShutdownableClientSocket::Pointer& socket) : socket_(socket) {}

    // As the library's Receive and Skip of whole lengths: the length, or 0 or less when the
    // connection ended (or failed) first.
    int Receive(void* data, int length);
    int Skip(int length);

  private:
    // Moves up to length buffered bytes to data (or drops them when data is null).
    int Take(unsigned char* data, int length);
    // Fills the buffer while a stream lasts: the count, 0 when the connection ended, -1 when the
    // stream paused (the caller then waits in the receive).
    int ReceiveInStream();

    const ShutdownableClientSocket::Pointer& socket_;
    std::vector<unsigned char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    std::chrono::steady_clock::time_point lastFill_;
};

} // namespace igtl_receiving

struct IGTLInterface::Connection {
    ShutdownableClientSocket::Pointer socket;
    igtl_receiving::SocketReader reader{socket}; // the receive thread's only way of reading
};

struct IGTLInterface::ReceivedHeader {
    igtl::MessageHeader::Pointer message;
    uint64_t bodySize = 0; // from the raw header, before the library narrows it to int
    uint64_t crc = 0;      // the body's checksum as the header states it
    std::string type;
    std::string name;
};

namespace igtl_receiving {

inline constexpr uint64_t SkipStep = 1024 * 1024;
// The fixed part of an IMAGE body, before the voxels.
inline constexpr uint64_t ImageHeaderSize = 72;

// Reads and drops size bytes in steps of at most SkipStep; false when the connection ended.
bool SkipBytes(SocketReader& socket, uint64_t size);

// Checks the raw body before the library unpacks it; false drops the message.
using BodyCheck = std::function<bool(const unsigned char* body, uint64_t size)>;

// "<body size>): '<type>' - (<name>)", as the receive loop's lines about a header end.
std::string DescribeHeader(const IGTLInterface::ReceivedHeader& header);

// Receives size bytes in steps, each added to the checksum crc while it is still in the cache
// (for a large body on a helper thread, while the next step is received); false when the
// connection ended first.
bool ReceiveChecked(SocketReader& socket, unsigned char* data, uint64_t size, uint64_t& crc);

// Sizes the typed message's body buffer for the header. False, with the body skipped, when the
// message refuses the header or sizes its body otherwise.
bool PrepareBody(SocketReader& socket, const IGTLInterface::ReceivedHeader& header, igtl::MessageBase* message);

// Receives the header's body into the typed message's own buffer, compares its checksum with the
// header's and unpacks it. False ("did not unpack") when the message refuses the header (the body is then
// skipped here), the body is short, the check fails or the checksum does not match.
bool ReceiveBody(SocketReader& socket, const IGTLInterface::ReceivedHeader& header, igtl::MessageBase* message,
                 const BodyCheck& check = nullptr);

// An IMAGE as received: the library's message holds the body up to the voxels, which are
// received straight into a buffer of their own, so that a record takes them without a copy.
struct ReceivedImage {
    igtl::ImageMessage::Pointer message = igtl::ImageMessage::New();
    std::vector<unsigned char> voxels; // the body after the image header
};

// ReceiveBody for an IMAGE, the body split as above (the check sees the image header's bytes
// only). The library leaves the voxels as they came and reads none of them.
bool ReceiveImage(SocketReader& socket, const IGTLInterface::ReceivedHeader& header, ReceivedImage& image,
                  const BodyCheck& check);

// The elements of an unpacked TDATA as records, appended to frame.
void AppendTrackingElements(igtl::TrackingDataMessage& message, TrackingFrame& frame);

// The records of a TDATA body of whole 70-byte elements, read as the library unpacks them (a name
// ends at its first NUL; a type other than 1 to 4 reads 1; row 4 of the matrix is 0 0 0 1).
// False, and frame untouched, when a name fills its 20 bytes: the library's unpacking decides those.
bool ReadTrackingElements(const unsigned char* body, uint64_t size, TrackingFrame& frame);

// A TDATA body of one or more whole 70-byte elements.
bool IsWholeTrackingBody(const IGTLInterface::ReceivedHeader& header);

// Receives such a body into frame, read straight from the received bytes (through the library's
// message only when a name fills its 20 bytes); false ("did not unpack") when the connection
// ended first or the checksum does not match.
bool ReceiveTracking(SocketReader& socket, const IGTLInterface::ReceivedHeader& header, TrackingFrame& frame);

} // namespace igtl_receiving
