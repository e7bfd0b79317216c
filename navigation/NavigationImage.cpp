/*
 * Stores an image record as its meta record, the common body and one closing endianness byte, and
 * reads it back in that order.
 */
#include "navigation/NavigationImage.h"

#include "navigation/RecordStream.h"

std::string NavigationImage::GetKey() const {
    return Meta.GetKey() + "--" + DeviceType + "-" + DeviceName;
}

std::string NavigationImage::ToString(uint32_t number) const {
    return BodyText("Image", number, GetKey());
}

bool NavigationImage::Write(std::ostream& stream) const {
    if (!Meta.Write(stream) || !WriteBody(stream))
        return false;
    WriteValue(stream, static_cast<unsigned char>(Endianness ? 1 : 0));
    return static_cast<bool>(stream);
}

bool NavigationImage::ReadFrom(RecordReader& reader) {
    // Everything is read into locals and taken over only after the last read succeeds. Starting
    // from a copy of Meta keeps its RecordNumber.
    NavigationImageMeta meta(Meta);
    Body body;
    if (!meta.ReadFrom(reader) || !ReadBody(reader, body))
        return false;
    bool endianness = true;
    // The byte is optional, so whatever byte follows the voxels in the reader is taken as the
    // endianness.
    if (reader.Remaining() > 0) {
        unsigned char byte = 0;
        if (!reader.ReadValue(byte))
            return false;
        endianness = byte != 0;
    }
    Meta = std::move(meta);
    TakeBody(std::move(body));
    Endianness = endianness;
    return true;
}
