/*
 * Turns one tracked instrument into bytes, readable text and a key, and fills it from bytes or
 * from a text description. Write and ReadFrom must keep the same field order, because the reader
 * takes the values one after another. Both ways of filling collect their input in locals and
 * assign only once it is complete, so a failure leaves the record as it was.
 */
#include "navigation/NavigationTrackingData.h"

#include <vector>

#include "foundation/StringHelpers.h"
#include "navigation/RecordStream.h"

namespace {

// Every field between commas, empty ones and an empty last one included.
std::vector<std::string> SplitFields(const std::string& text) {
    // Starts with one empty field, so empty text gives one field and "1,,3," gives four: "1", "",
    // "3" and "".
    std::vector<std::string> fields(1);
    for (char character : text) {
        if (character == ',')
            fields.emplace_back();
        else
            fields.back() += character;
    }
    return fields;
}

// The first match of "<opening>([^<closing>]+)<closing>": the text after the first occurrence of
// the opening that is followed by at least one character other than the closing one and then by
// the closing one.
bool FindGroup(const std::string& text, const std::string& opening, char closing, std::string& group) {
    // In "Tip()Tip(1,2)" the first opening has nothing inside, so the search moves on and the
    // second gives "1,2".
    for (size_t start = text.find(opening); start != std::string::npos; start = text.find(opening, start + 1)) {
        const size_t first = start + opening.size();
        const size_t end = text.find(closing, first);
        // If nothing closes this opening, nothing closes a later one either.
        if (end == std::string::npos)
            return false;
        if (end > first) {
            group = text.substr(first, end - first);
            return true;
        }
    }
    return false;
}

} // namespace

// Name "Probe" with type 2 gives "Probe - 2"; records equal in both share a key.
std::string NavigationTrackingData::GetKey() const {
    return Name + " - " + FormatString("%d", Type);
}

std::string NavigationTrackingData::ToString(uint32_t number) const {
    std::string text;
    text.reserve(320 + Name.size());
    AppendText(text, number);
    return text;
}

void NavigationTrackingData::AppendText(std::string& text, uint32_t number) const {
    text += "========== Tracking Data #";
    text += std::to_string(number);
    text += " ==========\r\n Name      : ";
    text += Name;
    text += "\r\n Type      : ";
    text += std::to_string(Type);
    text += "\r\n Matrix    :\n";
    AppendMatrix4f(text, "\t", true, Matrix);
    text += "\r\n";
}

bool NavigationTrackingData::Write(std::ostream& stream) const {
    WriteStringToStream(Name, stream);
    WriteValue(stream, Type);
    WriteValue(stream, Tip);
    WriteValue(stream, Matrix);
    return static_cast<bool>(stream);
}

bool NavigationTrackingData::ReadFrom(RecordReader& reader) {
    // Starts from a copy of this record, not a default one, so the fields that are not in the
    // stream keep their values.
    NavigationTrackingData read(*this);
    if (!reader.ReadString(read.Name) || !reader.ReadValue(read.Type) || !reader.ReadValue(read.Tip) ||
        !reader.ReadValue(read.Matrix))
        return false;
    *this = std::move(read);
    return true;
}

bool NavigationTrackingData::ParseDescription(const std::string& text) {
    std::string name, type, tip, matrix;
    // Each search begins at the start of the text, so the parts may come in any order.
    if (!FindGroup(text, "Instrument Name(", ')', name) || !FindGroup(text, "Type(", ')', type) ||
        !FindGroup(text, "Tip(", ')', tip) || !FindGroup(text, "Transformation[", ']', matrix))
        return false;
    const std::vector<std::string> tipFields = SplitFields(tip);
    const std::vector<std::string> matrixFields = SplitFields(matrix);
    // Too few values would place the instrument at a made-up position.
    if (tipFields.size() < 4 || matrixFields.size() < 16)
        return false;
    Name = name;
    Type = ToInt(type);
    // Values beyond the fourth here, and beyond the sixteenth below, are ignored.
    for (size_t i = 0; i < 4; ++i)
        Tip[i] = static_cast<float>(ToDouble(tipFields[i]));
    for (size_t k = 0; k < 16; ++k)
        Matrix[k] = static_cast<float>(ToDouble(matrixFields[k]));
    return true;
}
