/*
 * Stores an object as its meta data followed by the body, in that order for writing and reading.
 */
#include "navigation/NavigationObject.h"

#include "navigation/RecordStream.h"

std::string NavigationObject::GetKey() const {
    return Meta.GetKey() + "--" + DeviceType + "-" + DeviceName;
}

std::string NavigationObject::ToString(uint32_t number) const {
    return BodyText("Object", number, GetKey());
}

bool NavigationObject::Write(std::ostream& stream) const {
    return Meta.Write(stream) && WriteBody(stream);
}

bool NavigationObject::ReadFrom(RecordReader& reader) {
    // Both parts go into locals, and the members are replaced only after both have been read.
    NavigationObjectMeta meta(Meta);
    Body body;
    if (!meta.ReadFrom(reader) || !ReadBody(reader, body))
        return false;
    Meta = std::move(meta);
    TakeBody(std::move(body));
    return true;
}
