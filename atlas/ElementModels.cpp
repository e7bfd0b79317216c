// Element: the models of the structures (model files, tubes through chained outlines) and the
// scene set-up that lists, layers and colours the model elements.
#include <algorithm>
#include <cstring>
#include <limits>

#include "atlas/AvoidanceStructures.h"
#include "atlas/BezierColorTable.h"
#include "atlas/BezierObject.h"
#include "atlas/Element.h"
#include "foundation/AesCipher.h"
#include "foundation/CompressedBuffer.h"
#include "foundation/DataKeys.h"
#include "foundation/Log.h"
#include "foundation/MemoryStream.h"
#include "foundation/Paths.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/Sha.h"
#include "platform/Cursors.h"
#include "render/ComplexObject.h"
#include "render/LoadingScreen.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/Shapes.h"

// Set by LoadElements from the record count alone, so it can be true although later records were
// cut short or gave no model. The early returns of LoadElements leave it as it was.
bool ModelsLoaded = false;

namespace {

// Applied twice in LoadElements: to the file as read, before it is decrypted, and again to the
// plaintext, before it is inflated.
constexpr size_t MinimumModelFileSize = 32;
constexpr float TubeRadius = 0.25f;
// A name's index here is its slot in ElementShaders(), which has four places, so the order and the
// length of both arrays must agree.
constexpr std::array<const char*, 4> ElementShaderNames = {"Solid Lighted", "Solid Unlighted", "Solid Depth Only",
                                                           "Solid Cross Section"};

// Little-endian reads over the inflated model data; each fails, reading nothing, past the end.
class ModelDataReader {
  public:
    // Keeps a reference rather than a copy, so the byte vector must outlive the reader.
    explicit ModelDataReader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}

    // The difference is unsigned: if position_ ever passed the end it would wrap to a huge number
    // and every later length check would succeed.
    size_t Remaining() const { return bytes_.size() - position_; }
    bool UInt32(uint32_t& value) {
        if (Remaining() < sizeof value)
            return false;
        value = 0;
        // Assembled by shifts, so the byte order of the machine does not matter: 2C 01 00 00 gives
        // 0x2C + (1 << 8) = 300.
        for (size_t i = 0; i < sizeof value; ++i)
            value |= uint32_t(bytes_[position_ + i]) << (8 * i);
        position_ += sizeof value;
        return true;
    }
    bool Int32(int32_t& value) {
        uint32_t raw = 0;
        if (!UInt32(raw))
            return false;
        value = static_cast<int32_t>(raw);
        return true;
    }
    // Does no bounds check itself. The caller must first compare length with Remaining(), as
    // LoadElements does.
    std::string Text(size_t length) {
        std::string text(reinterpret_cast<const char*>(bytes_.data() + position_), length);
        position_ += length;
        return text;
    }

  private:
    const std::vector<unsigned char>& bytes_;
    size_t position_ = 0;
};

// The plaintext of a model file: AES-CBC (mode 1) under the ElementModelKey data key.
std::vector<unsigned char> DecryptModelFile(const std::vector<unsigned char>& file) {
    const std::string modelKey = GetDataKey(DataKeyNames::ElementModelKey);
    // Two cipher arguments come from the one data key: its first 32 characters, and the hex
    // SHA-256 of the whole key. Whatever writes model files has to derive both in the same way.
    AesCipher cipher(modelKey.substr(0, 32), GetSha256Hex(modelKey), 1);
    return cipher.Decrypt(file);
}

// Fills the empty slots only, so a repeated scene set-up keeps the shaders it already has and asks
// again for those that came back null.
void FetchElementShaders() {
    Log("Make Shaders");
    auto& shaders = ElementShaders();
    for (size_t i = 0; i < ElementShaderNames.size(); ++i)
        if (!shaders[i])
            shaders[i] = ShaderManagerInstance->GetShader(ElementShaderNames[i]);
    Log("Shader Update Success");
}

ColorRGBA ModelColor(int32_t id) {
    const auto avoidance = AvoidanceStructures();
    if (avoidance && avoidance->count(id) != 0)
        return {255, 255, 0, 255};
    // An avoidance structure is yellow whatever the colour table holds. For the others, white is
    // the starting value that FindBezierObjectColor may replace.
    ColorRGBA color{255, 255, 255, 255};
    FindBezierObjectColor(id, color);
    return color;
}

// Every path that takes one point from each non-empty list, the first list varying slowest.
std::vector<std::vector<glm::dvec3>> EnumeratePaths(const std::vector<std::vector<glm::dvec3>>& lists) {
    // Starts from one empty path, so the first list yields one path per point. Lists {a, b}, {},
    // {c, d} give ac, ad, bc, bd. The number of paths is the product of the list sizes, so three
    // lists of four points already make 64. If all lists are empty, the result is one empty path,
    // not none.
    std::vector<std::vector<glm::dvec3>> paths(1);
    for (const auto& list : lists) {
        // Multiplying by an empty list would erase every path built so far; skipping it joins the
        // points on either side of the gap.
        if (list.empty())
            continue;
        std::vector<std::vector<glm::dvec3>> longer;
        longer.reserve(paths.size() * list.size());
        for (const auto& path : paths)
            for (const glm::dvec3& point : list) {
                longer.push_back(path);
                longer.back().push_back(point);
            }
        paths = std::move(longer);
    }
    return paths;
}

} // namespace

std::array<std::shared_ptr<Shader>, 4>& ElementShaders() {
    // Allocated once and never deleted, so the array's shader references are not released during
    // static destruction and the returned reference stays valid for the whole run.
    static auto* shaders = new std::array<std::shared_ptr<Shader>, 4>;
    return *shaders;
}

bool CompareElementLayers(const Element* a, const Element* b) {
    return a->layer < b->layer;
}

// Both entries must have their element set, as Cut does before it stores an entry.
bool CompareCutLayers(const SpanEntry& a, const SpanEntry& b) {
    return CompareElementLayers(a.element, b.element);
}

bool CompareCutLayers(const std::unique_ptr<SpanEntry>& a, const std::unique_ptr<SpanEntry>& b) {
    return CompareCutLayers(*a, *b);
}

void Element::ClearSceneData() {
    // A navigation worker may be walking the visible elements' models.
    ScopedLock lock(ElementLock());
    // The elements themselves stay, and so do the model and layer lists, which InitElements
    // rebuilds.
    for (Element* element : AllElements()) {
        element->outlines.clear();
        element->outlineIndex.clear();
        element->models.clear();
    }
}

void Element::AddModel(Element* element, const std::shared_ptr<ComplexObject>& model) {
    if (element == nullptr || model == nullptr)
        return;
    ScopedLock lock(ElementLock());
    element->models.push_back(model);
    // Listed with the first model only, so further models do not enter the element twice.
    // BuildTubes adds its tubes without listing the element; InitElements picks those up when it
    // rebuilds the list.
    if (element->models.size() == 1)
        ModelElements().push_back(element);
    // A structure with a mesh is no longer drawn as slice outlines.
    for (BezierObject* outline : element->outlines) {
        if (outline == nullptr)
            continue;
        outline->outline.clear();
        outline->triangles.clear();
        outline->drawFilledOn = false;
        outline->drawPlainOn = false;
    }
}

bool Element::LoadElements(const std::string& path) {
    // Ignoring the models counts as success, not as a failed load.
    if (IgnoreModels)
        return true;
    const std::vector<unsigned char> file = ReadWholeFile(path);
    if (file.size() < MinimumModelFileSize)
        return false;
    std::vector<unsigned char> plain = DecryptModelFile(file);
    if (plain.size() < MinimumModelFileSize)
        return false;
    MemoryStream memory(plain.data(), plain.data() + plain.size());
    std::istream stream(&memory);
    // The plaintext is itself compressed: the buffer inflates it and the reader then walks the
    // inflated bytes.
    const CompressedBuffer buffer(stream);
    ModelDataReader reader(buffer.GetBytes());
    uint32_t count = 0;
    // Data too short for a count is treated as holding no models, and the load still succeeds.
    if (!reader.UInt32(count))
        count = 0;
    ModelsLoaded = count > 0;

    LoadingScreen& screen = LoadingScreen::Get();
    LoadingScreen::ActiveScope shown;
    // Summed in 64 bits because the count may use all 32: 4294967295 + 2 would wrap to 1, but here
    // it is 4294967297 and is then capped at 2147483647 for the int32 parameter.
    const int64_t total = std::min<int64_t>(int64_t(count) + 2, std::numeric_limits<int32_t>::max());
    screen.SetMessage(static_cast<int32_t>(total), "Aggregating Models...", "  Element::LoadElements");
    // The count and the lengths come from the file: a record is read only when it is whole.
    for (uint32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        int32_t length = 0;
        if (reader.Remaining() < 2 * sizeof(int32_t))
            break;
        screen.Step();
        // The results need no check, because the eight bytes of both fields were found present
        // above.
        reader.Int32(id);
        reader.Int32(length);
        // Without a usable length the start of the next record is unknown, so the loop ends.
        // Models added before this point are kept and the function still returns true.
        if (length < 0 || size_t(length) > reader.Remaining())
            break;
        const std::shared_ptr<ComplexObject> model = MakeComplexObject(reader.Text(size_t(length)));
        // Text that yields no model costs only its own record, since the reader already stands at
        // the next one.
        if (model == nullptr)
            continue;
        if (Element* element = Lookup(id, true))
            AddModel(element, model);
    }
    screen.Step();
    screen.Hide();
    SetMouseCursor(0);
    return true;
}

// Turns the chained outlines of an element without models into tubes. Each link of a chain
// contributes the centres of its outlines, and each way of picking one centre per link becomes one
// tube: links with 2, 1 and 2 outlines give 4 tubes.
void Element::BuildTubes(Element* element) {
    if (element == nullptr)
        return;
    ScopedLock lock(ElementLock());
    // An element that already has a mesh gets no tubes, and a second call adds none. Meshes must
    // therefore be loaded before InitElements if they are to take the place of tubes.
    if (element->outlineIndex.empty() || !element->models.empty())
        return;
    const Rgba color{element->color.red, element->color.green, element->color.blue, element->color.alpha};
    for (const auto& [chainKey, links] : element->outlineIndex) {
        std::vector<std::vector<glm::dvec3>> lists;
        lists.reserve(links.size());
        for (const auto& [linkKey, outlines] : links) {
            std::vector<glm::dvec3>& points = lists.emplace_back();
            for (const BezierObject* outline : outlines)
                if (outline != nullptr)
                    points.emplace_back(outline->centreX, outline->centreY, outline->slabDepth);
        }
        for (const auto& path : EnumeratePaths(lists)) {
            const std::vector<glm::dvec3> points = ResampleSplinePath(path);
            // A tube needs at least two points; a path that resamples to fewer is dropped.
            if (points.size() > 1)
                element->models.push_back(std::make_shared<PolyLineTube>(points, TubeRadius, color));
        }
    }
}

// The order of the steps matters: layers are loaded before anything is sorted by them, tubes are
// built before the model list is gathered from the elements that have models, and the highest
// layer is known before the layer lists are sized.
void Element::InitElements() {
    BuildContextMenu();
    LoadLayers();
    MaxLayer = 0;
    if (ShadersEnabled && ShaderManagerInstance)
        FetchElementShaders();

    LoadingScreen& screen = LoadingScreen::Get();
    {
        LoadingScreen::ActiveScope shown;
        const auto& all = AllElements();
        // One step per hundred elements with some to spare: 250 elements announce 2 + 5 = 7 steps,
        // while the loop steps at 0, 100 and 200 and once more at the end.
        screen.SetMessage(static_cast<int32_t>(all.size() / 100 + 5), "Calculating Permutations",
                          "  Element::InitElements");
        std::stable_sort(ModelElements().begin(), ModelElements().end(), CompareElementLayers);
        for (size_t i = 0; i < all.size(); ++i) {
            if (i % 100 == 0)
                screen.Step();
            BuildTubes(all[i]);
        }
        screen.Step();
    }
    SetMouseCursor(0);
    Log("Built Elements Success");

    // Rebuilt rather than appended to: each element with models once, none of an earlier scene.
    ScopedLock lock(ElementLock());
    auto& modelElements = ModelElements();
    modelElements.clear();
    for (Element* element : AllElements())
        if (!element->models.empty())
            modelElements.push_back(element);
    std::stable_sort(modelElements.begin(), modelElements.end(), CompareElementLayers);
    // Clamping after the sort keeps the order, since it never swaps two layers: raw layers -3, 0,
    // 2 become 1, 1, 2.
    for (Element* element : modelElements) {
        // A layer read from a damaged table must not size the layer lists.
        element->layer = std::clamp(element->layer, 1, MaxOutlineLayer);
        MaxLayer = std::max(MaxLayer, element->layer);
    }
    Log("RO Elements Success");
    Log("OWRO: " + std::to_string(modelElements.size()));
    Log("OLL: " + std::to_string(AllElements().size()));

    auto& layers = ElementLayers();
    for (auto& layer : layers)
        layer.clear();
    // One list more than MaxLayer, so that the highest layer is a valid index. List 0 stays empty
    // because layers start at 1; with no model elements it is the only list.
    layers.resize(size_t(MaxLayer) + 1);
    for (Element* element : modelElements)
        layers[size_t(element->layer)].push_back(element);

    // Only elements with models are coloured here. The colour is stored twice so that defaultColor
    // survives a later change of color, such as one from the colour picker.
    for (Element* element : modelElements) {
        const ColorRGBA color = ModelColor(element->id);
        element->color = color;
        element->defaultColor = color;
    }
}
