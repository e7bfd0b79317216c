/*
 * Names, prints, writes and reads the meta data of one image. Write and ReadFrom must list the
 * fields in the same order, and a field added to them also changes MinimumRecordSize.
 */
#include "navigation/NavigationImageMeta.h"

#include "foundation/StringHelpers.h"
#include "navigation/RecordStream.h"

// Starts with RecordNumber, so records built separately from equal data get different keys, while
// copies share one. Number 7 with name A, patient B, ID C, device D and size 4 by 5 by 6 gives
// "7-A-B-C-D-(4, 5, 6)".
std::string NavigationImageMeta::GetKey() const {
    return FormatString("%u", RecordNumber) + "-" + Name + "-" + PatientName + "-" + PatientID + "-" + DeviceName +
           "-" + FormatVector3us("(%x, %y, %z)", Size[0], Size[1], Size[2]);
}

std::string NavigationImageMeta::ToString(uint32_t number) const {
    return "========== Meta #" + FormatString("%u", number) + " ==========\r\n" + " Name       : " + Name + "\r\n" +
           " DeviceName : " + DeviceName + "\r\n" + " Modality   : " + Modality + "\r\n" +
           " PatientName: " + PatientName + "\r\n" + " PatientID  : " + PatientID + "\r\n" +
           " TimeStamp  : " + FormatString("%1.5f", TimeStamp) + "\r\n" + " Size       : ( " +
           FormatVector3us("(%x, %y, %z)", Size[0], Size[1], Size[2]) + ")\r\n" +
           " ScalarType : " + FormatString("%d", ScalarType) + "\r\n";
}

bool NavigationImageMeta::Write(std::ostream& stream) const {
    WriteStringToStream(Name, stream);
    WriteStringToStream(DeviceName, stream);
    WriteStringToStream(Modality, stream);
    WriteStringToStream(PatientName, stream);
    WriteStringToStream(PatientID, stream);
    WriteValue(stream, TimeStamp);
    WriteValue(stream, Size);
    WriteValue(stream, ScalarType);
    return static_cast<bool>(stream);
}

bool NavigationImageMeta::ReadFrom(RecordReader& reader) {
    // Starting from a copy of this record carries RecordNumber, which the stream does not hold,
    // through the assignment below. After a failed read the reader has still moved on.
    NavigationImageMeta read(*this);
    if (!reader.ReadString(read.Name) || !reader.ReadString(read.DeviceName) || !reader.ReadString(read.Modality) ||
        !reader.ReadString(read.PatientName) || !reader.ReadString(read.PatientID) ||
        !reader.ReadValue(read.TimeStamp) || !reader.ReadValue(read.Size) || !reader.ReadValue(read.ScalarType))
        return false;
    *this = std::move(read);
    return true;
}
