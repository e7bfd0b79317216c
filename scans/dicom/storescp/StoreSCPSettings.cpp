/*
 * Reads the storage service's settings from an XML file into a structure that starts out with the
 * defaults. A shared lambda looks up an element, passes its text to a checking reader and logs a
 * refusal. The readers write their target after the last check has passed, which is what keeps the
 * default when a value is bad.
 */
#include "scans/dicom/storescp/StoreSCPSettings.h"

#include <filesystem>
#include <functional>
#include <tinyxml.h>

#include "foundation/Log.h"

namespace {

bool ReadInteger(const std::string& text, int32_t minimum, int32_t maximum, int32_t& value) {
    // Ten digits at most keep the sum far inside int64_t: 9999999999 reaches the range test
    // instead of overflowing. A sign or blank fails the digit test, while leading zeros pass, so
    // "0104" gives 104.
    if (text.empty() || text.size() > 10)
        return false;
    int64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    if (number < minimum || number > maximum)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

bool ReadAETitle(const std::string& text, std::string& value) {
    if (text.empty() || text.size() > 16 || text.find_first_not_of(' ') == std::string::npos)
        return false;
    for (char c : text) {
        // Bytes above 0x7E are refused whether char is signed (they are negative, below 0x20) or
        // unsigned.
        if (c < 0x20 || c > 0x7E || c == '\\')
            return false;
    }
    value = text;
    return true;
}

} // namespace

StoreSCPSettings ReadStoreSCPSettings(const std::string& programFolder) {
    StoreSCPSettings settings;
    const std::string path = programFolder.empty() ? std::string("StoreSCP.cfg") : programFolder + "/StoreSCP.cfg";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return settings;
    TiXmlDocument document;
    if (!document.LoadFile(path.c_str())) {
        Log("StoreSCP.cfg: cannot read '" + path + "'");
        return settings;
    }
    auto read = [&](const char* name, const std::function<bool(const std::string&)>& take) {
        // Looks at the document's top level and takes the first element of that name; later
        // duplicates are ignored.
        const TiXmlElement* element = document.FirstChildElement(name);
        if (!element)
            return;
        const char* value = element->Attribute("Value");
        // A missing attribute becomes empty text, which both readers refuse, so it is logged as a
        // bad value.
        const std::string text = value ? value : "";
        if (!take(text))
            Log(std::string("StoreSCP.cfg: bad ") + name + " '" + text + "'");
    };
    read("Port", [&](const std::string& t) { return ReadInteger(t, 1, 65535, settings.port); });
    read("AETitle", [&](const std::string& t) { return ReadAETitle(t, settings.aeTitle); });
    read("RequireCalledAETitle", [&](const std::string& t) {
        int32_t flag = 0;
        if (!ReadInteger(t, 0, 1, flag))
            return false;
        settings.requireCalledAETitle = flag == 1;
        return true;
    });
    read("MaxAssociations", [&](const std::string& t) { return ReadInteger(t, 1, 256, settings.maxAssociations); });
    read("AssociationTimeout",
         [&](const std::string& t) { return ReadInteger(t, 1, 3600, settings.associationTimeout); });
    read("DimseTimeout", [&](const std::string& t) { return ReadInteger(t, 1, 3600, settings.dimseTimeout); });
    return settings;
}
