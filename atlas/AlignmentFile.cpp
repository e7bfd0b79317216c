// The atlas alignment files: the body area's template values and the current scan set's
// placement, one XML file per scan ("Alignment." + SHA-1 of the first volume's identity +
// ".xml" in the saved-work folder); an older layout named after the set's second text is
// converted once and deleted.
#include <tinyxml.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "foundation/Paths.h"
#include "foundation/SaveFileIfChanged.h"
#include "foundation/Sha.h"
#include "foundation/StringHelpers.h"
#include "render/BasicVolumeTexture.h"
#include "render/SaveDirectory.h"
#include "render/VolumeFile.h"
#include "render/VolumeTexture.h"

namespace {

constexpr int MatrixValues = 16;
const char* const ValueNames[9] = {"TX", "TY", "TZ", "RX", "RY", "RZ", "SX", "SY", "SZ"};

std::shared_ptr<VolumeTexture> CurrentVolumeSet() {
    return AtlasView != nullptr ? AtlasView->GetVolume() : nullptr;
}

// "" for a set without a first volume or with one of no voxel bytes, which would share a name.
std::string UsableIdentity(VolumeTexture& set) {
    const std::string identity = set.GetFirstVolumeIdentity();
    return identity.empty() || identity == GetSha1Hex("") ? std::string() : identity;
}

std::string AlignmentFileName(const std::string& key) {
    const std::string folder = GetSaveDirectory();
    if (folder.empty())
        return {};
    const char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : "/") + "Alignment." + GetSha1Hex(key) + ".xml";
}

void ReadValue(const TiXmlElement* parent, const char* name, double& value) {
    ReadXmlValue(parent, name, value);
}

void AddValue(TiXmlElement& parent, const char* name, const std::string& text) {
    TiXmlElement child(name);
    child.SetAttribute("Value", text);
    parent.InsertEndChild(child);
}

void AddPlacement(TiXmlDocument& document, const char* name, const glm::dvec3& translation, const glm::dvec3& rotation,
                  const glm::dvec3& scale, const glm::dmat4& matrix) {
    TiXmlElement element(name);
    element.SetAttribute("Version", 2);
    const double values[9] = {translation.x, translation.y, translation.z, rotation.x, rotation.y,
                              rotation.z,    scale.x,       scale.y,       scale.z};
    for (int i = 0; i < 9; ++i)
        AddValue(element, ValueNames[i], FormatString("%1.5f", values[i]));
    AddValue(element, "MX", FormatMatrix(glm::value_ptr(matrix)));
    document.InsertEndChild(element);
}

// transform x Rx x Ry x Rz, the angles in degrees.
glm::dmat4 Rotated(const glm::dmat4& transform, const glm::dvec3& degrees) {
    glm::dmat4 result = glm::rotate(transform, glm::radians(degrees.x), glm::dvec3(1.0, 0.0, 0.0));
    result = glm::rotate(result, glm::radians(degrees.y), glm::dvec3(0.0, 1.0, 0.0));
    return glm::rotate(result, glm::radians(degrees.z), glm::dvec3(0.0, 0.0, 1.0));
}

// Exactly 16 parts give a matrix: the identity with every finite number at its storage place.
bool ReadMatrix(const TiXmlElement* parent, glm::dmat4& matrix) {
    const TiXmlElement* element = parent->FirstChildElement("MX");
    const char* text = element != nullptr ? element->Attribute("Value") : nullptr;
    if (text == nullptr)
        return false;
    const std::string value(text);
    // More than 16 separators cannot give 16 parts; a huge value is not split at all.
    if (std::count(value.begin(), value.end(), ' ') > MatrixValues)
        return false;
    const std::vector<std::string> parts = SplitString(value, ' ');
    if (parts.size() != size_t(MatrixValues))
        return false;
    matrix = glm::dmat4(1.0);
    double* values = glm::value_ptr(matrix);
    for (int i = 0; i < MatrixValues; ++i) {
        if (!IsNumber(parts[size_t(i)]))
            continue;
        const double number = ToDouble(parts[size_t(i)]);
        if (std::isfinite(number))
            values[i] = number;
    }
    return true;
}

// The older file must not be one of the volume set's own window-value files.
bool IsVolumeFile(VolumeTexture& set, const std::string& path) {
    if (IsVolumeAlignmentFile(path))
        return true;
    for (const auto& volume : set.GetVolumes())
        if (volume != nullptr && volume->AlignmentPath() == path)
            return true;
    return false;
}

} // namespace

void BodyArea::SaveAlignment() {
    const auto set = CurrentVolumeSet();
    if (set == nullptr)
        return;
    const std::string identity = UsableIdentity(*set);
    const std::string path = identity.empty() ? std::string() : AlignmentFileName(identity);
    if (path.empty())
        return;
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
    AddPlacement(document, "Template", glm::dvec3(TX, TY, TZ), glm::dvec3(RX, RY, RZ), glm::dvec3(SX, SY, SZ),
                 templateMatrix);
    AddPlacement(document, "Texture", set->userTranslation, set->userRotation, set->userScale, set->GetTransform());
    TiXmlPrinter printer;
    document.Accept(&printer);
    // Saved after every key-form event: an unchanged document is not written again.
    SaveFileIfChanged(path, printer.Str());
    set->SaveAlignment();
}

void BodyArea::LoadAlignment() {
    const auto set = CurrentVolumeSet();
    if (set == nullptr)
        return;
    const std::string identity = UsableIdentity(*set);
    const std::string path = identity.empty() ? std::string() : AlignmentFileName(identity);
    if (!path.empty())
        ConvertOlderAlignment(*set, path);

    TiXmlDocument document;
    const TiXmlElement* templateElement =
        !path.empty() && LoadXmlDocument(path, document) ? document.FirstChildElement("Template") : nullptr;
    if (templateElement == nullptr) {
        // The scan's window and threshold are saved in its own file whether or not the atlas was
        // ever aligned to it: unread, the scan's next save would write the defaults over them.
        set->LoadAlignment();
        return;
    }
    double* templateValues[9] = {&TX, &TY, &TZ, &RX, &RY, &RZ, &SX, &SY, &SZ};
    for (int i = 0; i < 9; ++i)
        ReadValue(templateElement, ValueNames[i], *templateValues[i]);
    if (const TiXmlElement* texture = document.FirstChildElement("Texture")) {
        const char* versionText = texture->Attribute("Version");
        const std::string version = versionText != nullptr ? versionText : "";
        double* textureValues[9] = {&set->userTranslation.x, &set->userTranslation.y, &set->userTranslation.z,
                                    &set->userRotation.x,    &set->userRotation.y,    &set->userRotation.z,
                                    &set->userScale.x,       &set->userScale.y,       &set->userScale.z};
        for (int i = 0; i < 9; ++i)
            ReadValue(texture, ValueNames[i], *textureValues[i]);
        if (version == "1") {
            set->SetTransform(Rotated(set->GetTransform(), set->userRotation));
        } else if (version == "2") {
            glm::dmat4 matrix(1.0);
            if (ReadMatrix(texture, matrix))
                set->SetTransform(matrix);
        }
    }
    set->LoadAlignment();
    SaveAlignment();
}

void BodyArea::ConvertOlderAlignment(VolumeTexture& set, const std::string& currentPath) {
    // An empty second text would name one older file for every scan.
    if (set.secondText.empty())
        return;
    const std::string olderPath = AlignmentFileName(set.secondText);
    if (olderPath.empty() || olderPath == currentPath || IsVolumeFile(set, olderPath))
        return;
    TiXmlDocument document;
    if (!LoadXmlDocument(olderPath, document))
        return;
    const TiXmlElement* root = document.RootElement();
    if (root != nullptr && root->ValueStr() == "Alignment") {
        ReadValue(root, "TX", TX);
        ReadValue(root, "TY", TY);
        ReadValue(root, "TZ", TZ);
        ReadValue(root, "RX", set.userRotation.x);
        ReadValue(root, "RY", set.userRotation.y);
        ReadValue(root, "RZ", set.userRotation.z);
        ReadValue(root, "SX", SX);
        ReadValue(root, "SY", SY);
        ReadValue(root, "SZ", SZ);
        // The older layout stored the translation in scan millimetres.
        const double sizes[3] = {ScaleX, ScaleY, ScaleZ};
        const double scales[3] = {SX, SY, SZ};
        double* translation[3] = {&TX, &TY, &TZ};
        for (int axis = 0; axis < 3; ++axis) {
            const double unit = normalizedSize[axis];
            if (scales[axis] == 0.0 || unit == 0.0)
                continue;
            const double converted = sizes[axis] / scales[axis] * *translation[axis] / unit;
            if (std::isfinite(converted))
                *translation[axis] = converted;
        }
        set.SetTransform(Rotated(set.GetTransform(), set.userRotation));
        TZ = -TZ;
    }
    SaveAlignment();
    std::error_code error;
    std::filesystem::remove(NativePath(olderPath), error);
}
