/*
 * Turns object meta data into a key, a readable text block and a binary record, and reads the
 * record back. Write and ReadFrom must keep the same field order, since the fields carry no names.
 */
#include "navigation/NavigationObjectMeta.h"

#include "foundation/StringHelpers.h"
#include "navigation/RecordStream.h"

std::string FormatColorText(const RGBAColor& color) {
    return FormatColorHex(color[0], color[1], color[2], color[3]);
}

// Number 3, name A, label 5 and device D give a key starting with "3-A-5-D-", followed by the
// size. Changing any of these fields changes the key.
std::string NavigationObjectMeta::GetKey() const {
    return FormatString("%u", RecordNumber) + "-" + Name + "-" + Label + "-" + DeviceName + "-" +
           FormatVector3us("(%x, %y, %z)", Size[0], Size[1], Size[2]);
}

std::string NavigationObjectMeta::ToString(uint32_t number) const {
    return "========== Meta #" + FormatString("%u", number) + " ==========\r\n" + " Name       : " + Name + "\r\n" +
           " DeviceName : " + DeviceName + "\r\n" + " Label      : " + Label + "\r\n" + " RGBA       : ( " +
           FormatColorText(RGBA) + " )\r\n" + " Size       : ( " +
           FormatVector3us("(%x, %y, %z)", Size[0], Size[1], Size[2]) + ")\r\n" + " Owner      : " + Owner + "\r\n";
}

bool NavigationObjectMeta::Write(std::ostream& stream) const {
    WriteStringToStream(Name, stream);
    WriteStringToStream(DeviceName, stream);
    WriteStringToStream(Label, stream);
    WriteValue(stream, RGBA);
    WriteValue(stream, Size);
    WriteStringToStream(Owner, stream);
    return static_cast<bool>(stream);
}

bool NavigationObjectMeta::ReadFrom(RecordReader& reader) {
    // Starting from a copy keeps RecordNumber, which the record does not contain. A failed read
    // leaves this object as it was.
    NavigationObjectMeta read(*this);
    if (!reader.ReadString(read.Name) || !reader.ReadString(read.DeviceName) || !reader.ReadString(read.Label) ||
        !reader.ReadValue(read.RGBA) || !reader.ReadValue(read.Size) || !reader.ReadString(read.Owner))
        return false;
    *this = std::move(read);
    return true;
}
