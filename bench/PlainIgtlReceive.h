// The OpenIGTLink library's own receive loop, the yardstick the client's intake is measured
// against: header, then body, then the typed unpack, stamping each tracking frame on arrival.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <igtlClientSocket.h>
#include <igtlMessageHeader.h>
#include <igtlTrackingDataMessage.h>

namespace bench {

// Reads until arrivals holds count TDATA frames or the socket ends; other messages are skipped.
inline void ReadTrackingArrivals(igtl::ClientSocket* socket, size_t count,
                                 std::vector<std::chrono::steady_clock::time_point>& arrivals) {
    auto header = igtl::MessageHeader::New();
    while (arrivals.size() < count) {
        header->InitPack();
        if (socket->Receive(header->GetPackPointer(), header->GetPackSize()) != header->GetPackSize())
            return;
        header->Unpack();
        if (std::string(header->GetDeviceType()) != "TDATA") {
            socket->Skip(header->GetBodySizeToRead());
            continue;
        }
        auto message = igtl::TrackingDataMessage::New();
        message->SetMessageHeader(header);
        message->AllocatePack();
        socket->Receive(message->GetPackBodyPointer(), message->GetPackBodySize());
        if (message->Unpack(1) & igtl::MessageHeader::UNPACK_BODY)
            arrivals.push_back(std::chrono::steady_clock::now());
    }
}

} // namespace bench
