/*
 * Holds the work common to records that carry voxels: byte swapping, the binary body and the text
 * dump. WriteBody and ReadBody are mirror images and must keep the same field order and types, as
 * the stream holds no field names. Reading goes in two steps: ReadBody fills a separate Body, and
 * TakeBody moves it into the record once the caller has read everything it needs.
 */
#include "navigation/NavigationImageBase.h"

#include <algorithm>
#include <limits>

#include "foundation/StringHelpers.h"
#include "navigation/RecordStream.h"

namespace {

std::string TripleText(const std::array<float, 3>& value) {
    return FormatVector3f(value[0], value[1], value[2], "(%x, %y, %z)");
}

} // namespace

uint32_t NavigationImageBase::SwapEndianness() {
    // Guards the division below; an unset scalar size counts as no scalars.
    if (ScalarSize <= 0)
        return 0;
    const size_t size = static_cast<size_t>(ScalarSize);
    const size_t count = Voxels.size() / size;
    // With 10 bytes and a scalar size of 4, count is 2: bytes 0-3 and 4-7 are reversed, the last
    // two stay, and 2 is returned. A size of 3 with 9 bytes changes nothing but still returns 3.
    if (size == 2 || size == 4 || size == 8) {
        for (size_t i = 0; i < count; ++i)
            std::reverse(Voxels.begin() + static_cast<std::ptrdiff_t>(i * size),
                         Voxels.begin() + static_cast<std::ptrdiff_t>((i + 1) * size));
    }
    return static_cast<uint32_t>(count);
}

bool NavigationImageBase::WriteBody(std::ostream& stream) const {
    // The voxel count is stored as an int32, so a larger block is refused before any byte of the
    // body is written.
    if (Voxels.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    WriteStringToStream(DeviceName, stream);
    WriteStringToStream(DeviceType, stream);
    WriteValue(stream, ScalarType);
    WriteValue(stream, ScalarSize);
    WriteValue(stream, Components);
    WriteValue(stream, Dimensions);
    WriteValue(stream, Spacing);
    WriteValue(stream, Origin);
    WriteValue(stream, NormalI);
    WriteValue(stream, NormalJ);
    WriteValue(stream, NormalK);
    WriteValue(stream, Orientation);
    // The count must stand directly before the bytes, because ReadBlock reads the two together.
    WriteValue(stream, static_cast<int32_t>(Voxels.size()));
    WriteBytes(stream, Voxels.data(), Voxels.size());
    // A stream keeps its failed state, so this one test covers all the writes above.
    return static_cast<bool>(stream);
}

// The chain stops at the first failed read and leaves the body partly filled, which is why it must
// not be a live record's own fields.
bool NavigationImageBase::ReadBody(RecordReader& reader, Body& body) {
    return reader.ReadString(body.DeviceName) && reader.ReadString(body.DeviceType) &&
           reader.ReadValue(body.ScalarType) && reader.ReadValue(body.ScalarSize) &&
           reader.ReadValue(body.Components) && reader.ReadValue(body.Dimensions) && reader.ReadValue(body.Spacing) &&
           reader.ReadValue(body.Origin) && reader.ReadValue(body.NormalI) && reader.ReadValue(body.NormalJ) &&
           reader.ReadValue(body.NormalK) && reader.ReadValue(body.Orientation) && reader.ReadBlock(body.Voxels);
}

// Cannot report failure, so it belongs after the last read. Endianness and Coordinates are not
// part of Body and keep their values here; the caller sets Endianness itself.
void NavigationImageBase::TakeBody(Body&& body) {
    DeviceName = std::move(body.DeviceName);
    DeviceType = std::move(body.DeviceType);
    ScalarType = body.ScalarType;
    ScalarSize = body.ScalarSize;
    Components = body.Components;
    Dimensions = body.Dimensions;
    Spacing = body.Spacing;
    Origin = body.Origin;
    NormalI = body.NormalI;
    NormalJ = body.NormalJ;
    NormalK = body.NormalK;
    Orientation = body.Orientation;
    Voxels = std::move(body.Voxels);
}

// Voxels and Coordinates do not appear in the dump. The closing line of 32 equals signs has no
// line break after it.
std::string NavigationImageBase::BodyText(const std::string& kind, uint32_t number, const std::string& key) const {
    return "\r\n========== " + kind + " #" + FormatString("%u", number) + " " + key + " ==========\r\n" + "Device Name      : " + DeviceName + "\r\n" +
           "Device Type      : " + DeviceType + "\r\n" + "Scalar Type      : " + FormatString("%d", ScalarType) +
           "\r\n" + "Scalar Size      : " + FormatString("%d", ScalarSize) + "\r\n" +
           "Components       : " + FormatString("%d", Components) + "\r\n" +
           "Endianness       : " + (Endianness ? "1" : "0") + "\r\n" + "Dimensions       : (" +
           FormatVector3i(Dimensions[0], Dimensions[1], Dimensions[2], "(%x, %y, %z)") + ")\r\n" +
           "Spacing          : (" + TripleText(Spacing) + ")\r\n" + "Origin           : (" + TripleText(Origin) +
           ")\r\n" + "Normal i         : (" + TripleText(NormalI) + ")\r\n" + "Normal j         : (" +
           TripleText(NormalJ) + ")\r\n" + "Normal k         : (" + TripleText(NormalK) + ")\r\n" +
           "Orientation      :\n" + FormatMatrix4f("\t", true, Orientation) + "\r\n" + std::string(32, '=');
}
