// The parsers of the receive loop: each reads one message body, turns its elements into
// navigation records, stores them and fires the session's callbacks.
#include <igtlImageMessage.h>
#include <igtlImageMetaMessage.h>
#include <igtlLabelMetaMessage.h>
#include <igtlPointMessage.h>
#include <igtlStatusMessage.h>
#include <igtlStringMessage.h>
#include <igtlTrackingDataMessage.h>
#include <igtlTrajectoryMessage.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/StringHelpers.h"
#include "navigation/IGTLReceiving.h"

namespace igtl_receiving {

bool SkipBytes(SocketReader& socket, uint64_t size) {
    while (size > 0) {
        const int step = static_cast<int>(std::min(size, SkipStep));
        if (socket.Skip(step) <= 0)
            return false;
        size -= static_cast<uint64_t>(step);
    }
    return true;
}

bool ReceiveBody(SocketReader& socket, const IGTLInterface::ReceivedHeader& header, igtl::MessageBase* message,
                 const BodyCheck& check) {
    if (!PrepareBody(socket, header, message))
        return false;
    // An empty body (a list without elements) is whole as it stands; the library never
    // reports it as unpacked.
    if (header.bodySize == 0)
        return !check || check(nullptr, 0);
    auto* body = static_cast<unsigned char*>(message->GetPackBodyPointer());
    uint64_t crc = 0; // taken while receiving: the library's check would read the body once more
    const bool whole = ReceiveChecked(socket, body, header.bodySize, crc);
    if (!whole || (check && !check(body, header.bodySize)))
        return false;
    return crc == header.crc && (message->Unpack(0) & igtl::MessageBase::UNPACK_BODY) != 0;
}

} // namespace igtl_receiving

namespace {

using igtl_receiving::ReceiveBody;

const std::string NotLogged = "(not logged)";

// The dump of a meta record for the log: patient data stays out of the log file, which is
// uploaded with the logs folder.
std::string LoggedText(NavigationImageMeta meta, uint32_t index) {
    meta.PatientName = NotLogged;
    meta.PatientID = NotLogged;
    return meta.ToString(index);
}

Matrix4f MatrixOf(const igtl::Matrix4x4& matrix) {
    Matrix4f values{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            values[row * 4 + column] = matrix[row][column];
    return values;
}

template <typename Color> RGBAColor ColorOf(Color& element) {
    igtlUint8 rgba[4] = {0, 0, 0, 0};
    element->GetRGBA(rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

uint16_t BigEndian16(const unsigned char* bytes) {
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// Records kept for the next TDATA; a larger frame gives its storage back.
constexpr size_t ReusedFrameCapacity = 64;

// Fixed parts of the bodies the library reads without checking their size.
constexpr uint64_t StatusFixedSize = 30;
constexpr uint64_t StringFixedSize = 4;
using igtl_receiving::ImageHeaderSize;

bool AcceptedScalarType(int type) {
    return (type >= 2 && type <= 7) || type == 10 || type == 11;
}

// Why an unpacked IMAGE cannot be stored, or empty. imageBytes is set when the layout is sound.
std::string ImageFault(igtl::ImageMessage& message, uint64_t bodySize, uint64_t& imageBytes) {
    imageBytes = 0;
    if (!AcceptedScalarType(message.GetScalarType()))
        return FormatString("scalar type %d", message.GetScalarType());
    if (message.GetNumComponents() < 1)
        return FormatString("%d components", message.GetNumComponents());
    int dimensions[3] = {0, 0, 0};
    message.GetDimensions(dimensions);
    for (int d : dimensions)
        if (d < 0)
            return "negative dimension";
    imageBytes = static_cast<uint64_t>(dimensions[0]) * static_cast<uint64_t>(dimensions[1]) *
                 static_cast<uint64_t>(dimensions[2]) * static_cast<uint64_t>(message.GetNumComponents()) *
                 static_cast<uint64_t>(message.GetScalarSize());
    if (imageBytes == 0)
        return {};
    int subSize[3] = {0, 0, 0};
    int subOffset[3] = {0, 0, 0};
    message.GetSubVolume(subSize, subOffset);
    for (int axis = 0; axis < 3; ++axis)
        if (subSize[axis] != dimensions[axis] || subOffset[axis] != 0)
            return "partial image";
    if (imageBytes > bodySize - ImageHeaderSize)
        return "image larger than its body";
    return {};
}

void FillImage(NavigationImageBase& record, igtl::ImageMessage& message, std::vector<unsigned char> voxels) {
    record.DeviceName = message.GetDeviceName();
    record.DeviceType = message.GetDeviceType();
    record.ScalarType = message.GetScalarType();
    record.ScalarSize = message.GetScalarSize();
    record.Components = message.GetNumComponents();
    record.Endianness = message.GetEndian() == igtl::ImageMessage::ENDIAN_BIG;
    message.GetDimensions(record.Dimensions.data());
    message.GetSpacing(record.Spacing.data());
    message.GetOrigin(record.Origin.data());
    message.GetNormals(record.NormalI.data(), record.NormalJ.data(), record.NormalK.data());
    igtl::Matrix4x4 matrix;
    message.GetMatrix(matrix);
    record.Orientation = MatrixOf(matrix);
    // Any value but LPS is the protocol's default, RAS.
    record.Coordinates = message.GetCoordinateSystem() == igtl::ImageMessage::COORDINATE_LPS ? PatientConvention::LPS
                                                                                             : PatientConvention::RAS;
    // Received into a buffer of their own (trimmed to the image): taken without a copy.
    record.Voxels = std::move(voxels);
}

// The first meta, in list order, whose DeviceName or Name is the device name.
template <typename Meta>
const Meta* FindMeta(const std::vector<Meta>& metas, const std::string& deviceName, uint32_t& index) {
    for (uint32_t i = 0; i < metas.size(); ++i) {
        if (metas[i].DeviceName == deviceName || metas[i].Name == deviceName) {
            index = i;
            return &metas[i];
        }
    }
    return nullptr;
}

} // namespace

int32_t IGTLInterface::ParseImageMeta(ReceivedHeader& header) {
    ScopedLock lock(socketLock_);
    if (!connection_)
        return 1;
    LogLine("IGTLInterface::ParseImageMeta", __LINE__, "Receiving IMGMETA data type.");
    auto message = igtl::ImageMetaMessage::New();
    if (ReceiveBody(connection_->reader, header, message)) {
        ScopedLock metas(imageMetaLock_);
        imageMetas_.clear();
        std::string text = "\r\n";
        for (int i = 0; i < message->GetNumberOfImageMetaElement(); ++i) {
            igtl::ImageMetaElement::Pointer element;
            message->GetImageMetaElement(i, element);
            NavigationImageMeta meta;
            meta.Name = element->GetName();
            meta.DeviceName = element->GetDeviceName();
            meta.Modality = element->GetModality();
            meta.PatientName = element->GetPatientName();
            meta.PatientID = element->GetPatientID();
            igtl::TimeStamp::Pointer time = igtl::TimeStamp::New();
            element->GetTimeStamp(time);
            meta.TimeStamp = time->GetTimeStamp();
            element->GetSize(meta.Size.data());
            meta.ScalarType = element->GetScalarType();
            text += LoggedText(meta, static_cast<uint32_t>(i));
            imageMetas_.push_back(meta);
            RequestImage(meta.DeviceName);
        }
        LogLine("IGTLInterface::ParseImageMeta", __LINE__, text + std::string(32, '='));
    }
    std::vector<NavigationImageMeta> copy = GetImageMetas();
    if (!copy.empty())
        FireImageMetas(std::move(copy));
    return 0;
}

int32_t IGTLInterface::ParseObjectMeta(ReceivedHeader& header) {
    ScopedLock lock(socketLock_);
    if (!connection_)
        return 1;
    LogLine("IGTLInterface::ParseObjectMeta", __LINE__, "Receiving LBMETA data type.");
    auto message = igtl::LabelMetaMessage::New();
    if (ReceiveBody(connection_->reader, header, message)) {
        ScopedLock metas(objectMetaLock_);
        objectMetas_.clear();
        std::string text = "\r\n";
        for (int i = 0; i < message->GetNumberOfLabelMetaElement(); ++i) {
            igtl::LabelMetaElement::Pointer element;
            message->GetLabelMetaElement(i, element);
            NavigationObjectMeta meta;
            meta.Name = element->GetName();
            meta.DeviceName = element->GetDeviceName();
            meta.Label = FormatString("%u", static_cast<unsigned>(element->GetLabel()));
            meta.RGBA = ColorOf(element);
            element->GetSize(meta.Size.data());
            meta.Owner = element->GetOwner();
            text += meta.ToString(static_cast<uint32_t>(i));
            objectMetas_.push_back(meta);
            RequestImage(meta.DeviceName);
        }
        LogLine("IGTLInterface::ParseObjectMeta", __LINE__, text + std::string(32, '='));
    }
    std::vector<NavigationObjectMeta> copy = GetObjectMetas();
    if (!copy.empty())
        FireObjectMetas(std::move(copy));
    return 0;
}

int32_t IGTLInterface::ParsePoint(ReceivedHeader& header) {
    ScopedLock lock(socketLock_);
    if (!connection_)
        return 1;
    LogLine("IGTLInterface::ParsePoint", __LINE__, "Receiving POINT data type.");
    auto message = igtl::PointMessage::New();
    if (ReceiveBody(connection_->reader, header, message)) {
        ScopedLock points(pointLock_);
        points_.clear();
        std::string text = "\r\n";
        for (int i = 0; i < message->GetNumberOfPointElement(); ++i) {
            igtl::PointElement::Pointer element;
            message->GetPointElement(i, element);
            NavigationPoint point;
            point.Name = element->GetName();
            point.GroupName = element->GetGroupName();
            point.RGBA = ColorOf(element);
            element->GetPosition(point.Position.data());
            point.Diameter = element->GetRadius();
            point.Owner = element->GetOwner();
            text += point.ToString(static_cast<uint32_t>(i));
            points_.push_back(point);
        }
        LogLine("IGTLInterface::ParsePoint", __LINE__, text + std::string(32, '='));
    }
    std::vector<NavigationPoint> copy = GetPoints();
    if (!copy.empty())
        FirePoints(std::move(copy));
    return 0;
}

int32_t IGTLInterface::ParseTraj(ReceivedHeader& header) {
    ScopedLock lock(socketLock_);
    if (!connection_)
        return 1;
    LogLine("IGTLInterface::ParseTraj", __LINE__, "Receiving TRAJ data type.");
    auto message = igtl::TrajectoryMessage::New();
    if (ReceiveBody(connection_->reader, header, message)) {
        ScopedLock trajectories(trajectoryLock_);
        trajectories_.clear();
        std::string text = "\r\n";
        for (int i = 0; i < message->GetNumberOfTrajectoryElement(); ++i) {
            igtl::TrajectoryElement::Pointer element;
            message->GetTrajectoryElement(i, element);
            NavigationTrajectory trajectory;
            trajectory.Name = element->GetName();
            trajectory.GroupName = element->GetGroupName();
            trajectory.Type = element->GetType();
            trajectory.RGBA = ColorOf(element);
            element->GetEntryPosition(trajectory.Entry.data());
            element->GetTargetPosition(trajectory.Target.data());
            trajectory.Diameter = element->GetRadius();
            trajectory.Owner = element->GetOwner();
            text += trajectory.ToString(static_cast<uint32_t>(i));
            trajectories_.push_back(trajectory);
        }
        LogLine("IGTLInterface::ParseTraj", __LINE__, text + std::string(32, '='));
    }
    std::vector<NavigationTrajectory> copy = GetTrajectories();
    if (!copy.empty())
        FireTrajectories(std::move(copy));
    return 0;
}

int32_t IGTLInterface::ParseTrackingData(ReceivedHeader& header) {
    ScopedLock lock(socketLock_);
    if (!connection_)
        return 1;
    // The receive thread's own frame, reused: its storage is warm when the next message comes.
    TrackingFrame& frame = receiveFrame_;
    frame.clear();
    bool unpacked = false;
    if (igtl_receiving::IsWholeTrackingBody(header)) {
        // Read straight from the received bytes, without the library's per-element objects.
        unpacked = igtl_receiving::ReceiveTracking(connection_->reader, header, frame);
    } else {
        auto message = igtl::TrackingDataMessage::New();
        unpacked = ReceiveBody(connection_->reader, header, message);
        if (unpacked)
            igtl_receiving::AppendTrackingElements(*message, frame);
    }
    // The tools reach the callback first and the log after: formatting and queuing the lines
    // first made the slowest callbacks up to twice as late. Reading the body logs nothing, so the
    // lines keep their order.
    if (!frame.empty())
        FireTrackingData(frame);
    Log(StartReceiveLine("IGTLInterface::ParseTrackingData", __LINE__) += "Receiving TDATA data type.");
    if (unpacked) {
        // The dump is appended to the line in place: strings of its own per tool and per line
        // were too large for the allocator's per-thread cache, and freeing them cost more than
        // their formatting.
        std::string& text = StartReceiveLine("IGTLInterface::ParseTrackingData", __LINE__);
        text += "\r\n";
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i].AppendText(text, static_cast<uint32_t>(i));
        Log(text.append(28, '='));
    }
    AppendTrackingFrame(frame);
    // The history keeps every frame, so each message takes memory never used before, whose first
    // touch (a page fault every few messages) delayed the callback whenever its copy met it. The
    // allocator hands out the storage freed last first: the history's copy has just taken what the
    // callback's copy freed, and this copy (a member, so the compiler keeps it) meets the fresh
    // memory here, after the callback, and leaves it warm for the next callback's copy.
    warmFrame_ = frame;
    TrackingFrame().swap(warmFrame_);
    if (frame.capacity() > ReusedFrameCapacity)
        TrackingFrame().swap(frame);
    return 0;
}

int32_t IGTLInterface::ParseStatus(ReceivedHeader& header) {
    ScopedLock lock(socketLock_);
    if (!connection_)
        return 1;
    LogLine("IGTLInterface::ParseStatus", __LINE__, "Receiving STATUS data type.");
    auto message = igtl::StatusMessage::New();
    // The library reads the status text up to its NUL, wherever that is.
    const auto fixedPart = [](const unsigned char* body, uint64_t size) {
        return size > StatusFixedSize && std::memchr(body + StatusFixedSize, 0, size - StatusFixedSize) != nullptr;
    };
    if (ReceiveBody(connection_->reader, header, message, fixedPart)) {
        LogLine("IGTLInterface::ParseStatus", __LINE__,
                std::string("\r\n========== STATUS ==========\r\n") +
                    " Code        : " + FormatString("%d", message->GetCode()) + "\r\n" +
                    " SubCode     : " + FormatString("%lld", static_cast<long long>(message->GetSubCode())) + "\r\n" +
                    " Error Name  : " + message->GetErrorName() + "\r\n" +
                    " Status      : " + message->GetStatusString() + "\r\n" + std::string(28, '=') + "\n");
    }
    return 0;
}

int32_t IGTLInterface::ParseString(ReceivedHeader& header) {
    ScopedLock lock(socketLock_);
    if (!connection_)
        return 1;
    LogLine("IGTLInterface::ParseString", __LINE__, "Receiving STRING data type.");
    auto message = igtl::StringMessage::New();
    // The library copies as many bytes as the length field says.
    const auto lengthFits = [](const unsigned char* body, uint64_t size) {
        return size >= StringFixedSize && BigEndian16(body + 2) <= size - StringFixedSize;
    };
    if (ReceiveBody(connection_->reader, header, message, lengthFits)) {
        LogLine("IGTLInterface::ParseString", __LINE__,
                "Encoding: " + FormatString("%u", static_cast<unsigned>(message->GetEncoding())) + "; " +
                    "String: " + message->GetString());
    }
    return 0;
}

int32_t IGTLInterface::ParseTrackingDataRTS(ReceivedHeader& header) {
    ScopedLock lock(socketLock_);
    if (!connection_)
        return 1;
    LogLine("IGTLInterface::ParseTrackingDataRTS", __LINE__, "Receiving RTS_TDATA data type.");
    auto message = igtl::RTSTrackingDataMessage::New();
    const auto statusByte = [](const unsigned char*, uint64_t size) { return size >= 1; };
    if (ReceiveBody(connection_->reader, header, message, statusByte)) {
        LogLine("IGTLInterface::ParseTrackingDataRTS", __LINE__,
                "\r\n========== RTS_TDATA ==========\r\n Status        : " +
                    FormatString("%u", static_cast<unsigned>(message->GetStatus())) + "\r\n" + std::string(28, '=') +
                    "\n");
    }
    return 0;
}

int32_t IGTLInterface::ParseImage(ReceivedHeader& header) {
    ScopedLock lock(socketLock_);
    if (!connection_)
        return 1;
    LogLine("IGTLInterface::ParseImage", __LINE__, "Receiving IMAGE data type.");
    igtl_receiving::ReceivedImage received; // the image header in the library's message, the voxels apart
    bool shortBody = false;
    const auto imageHeader = [&shortBody](const unsigned char*, uint64_t size) {
        shortBody = size < ImageHeaderSize;
        return !shortBody;
    };
    if (!igtl_receiving::ReceiveImage(connection_->reader, header, received, imageHeader)) {
        if (shortBody)
            LogLine("IGTLInterface::ParseImage", __LINE__,
                    "Image dropped (body shorter than the image header): " + header.name);
        return 0;
    }
    uint64_t imageBytes = 0;
    const std::string fault = ImageFault(*received.message, header.bodySize, imageBytes);
    if (!fault.empty()) {
        LogLine("IGTLInterface::ParseImage", __LINE__, "Image dropped (" + fault + "): " + header.name);
        return 0;
    }
    if (imageBytes == 0 || received.message->GetScalarPointer() == nullptr) {
        LogLine("IGTLInterface::ParseImage", __LINE__,
                "No Data for this Image: " + header.name + " - " + received.message->GetDeviceType());
        return 1;
    }
    received.voxels.resize(imageBytes); // the body may go on after the image
    std::shared_ptr<NavigationImage> image;
    {
        ScopedLock metas(imageMetaLock_);
        ScopedLock images(imageLock_);
        uint32_t index = 0;
        if (const NavigationImageMeta* meta = FindMeta(imageMetas_, header.name, index)) {
            image = std::make_shared<NavigationImage>();
            FillImage(*image, *received.message, std::move(received.voxels));
            image->Meta = *meta;
            // The dump shows the patient fields masked; the record keeps them.
            image->Meta.PatientName = NotLogged;
            image->Meta.PatientID = NotLogged;
            LogLine("IGTLInterface::ParseImage", __LINE__, image->ToString(index));
            image->Meta = *meta;
            images_[image->DeviceName] = image;
        }
    }
    if (image)
        FireImage(image);

    std::shared_ptr<NavigationObject> object;
    {
        ScopedLock metas(objectMetaLock_);
        ScopedLock objects(objectLock_);
        uint32_t index = 0;
        if (const NavigationObjectMeta* meta = FindMeta(objectMetas_, header.name, index)) {
            object = std::make_shared<NavigationObject>();
            FillImage(*object, *received.message, image ? image->Voxels : std::move(received.voxels));
            object->Meta = *meta;
            LogLine("IGTLInterface::ParseImage", __LINE__, object->ToString(index));
            objects_[object->DeviceName] = object;
        }
    }
    if (object)
        FireObject(object);
    return 0;
}

// Kept last: the parsers log their own source line numbers.
std::string igtl_receiving::DescribeHeader(const IGTLInterface::ReceivedHeader& header) {
    return FormatString("%llu", static_cast<unsigned long long>(header.bodySize)) + "): '" + header.type + "' - (" +
           header.name + ")";
}
