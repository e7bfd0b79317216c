/*
 * Loads one body area and keeps its slices of outlines. Load reads the colours and sizes, then
 * LoadTessFile clears the former data, decrypts the model file and turns its records into objects.
 * AddBezierObject groups these into slices as they arrive, after which the layers are sorted and
 * the slice number map is rebuilt. The slices only point to the outlines, which the program-wide
 * list owns, so CleanUp has to drop both together. The file also resets the drawn outlines and
 * keeps the point click callback.
 */
#include "atlas/BodyArea.h"

#include <GL/glew.h>

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "atlas/AtlasViewState.h"
#include "atlas/AvoidanceStructures.h"
#include "atlas/DataSynk.h"
#include "atlas/DualPeeling.h"
#include "atlas/Element.h"
#include "atlas/LogScope.h"
#include "atlas/ToolSignals.h"
#include "foundation/Encryptor.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/StringHelpers.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "platform/Cursors.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"
#include "render/LoadingScreen.h"
#include "render/Shader.h"

BezierObject* LastAddedBezierObject = nullptr;

namespace {

const char* const LoadingText = "Loading Korvane...";
const char* const LoadTessDetail = "  BodyArea::LoadTessFile";

// A size or thickness that is a finite number above 0; anything else leaves the field.
void ReadPositive(const TiXmlElement& row, const char* name, double& field) {
    double value = 0.0;
    if (row.QueryDoubleAttribute(name, &value) == TIXML_SUCCESS && std::isfinite(value) && value > 0.0)
        field = value;
}

// A missing or unreadable attribute leaves the field as it was; unlike ReadPositive, this accepts
// zero and negative numbers.
void ReadInt(const TiXmlElement& row, const char* name, int32_t& field) {
    int value = 0;
    if (row.QueryIntAttribute(name, &value) == TIXML_SUCCESS)
        field = value;
}

// The file holds a count and then that many red, green, blue triples. Reading stops at the first
// bad triple and keeps those before it. Only the low eight bits count, so 300 becomes 44.
std::vector<ColorRGBA> ReadColorTable(const std::string& path) {
    std::vector<ColorRGBA> table;
    std::ifstream stream(path);
    long count = 0;
    if (!(stream >> count))
        return table;
    for (long i = 0; i < count; ++i) {
        long red = 0, green = 0, blue = 0;
        if (!(stream >> red >> green >> blue))
            break;
        table.push_back(ColorRGBA{uint8_t(red & 0xFF), uint8_t(green & 0xFF), uint8_t(blue & 0xFF), 255});
    }
    return table;
}

} // namespace

BodyArea::BodyArea() {
    LoadAvoidanceStructures();
    // The OpenGL calls below need a context that is current on this thread.
    if (ShadersEnabled && !IgnoreModels && IsMainThread() && GL::HasCurrentContext()) {
        FetchDepthPeelingShaders();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        static constexpr float Ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
        static constexpr float Diffuse[4] = {0.6f, 0.6f, 0.6f, 1.0f};
        static constexpr float Position[4] = {0.1f, 0.1f, 0.1f, 1.0f};
        static constexpr float Specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        SetElementLighting(Ambient, Diffuse, Position, Specular, 20.0f, false);
    }
}

BodyArea::~BodyArea() {
    ReleasePeelingTargets();
    CleanUp();
}

// Without a readable thickness table nothing further is loaded. A table that merely lacks a row
// for this area goes on with the sizes already held.
void BodyArea::Load(int32_t n, const std::shared_ptr<DrawSettings>& settings, const std::shared_ptr<Camera>& camera) {
    SharedDrawSettings = settings;
    SharedCamera = camera;
    areaNumber = n;
    const std::string number = std::to_string(n);
    colorTable = ReadColorTable(WorkingDirectory + "/Oculent/colors" + number + ".cfg");

    TiXmlDocument document;
    if (!document.LoadFile(WorkingDirectory + "/Oculent/Scans/SliceThicknesses.xml"))
        return;
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr || std::string(root->Value()) != "SliceThicknesses" ||
        root->FirstChildElement("BodyArea") == nullptr)
        return;
    for (const TiXmlElement* row = root->FirstChildElement("BodyArea"); row != nullptr;
         row = row->NextSiblingElement("BodyArea")) {
        // A std::string must not be built from a null pointer, so a row without the attribute is
        // compared as empty text.
        const char* area = row->Attribute("Area");
        if ((area != nullptr ? std::string(area) : std::string()) != number)
            continue;
        ReadPositive(*row, "SliceThickness", SliceThickness);
        ReadInt(*row, "SliceStart", SliceStart);
        ReadInt(*row, "SliceEnd", SliceEnd);
        ReadPositive(*row, "ScaleX", ScaleX);
        ReadPositive(*row, "ScaleY", ScaleY);
        ReadPositive(*row, "ScaleZ", ScaleZ);
        // Both ends count, so slices 5 to 10 give 6. The 64-bit subtraction cannot overflow before
        // the cast.
        configuredSliceCount = int32_t(int64_t(SliceEnd) - SliceStart + 1);
        CursorPoint = glm::dvec3(ScaleX / 2, ScaleY / 2, ScaleZ / 2);
        HoverText.clear();
        largestSize = std::max({ScaleX, ScaleY, ScaleZ});
        normalizedSize = glm::normalize(glm::dvec3(ScaleX, ScaleY, ScaleZ));
        pixelSizeX = ScaleX / gridWidth;
        // Part slices are cut off: a ScaleZ of 10 at thickness 3 gives 3. The limit comes before
        // the cast because converting a double beyond the int32_t range is undefined.
        sliceCount = int32_t(std::min(ScaleZ / SliceThickness, 2147483647.0));
        pixelSizeY = ScaleY / gridHeight;
        thickness = SliceThickness;
        break;
    }
    LoadTessFile(WorkingDirectory + "/Oculent/Tess/B" + number + ".zip");
    // The box diagonal sets both views: sizes 2, 3 and 6 give 7, so a configured height of 1400
    // makes Zoom2D 150 and TranslateZ3D 7.
    const double length = glm::length(glm::dvec3(ScaleX, ScaleY, ScaleZ));
    if (settings != nullptr) {
        settings->Zoom2D = float(ConfiguredHeight.load() * 0.75 / length);
        settings->TranslateZ3D = float(length);
    }
}

void BodyArea::LoadTessFile(const std::string& path) {
    if (AtlasView == nullptr)
        return;
    LoadAvoidanceStructures();
    LogScope scope("Get Data: Body Area " + std::to_string(areaNumber) + " Loading");
    // Runs before any file is opened, so a load that fails later leaves the area empty rather than
    // showing the former outlines.
    CleanUp();
    if (NoBodyArea) {
        for (int32_t number = 1; number <= configuredSliceCount; ++number)
            slices.push_back(new BodyAreaSlice(this, areaNumber, number));
        return;
    }
    LoadingScreen& screen = LoadingScreen::Get();
    LoadingScreen::ActiveScope active;
    screen.SetMessage(1, LoadingText, LoadTessDetail);

    File file;
    // The compressed copy is tried first. If it is absent or cannot be loaded, the plain file is
    // used; if it is empty or does not inflate, the load ends.
    const std::string tiny = path + ".tiny";
    bool loaded = false;
    if (FileExists(tiny)) {
        const int32_t length = GetFileLength(tiny);
        if (length == 0) {
            Log("File size was 0");
            return;
        }
        if (file.Load(tiny) == FileSuccess) {
            Encryptor::Reset(file);
            file.Decrypt();
            screen.Step();
            const std::vector<unsigned char> packed(file.Bytes().begin() + file.GetPosition(), file.Bytes().end());
            // Allows the inflated data five times the packed file's size, up to File::MaxSize. The
            // product is taken in 64 bits, as 500,000,000 bytes times five would exceed an
            // int32_t.
            const size_t room = std::min<uint64_t>(uint64_t(file.GetSize()) * 5, File::MaxSize);
            std::vector<unsigned char> inflated;
            if (!DecompressData(packed, room, inflated))
                return; // the zlib text is logged; the area stays without slices
            file.Bytes() = std::move(inflated);
            // The inflated bytes replace the packed ones, so reading restarts at the record count.
            file.SetPosition(0);
            loaded = true;
        }
    }
    if (!loaded) {
        if (!FileExists(path)) {
            Log("Failed to open file");
            return;
        }
        if (GetFileLength(path) == 0) {
            Log("File size was 0");
            return;
        }
        if (file.Load(path) != FileSuccess) {
            Log("Failed to open file");
            return;
        }
        Encryptor::Reset(file);
        file.Decrypt();
        screen.Step();
    }

    int32_t count = 0;
    file.Get(sizeof(count), &count);
    Log(std::to_string(count));
    if (count < 1)
        return;
    // The number covers the steps that follow: 1000 records give 4, two in the loop and two after
    // it.
    screen.SetMessage(count / 512 + 3, LoadingText, LoadTessDetail);
    Log("Loading BO: ");
    // The count comes from the file, so the end of the data also stops the loop.
    for (int32_t i = 0; i < count && file.GetPosition() < file.GetSize(); ++i) {
        bool refused = false;
        BezierObject* object = ReadBezierObject(file, &refused);
        if (refused)
            break; // the rest of the data cannot be framed; objects before stay
        // An object without an element joins no slice but stays in the program-wide list until
        // that is emptied.
        if (object->element != nullptr)
            AddBezierObject(object);
        if (i % 512 == 0)
            screen.Step();
    }
    file.Bytes() = {};
    screen.Step();
    SortLayers();
    screen.Step();
    SetMouseCursor(0);
    RebuildSliceIndexMap();
}

// Maps a slice number to its index in slices, so it must run again whenever that list changes.
// Slices numbered 4, 5, 4 give 4 at index 0 and 5 at index 1.
void BodyArea::RebuildSliceIndexMap() {
    sliceIndexMap.clear();
    const int32_t lowest = GetMinSlice();
    const int32_t highest = GetMaxSlice();
    if (lowest < 0 || highest < lowest)
        return;
    // The first slice of each number; a number's later slices are not mapped.
    for (size_t i = 0; i < slices.size(); ++i) {
        const int32_t number = slices[i]->sliceNumber;
        if (number >= lowest && number <= highest)
            sliceIndexMap.emplace(number, int32_t(i));
    }
}

// Relies on the records of one slice following each other: numbers 7, 7, 8 make slice 7 with two
// objects and slice 8 with one.
void BodyArea::AddBezierObject(BezierObject* object) {
    if (LastAddedBezierObject != nullptr && !slices.empty() &&
        object->sliceNumber == LastAddedBezierObject->sliceNumber) {
        slices.back()->AddObject(object);
    } else if (slices.empty() || GetMaxSlice() != object->sliceNumber) {
        auto* slice = new BodyAreaSlice(this, areaNumber, object->sliceNumber);
        slice->AddObject(object);
        slices.push_back(slice);
    } else {
        Log("WTF?!");
    }
    LastAddedBezierObject = object;
}

// The stable sort keeps objects of equal drawOrder in the order they were loaded.
void BodyArea::SortLayers() {
    for (BodyAreaSlice* slice : slices)
        for (SliceLayer* layer : slice->layers)
            std::stable_sort(layer->objects.begin(), layer->objects.end(),
                             [](const BezierObject* a, const BezierObject* b) { return a->drawOrder < b->drawOrder; });
}

void BodyArea::CleanUp() {
    LoadingScreen& screen = LoadingScreen::Get();
    {
        LoadingScreen::ActiveScope active;
        screen.SetMessage(4, "Cleaning Up...", "  BodyArea::CleanUp");
        screen.Step();
        // The slices go before the objects their layers point to.
        for (BodyAreaSlice* slice : slices)
            delete slice;
        slices.clear();
        sliceIndexMap.clear();
        screen.Step();
        DeleteAllBezierObjects();
        // Both records pointed into the list just freed.
        LastAddedBezierObject = nullptr;
        PreviousAddedOutline = nullptr;
        screen.Step();
    }
    SetMouseCursor(0);
}

// Removes what was added on top of the loaded slices and leaves the slice list itself in place.
// The signals fire once per slice, after its two outlines are deleted but before later slices are
// reset.
void BodyArea::ResetObjects() {
    LogScope scope("Reset Objects");
    for (BodyAreaSlice* slice : slices) {
        slice->drawing.Clear();
        DeleteBezierObject(slice->areaOutline);
        DeleteBezierObject(slice->drillOutline);
        AreasOfInterestChanged()();
        DrillChanged()();
    }
    Element::ResetAll();
}

// Holds one callback at a time, so a second call replaces the first. The user data is stored as
// given and is not deleted here, so it must outlive its use.
void BodyArea::SetPointClickCallback(PointClickCallback callback, void* userData) {
    pointClick_ = callback;
    pointClickUserData_ = userData;
}

void BodyArea::ClearPointClickCallback() {
    pointClick_ = nullptr;
    pointClickUserData_ = nullptr;
}

std::string FormatMatrix(const double* values) {
    if (values == nullptr)
        return {};
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i > 0)
            text += ' ';
        // FormatString keeps '.' under any LC_NUMERIC.
        text += FormatString("%1.5f", values[i]);
    }
    return text;
}
