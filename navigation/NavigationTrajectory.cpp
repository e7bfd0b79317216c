/*
 * Gives a trajectory its key, a readable dump and its binary record, and reads that record back.
 * Write and ReadFrom must take the fields in one order: image meta, name, group, type, colour, the
 * geometry twice, then owner. A change to one needs the same change in the other and in
 * MinimumRecordSize.
 */
#include "navigation/NavigationTrajectory.h"

#include "foundation/StringHelpers.h"
#include "navigation/RecordStream.h"
#include "navigation/VectorText.h"

namespace {

std::string TripleText(const std::array<float, 3>& value) {
    return FormatVector3f(value[0], value[1], value[2], "(%x, %y, %z)");
}

} // namespace

std::string NavigationTrajectory::GetKey() const {
    return Meta.GetKey() + "--" + GroupName + "-" + Name;
}

std::string NavigationTrajectory::ToString(uint32_t number) const {
    return "========== Trajectory #" + FormatString("%u", number) + " ==========\r\n" + " Name      : " + Name +
           "\r\n" + " GroupName : " + GroupName + "\r\n" + " Type      : " + FormatString("%d", Type) + "\r\n" +
           " RGBA      : ( " + FormatColorText(RGBA) + " )\r\n" + " Entry     : ( " + TripleText(Entry) + " )\r\n" +
           " Target    : ( " + TripleText(Target) + " )\r\n" +
           " Diameter  : " + FormatString("%1.5f", static_cast<double>(Diameter)) + "\r\n" + " Owner     : " + Owner +
           "\r\n";
}

bool NavigationTrajectory::Write(std::ostream& stream) const {
    if (!Meta.Write(stream))
        return false;
    WriteStringToStream(Name, stream);
    WriteStringToStream(GroupName, stream);
    WriteValue(stream, Type);
    // One block of colour, entry, target and diameter, then entry, target and diameter again.
    for (int pass = 0; pass < 2; ++pass) {
        // The two passes come to 60 bytes, 4 for the colour and 2 * (12 + 12 + 4) for the
        // geometry, which is the 60 in MinimumRecordSize.
        if (pass == 0)
            WriteValue(stream, RGBA);
        WriteValue(stream, Entry);
        WriteValue(stream, Target);
        WriteValue(stream, Diameter);
    }
    WriteStringToStream(Owner, stream);
    return static_cast<bool>(stream);
}

bool NavigationTrajectory::ReadFrom(RecordReader& reader) {
    // Reading goes into a copy, so a failure at any field leaves this object as it was; the reader
    // itself has already moved on.
    NavigationTrajectory read(*this);
    if (!read.Meta.ReadFrom(reader) || !reader.ReadString(read.Name) || !reader.ReadString(read.GroupName) ||
        !reader.ReadValue(read.Type) || !reader.ReadValue(read.RGBA))
        return false;
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass overwrites the first, so the repeated values are the ones kept; the two
        // are not compared.
        if (!reader.ReadValue(read.Entry) || !reader.ReadValue(read.Target) || !reader.ReadValue(read.Diameter))
            return false;
    }
    if (!reader.ReadString(read.Owner))
        return false;
    *this = std::move(read);
    return true;
}
