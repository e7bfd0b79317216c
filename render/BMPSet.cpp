/*
 * Loads one body area's scan and draws structure pictures over its axial slices. Load works in a
 * fixed order: voxels, spacing from the XML file, pictures, then the identity hash.
 * LoadDynamicTextures groups the pictures by slice number in pictures_, and DrawDynamicTextures
 * finds the group by dividing the slice position by spacing.z, so a changed spacing changes which
 * pictures appear. The textures belong to the GL context whose serial is kept in pictureSerial_,
 * and the destructor passes that serial along with every name.
 */
#include "render/BMPSet.h"

#include <GL/glew.h>

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/FileList.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "gui/GLWindow.h"
#include "render/ElementHooks.h"
#include "render/GLHelpers.h"
#include "render/GLNameRelease.h"
#include "render/LoadingScreen.h"

namespace {

// The caller must make sure that from + count lies within the text. The callers ask for at most
// seven digits, which cannot overflow int32_t. After false, value holds the digits read so far.
bool Digits(const std::string& text, size_t from, size_t count, int32_t& value) {
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string ScansFolder() {
    return WorkingDirectory + "/Oculent/Scans/";
}

// A positive finite attribute; anything else leaves the spacing as it was.
bool PositiveAttribute(const TiXmlElement& element, const char* name, double& value) {
    // A rejected number may already have been written to value, so callers use it only after true.
    return element.QueryDoubleAttribute(name, &value) == TIXML_SUCCESS && std::isfinite(value) && value > 0.0;
}

} // namespace

std::optional<SlicePictureName> ParseSlicePictureName(const std::string& fileName) {
    // The length test comes first because index 12 is read below. "0000123.045.L.png" gives
    // structure 123, slice 45, side L.
    if (fileName.size() < 13 || fileName[7] != '.' || fileName[11] != '.' ||
        (fileName[12] != 'L' && fileName[12] != 'R'))
        return std::nullopt;
    SlicePictureName parsed;
    if (!Digits(fileName, 0, 7, parsed.structureId) || !Digits(fileName, 8, 3, parsed.slice))
        return std::nullopt;
    parsed.side = fileName[12];
    return parsed;
}

BMPSet::BMPSet() {
    SetKeepVoxels(true);
}

BMPSet::~BMPSet() {
    for (auto& [slice, entries] : pictures_)
        for (SlicePicture& picture : entries)
            for (const auto* texture : {picture.right.get(), picture.left.get()})
                if (texture)
                    ReleaseTextureName(texture->name, pictureSerial_);
}

bool BMPSet::Load(const std::string&, const std::string& key) {
    if (!IsMainThread()) {
        Log(FormatString("* %d|BMPSet::Load Not on the main thread", __LINE__));
        return false;
    }
    // Parsed as 64 bits so that a number outside int32_t is refused instead of wrapped. Text after
    // the number is ignored: "12abc" means area 12.
    long long area = 0;
    if (std::sscanf(key.c_str(), "%lld", &area) != 1 || area < std::numeric_limits<int32_t>::min() ||
        area > std::numeric_limits<int32_t>::max())
        return false;
    if (!LoadTinyVolume(static_cast<int32_t>(area)))
        return false;
    // Pictures are optional: a missing folder or unmatched names do not make Load fail.
    LoadDynamicTextures(static_cast<int32_t>(area));
    // Called for its side effect: it caches the hash now, so later changes to the voxels do not
    // alter the identity.
    GetIdentity();
    return true;
}

bool BMPSet::LoadTinyVolume(int32_t area) {
    // Empty in a constructor or for an object not owned by a shared pointer; the volume loader
    // needs an owning pointer to this set.
    const auto self = weak_from_this().lock();
    if (!self) {
        Log(FormatString("* %d|BMPSet::LoadTinyVolume Not held by a shared pointer", __LINE__));
        return false;
    }
    if (!LoadVolumeFile(ScansFolder() + "S" + std::to_string(area) + ".tiny", self))
        return false;
    // Must follow the volume file, because the scales are divided by its width and height.
    ApplySliceThicknesses(*this, area);
    return true;
}

void BMPSet::ApplySliceThicknesses(BasicVolumeTexture& volume, int32_t area) {
    TiXmlDocument document;
    FILE* file = std::fopen(NativePath(ScansFolder() + "SliceThicknesses.xml").c_str(), "rb");
    // The corrections are optional: without a readable file the volume keeps its own spacing.
    if (!file)
        return;
    const bool loaded = document.LoadFile(file);
    std::fclose(file);
    const TiXmlElement* root = document.RootElement();
    if (!loaded || !root || root->ValueStr() != "SliceThicknesses")
        return;
    const std::string wanted = std::to_string(area);
    // Every matching entry in document order: later ones override earlier ones.
    for (const TiXmlElement* entry = root->FirstChildElement("BodyArea"); entry;
         entry = entry->NextSiblingElement("BodyArea")) {
        // Compared as text, so an entry "07" does not match area 7.
        const char* areaText = entry->Attribute("Area");
        if (!areaText || wanted != areaText)
            continue;
        double value = 0.0;
        // SliceThickness is the spacing itself, while ScaleX and ScaleY span the whole picture:
        // ScaleX 256 over a width of 512 gives 0.5. An absent attribute leaves its axis alone.
        if (PositiveAttribute(*entry, "SliceThickness", value))
            volume.spacing.z = value;
        // A zero width or a missing scale would make the spacing 0 or endless.
        if (volume.width > 0 && PositiveAttribute(*entry, "ScaleX", value))
            volume.spacing.x = value / volume.width;
        if (volume.height > 0 && PositiveAttribute(*entry, "ScaleY", value))
            volume.spacing.y = value / volume.height;
    }
}

void BMPSet::LoadDynamicTextures(int32_t area) {
    LogEnter("Loading Dynamic Textures");
    FileList list;
    list.Scan(NativePath(ScansFolder() + std::to_string(area) + "/Dynamic") + "/", true, ".png");
    // The listing enters sub-folders unfiltered; the order is the paths' own.
    std::vector<std::string> paths;
    for (const FileListEntry& entry : list.Files)
        if (EndsWith(entry.Path, ".png"))
            paths.push_back(entry.Path);
    // Sorting fixes the order within a slice, and with it the drawing order: later pictures blend
    // over earlier ones.
    std::sort(paths.begin(), paths.end());
    pictureSerial_ = GL::ContextSerial();
    for (const std::string& path : paths) {
        // substr(1) drops the first character of the name part, since the parser expects the
        // digits to start at index 0. Names of another form are skipped.
        const std::optional<SlicePictureName> parsed = ParseSlicePictureName(GetFileNamePart(path).substr(1));
        if (!parsed)
            continue;
        SlicePicture picture;
        picture.structureId = parsed->structureId;
        picture.element = LookupElement(parsed->structureId, true);
        auto texture = std::make_unique<Texture>();
        texture->LoadFromFile(path);
        (parsed->side == 'R' ? picture.right : picture.left) = std::move(texture);
        pictures_[parsed->slice].push_back(std::move(picture));
        LoadingScreen::Get().Step();
    }
    LogLeave("Loading Dynamic Textures");
}

void BMPSet::DrawDynamicTextures(const SliceArguments& a) {
    if (pictures_.empty())
        return;
    const double extent = largestExtent;
    // Written as !(x > 0.0) so that NaN is refused too. Both values are divisors below; Prepare
    // computes the extent.
    if (!(spacing.z > 0.0) || !std::isfinite(spacing.z) || !(extent > 0.0) || !std::isfinite(extent))
        return;
    const double key = a.slicePosition / spacing.z;
    // Casting a double outside the int32_t range is undefined, hence the test. The cast cuts
    // toward zero: position 13.5 with spacing 3 gives 4.5, so slice 4.
    if (!std::isfinite(key) || key <= std::numeric_limits<int32_t>::min() - 1.0 ||
        key >= std::numeric_limits<int32_t>::max() + 1.0)
        return;
    const auto found = pictures_.find(static_cast<int32_t>(key));
    if (found == pictures_.end())
        return;
    const ElementHooks& hooks = GetElementHooks();
    glMatrixMode(GL_MODELVIEW);
    GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
    GL::ScopedMatrix matrix;
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glColor4d(1.0, 1.0, 1.0, a.opacity);
    const auto draw = [&](const Texture* texture) {
        // A picture that did not load has no name: it draws nothing rather than a white quad.
        if (!texture || texture->name == 0)
            return;
        glBindTexture(texture->depth == 1 ? GL_TEXTURE_2D : GL_TEXTURE_3D, texture->name);
        // The ranges become texture coordinates by division by the largest extent, the second pair
        // moved up by one: with extent 200, b0 = -200 gives 0 and b0 = 0 gives 1.
        DrawTexturedQuad(a.a0 / extent, a.a1 / extent, a.b0 / extent + 1.0, a.b1 / extent + 1.0, a.x0, a.x1, a.y0,
                         a.y1);
    };
    for (const SlicePicture& picture : found->second) {
        // The load keeps pictures whose structure has no element; they are passed over here.
        if (!picture.element)
            continue;
        // A hook that is not installed counts as hidden.
        if (hooks.leftVisible && hooks.leftVisible(*picture.element))
            draw(picture.right.get());
        if (hooks.rightVisible && hooks.rightVisible(*picture.element))
            draw(picture.left.get());
    }
}
