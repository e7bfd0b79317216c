#include <tinyxml.h>

#include <cmath>
#include <optional>

#include "foundation/Paths.h"
#include "foundation/SaveFileIfChanged.h"
#include "foundation/Sha.h"
#include "foundation/StringHelpers.h"
#include "render/BasicVolumeTexture.h"
#include "render/SaveDirectory.h"
#include "render/VolumeFile.h"

namespace {

using Reading = XmlValueReading;

// A number (which becomes the last window value), the last window value for text that is no
// number, nothing for a missing value.
std::optional<float> WindowValue(const TiXmlElement* root, const char* name, float& lastWindowValue) {
    double value = 0.0;
    switch (ReadXmlValue(root, name, value)) {
    case Reading::Number:
        lastWindowValue = static_cast<float>(value);
        return lastWindowValue;
    case Reading::NotANumber:
        return lastWindowValue;
    case Reading::Missing:
        break;
    }
    return std::nullopt;
}

void ReadVector(const TiXmlElement* root, const char* const names[3], glm::dvec3& vector) {
    for (int i = 0; i < 3; ++i) {
        double value = 0.0;
        if (ReadXmlValue(root, names[i], value) == Reading::Number)
            vector[i] = value;
    }
}

void AddValue(TiXmlElement& root, const char* name, double value) {
    TiXmlElement child(name);
    child.SetAttribute("Value", FormatString("%1.5f", value));
    root.InsertEndChild(child);
}

const char* const TranslationNames[3] = {"TX", "TY", "TZ"};
const char* const RotationNames[3] = {"RX", "RY", "RZ"};
const char* const ScaleNames[3] = {"SX", "SY", "SZ"};

} // namespace

// "nan" and "inf" read as numbers to sscanf; here they are ignored like a missing value.
XmlValueReading ReadXmlValue(const TiXmlElement* parent, const char* name, double& value) {
    const TiXmlElement* element = parent ? parent->FirstChildElement(name) : nullptr;
    const char* text = element ? element->Attribute("Value") : nullptr;
    if (!text)
        return XmlValueReading::Missing;
    if (!IsNumber(text))
        return XmlValueReading::NotANumber;
    const double number = ToDouble(text);
    if (!std::isfinite(number))
        return XmlValueReading::Missing;
    value = number;
    return XmlValueReading::Number;
}

bool LoadXmlDocument(const std::string& path, TiXmlDocument& document) {
    const std::vector<unsigned char> bytes = ReadWholeFile(path);
    if (bytes.empty())
        return false;
    const std::string text(bytes.begin(), bytes.end());
    // TinyXML parses recursively: a deeply nested file would overflow the stack.
    if (!XmlNestingAtMost(text, MaxSettingsXmlNesting))
        return false;
    document.Parse(text.c_str());
    return !document.Error();
}

std::string BasicVolumeTexture::AlignmentPath() {
    ScopedLock lock(volumeLock);
    if (name.empty())
        return {};
    const std::string folder = GetSaveDirectory();
    const std::string id = GetIdentity();
    // A volume without voxels has no identity of its own to name a file after.
    if (folder.empty() || id.empty() || id == GetSha1Hex(""))
        return {};
    const char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : "/") + "Alignment." + id + ".xml";
}

bool IsVolumeAlignmentFile(const std::string& path) {
    TiXmlDocument document;
    if (!LoadXmlDocument(path, document))
        return false;
    const TiXmlElement* root = document.RootElement();
    if (!root || root->ValueStr() != "Alignment")
        return false;
    return root->Attribute("Version") || root->FirstChildElement("WindowMinimum") ||
           root->FirstChildElement("WindowMaximum") || root->FirstChildElement("ScanThreshold");
}

void BasicVolumeTexture::LoadAlignment() {
    ScopedLock lock(volumeLock);
    const std::string path = AlignmentPath();
    if (path.empty())
        return;
    TiXmlDocument document;
    if (!LoadXmlDocument(path, document))
        return;
    const TiXmlElement* root = document.RootElement();
    if (!root || root->ValueStr() != "Alignment")
        return;
    ReadVector(root, TranslationNames, userTranslation);
    ReadVector(root, RotationNames, userRotation);
    ReadVector(root, ScaleNames, userScale);
    // A value that is present but no number takes the last window value read before it.
    float lastWindowValue = 0.0f;
    const auto minimum = WindowValue(root, "WindowMinimum", lastWindowValue);
    const auto maximum = WindowValue(root, "WindowMaximum", lastWindowValue);
    if (minimum && maximum && *minimum <= *maximum) {
        // A series' window saved past the values the volume holds keeps its grey.
        SetWindow(*minimum, *maximum);
    } else {
        if (minimum)
            SetWindowMinimum(*minimum);
        if (maximum)
            SetWindowMaximum(*maximum);
    }
    if (const auto scanThreshold = WindowValue(root, "ScanThreshold", lastWindowValue))
        threshold = *scanThreshold;
    SaveAlignment();
    UpdateTransferFunction();
}

void BasicVolumeTexture::SaveAlignment() {
    ScopedLock lock(volumeLock);
    const std::string path = AlignmentPath();
    if (path.empty())
        return;
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
    TiXmlElement root("Alignment");
    root.SetAttribute("Version", 1);
    for (int i = 0; i < 3; ++i)
        AddValue(root, TranslationNames[i], userTranslation[i]);
    for (int i = 0; i < 3; ++i)
        AddValue(root, RotationNames[i], userRotation[i]);
    for (int i = 0; i < 3; ++i)
        AddValue(root, ScaleNames[i], userScale[i]);
    const auto [windowMinimum, windowMaximum] = GetWindowRamp();
    AddValue(root, "WindowMinimum", windowMinimum);
    AddValue(root, "WindowMaximum", windowMaximum);
    AddValue(root, "ScanThreshold", threshold);
    document.InsertEndChild(root);
    TiXmlPrinter printer;
    document.Accept(&printer);
    // Written through a part file, so a file cut short by a full disk never replaces the last good
    // one; saved after every key-form event, so an unchanged document is not written again.
    SaveFileIfChanged(NativePath(path), printer.Str());
}
