/*
 * Gives a point its key, its text block and its binary form: the image meta data first, then the
 * point's own fields. Write and ReadFrom must list the fields in the same order.
 */
#include "navigation/NavigationPoint.h"

#include "foundation/StringHelpers.h"
#include "navigation/RecordStream.h"
#include "navigation/VectorText.h"

// Position, colour and diameter are not part of the key, so two points with equal meta data, group
// and name share one.
std::string NavigationPoint::GetKey() const {
    return Meta.GetKey() + "--" + GroupName + "-" + Name;
}

std::string NavigationPoint::ToString(uint32_t number) const {
    return "========== Element #" + FormatString("%u", number) + " ==========\r\n" + " Name      : " + Name + "\r\n" +
           " GroupName : " + GroupName + "\r\n" + " RGBA      : ( " + FormatColorText(RGBA) + " )\r\n" +
           " Position  : ( " + FormatVector3f(Position[0], Position[1], Position[2], "(%x, %y, %z)") + " )\r\n" +
           " Diameter  : " + FormatString("%1.5f", static_cast<double>(Diameter)) + "\r\n" + " Owner     : " + Owner +
           "\r\n";
}

bool NavigationPoint::Write(std::ostream& stream) const {
    if (!Meta.Write(stream))
        return false;
    WriteStringToStream(Name, stream);
    WriteStringToStream(GroupName, stream);
    WriteValue(stream, RGBA);
    WriteValue(stream, Position);
    WriteValue(stream, Diameter);
    WriteStringToStream(Owner, stream);
    return static_cast<bool>(stream);
}

bool NavigationPoint::ReadFrom(RecordReader& reader) {
    // Read into a copy and assigned at the end, so a record that breaks off halfway does not leave
    // a mixture of old and new fields.
    NavigationPoint read(*this);
    if (!read.Meta.ReadFrom(reader) || !reader.ReadString(read.Name) || !reader.ReadString(read.GroupName) ||
        !reader.ReadValue(read.RGBA) || !reader.ReadValue(read.Position) || !reader.ReadValue(read.Diameter) ||
        !reader.ReadString(read.Owner))
        return false;
    *this = std::move(read);
    return true;
}
