/*
 * Saves view settings as attributes of one XML element and reads them back. A table pairs each
 * attribute name with a typed member pointer, and both directions walk that table, so a setting
 * listed there is written and restored without further code. The pointer's type picks the text
 * conversion. Loading resets the whole object first and then overlays the attributes that are
 * present and well formed.
 */
#include "render/DrawSettings.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <variant>

#include "foundation/StringHelpers.h"
#include "gui/DisplayState.h"

namespace {

// A double read back through float keeps single precision, as stored views always did;
// Rotate2DDegrees alone is read as a double.
struct SinglePrecisionDouble {
    double DrawSettings::*field;
};
// Holds the same pointer type as the struct above. The two wrappers differ only as types, which is
// what lets the variant choose a conversion; a bare double member pointer matches no alternative
// and does not compile in the table.
struct FullPrecisionDouble {
    double DrawSettings::*field;
};

using KeyedField =
    std::variant<bool DrawSettings::*, float DrawSettings::*, SinglePrecisionDouble, FullPrecisionDouble>;

// The name is used for writing and for lookup, so renaming one makes a load skip the value in
// files saved earlier and keep the default.
struct Key {
    const char* name;
    KeyedField field;
};

// The saved fields, in the attribute order of the file.
const Key Keys[] = {
    {"Enabled2D", &DrawSettings::Enabled2D},
    {"EnabledThreeSlices", &DrawSettings::EnabledThreeSlices},
    {"Enabled3D", &DrawSettings::Enabled3D},
    {"EnabledWindowing", &DrawSettings::EnabledWindowing},
    {"EnabledSpin", &DrawSettings::EnabledSpin},
    {"TranslateX2D", SinglePrecisionDouble{&DrawSettings::TranslateX2D}},
    {"TranslateY2D", SinglePrecisionDouble{&DrawSettings::TranslateY2D}},
    {"TranslateX3D", SinglePrecisionDouble{&DrawSettings::TranslateX3D}},
    {"TranslateY3D", SinglePrecisionDouble{&DrawSettings::TranslateY3D}},
    {"StereoTranslateX2D", SinglePrecisionDouble{&DrawSettings::StereoTranslateX2D}},
    {"StereoTranslateX3D", SinglePrecisionDouble{&DrawSettings::StereoTranslateX3D}},
    {"ReverseEyes", &DrawSettings::ReverseEyes},
    {"Rotate2DDegrees", FullPrecisionDouble{&DrawSettings::Rotate2DDegrees}},
    {"Zoom2D", &DrawSettings::Zoom2D},
    {"Zoom2DLinked", &DrawSettings::Zoom2DLinked},
    {"Zoom2DHorizontalStretch", &DrawSettings::Zoom2DHorizontalStretch},
    {"Zoom2DVerticalStretch", &DrawSettings::Zoom2DVerticalStretch},
    {"Opacity2DBezierLeft", &DrawSettings::Opacity2DBezierLeft},
    {"Opacity2DBezierRight", &DrawSettings::Opacity2DBezierRight},
    {"Opacity2DScanLeft", &DrawSettings::Opacity2DScanLeft},
    {"Opacity2DScanRight", &DrawSettings::Opacity2DScanRight},
    {"Opacity3DBezier", &DrawSettings::Opacity3DBezier},
    {"Opacity3DScan", &DrawSettings::Opacity3DScan},
    {"Rotate3DHorizontalDegrees", SinglePrecisionDouble{&DrawSettings::Rotate3DHorizontalDegrees}},
    {"Rotate3DVerticalDegrees", SinglePrecisionDouble{&DrawSettings::Rotate3DVerticalDegrees}},
    {"Rotate3DRoll", &DrawSettings::Rotate3DRoll},
    {"ClampRotate3DVerticalDegrees", &DrawSettings::ClampRotate3DVerticalDegrees},
    {"TranslateZ3D", &DrawSettings::TranslateZ3D},
    {"Translate3DOffsetX", SinglePrecisionDouble{&DrawSettings::Translate3DOffsetX}},
    {"Translate3DOffsetY", SinglePrecisionDouble{&DrawSettings::Translate3DOffsetY}},
    {"Translate3DOffsetZ", SinglePrecisionDouble{&DrawSettings::Translate3DOffsetZ}},
    {"DrawModeLineWidth", &DrawSettings::DrawModeLineWidth},
    {"DrawName", &DrawSettings::DrawName},
    {"DrawOutlines", &DrawSettings::DrawOutlines},
    {"DrawCrosshairs", &DrawSettings::DrawCrosshairs},
    {"DrawHoverCrosshairs", &DrawSettings::DrawHoverCrosshairs},
    {"ShowBoundingBox", &DrawSettings::ShowBoundingBox},
    {"DrawProne", &DrawSettings::DrawProne},
    {"ReverseLeftRight", &DrawSettings::ReverseLeftRight},
    {"DrawWireframe", &DrawSettings::DrawWireframe},
};

// Joins several lambdas into one visitor by bringing their call operators into one overload set.
// An alternative added to KeyedField without a matching lambda fails to compile.
template <class... Visitors> struct Overloaded : Visitors... { using Visitors::operator()...; };
template <class... Visitors> Overloaded(Visitors...) -> Overloaded<Visitors...>;

// Only reads the settings. Bools become "1" or "0"; both double wrappers are written alike, since
// they differ only on reading.
std::string SavedText(DrawSettings& settings, const KeyedField& field) {
    return std::visit(Overloaded{
                          [&](bool DrawSettings::*member) { return std::string(settings.*member ? "1" : "0"); },
                          [&](float DrawSettings::*member) { return ToString(static_cast<double>(settings.*member)); },
                          [&](SinglePrecisionDouble member) { return ToString(settings.*member.field); },
                          [&](FullPrecisionDouble member) { return ToString(settings.*member.field); },
                      },
                      field);
}

// Text that fails its check leaves the member untouched, which during a load means the default
// stays.
void Restore(DrawSettings& settings, const KeyedField& field, const std::string& text) {
    std::visit(Overloaded{
                   [&](bool DrawSettings::*member) {
                       // A nonzero integer counts as true, so "2" reads as true and would be saved
                       // again as "1".
                       long long value = 0;
                       if (IsInteger(text) && std::sscanf(text.c_str(), "%lld", &value) == 1)
                           settings.*member = value != 0;
                   },
                   [&](float DrawSettings::*member) {
                       if (IsNumber(text))
                           settings.*member = ToFloat(text);
                   },
                   [&](SinglePrecisionDouble member) {
                       // Going through float rounds the value: "0.1" is stored as about
                       // 0.100000001490116 in the double.
                       if (IsNumber(text))
                           settings.*member.field = ToFloat(text);
                   },
                   [&](FullPrecisionDouble member) {
                       if (IsNumber(text))
                           settings.*member.field = ToDouble(text);
                   },
               },
               field);
}

} // namespace

void DrawSettings::SetDefaults(DrawSettings& settings) {
    // Resets members outside the key table too, so nothing of the earlier view survives.
    settings = DrawSettings{};
    const double width = ConfiguredWidth.load(std::memory_order_relaxed);
    const double height = ConfiguredHeight.load(std::memory_order_relaxed);
    // For a configured size of 1200 by 900 this gives offsets 400 and 300, and a zoom of 675 /
    // 1.732, about 389.7.
    settings.TranslateX2D = width / 3.0;
    settings.TranslateY2D = height / 3.0;
    // sqrt(3): the diagonal of the unit body box until a body area gives its real size.
    settings.Zoom2D = static_cast<float>(height * 0.75 / std::sqrt(3.0));
}

// Returns true on every path, so the result does not tell whether an element was written or found.
// Saving with a null node does nothing, while loading with one still resets the settings to the
// defaults.
bool DrawSettings::SerializeState(DrawSettings& settings, bool save, TiXmlNode* node) {
    if (save) {
        if (node == nullptr)
            return true;
        TiXmlElement element("DrawSettings");
        for (const Key& key : Keys)
            element.SetAttribute(key.name, SavedText(settings, key.field).c_str());
        // TinyXML inserts a copy, so the local element may go out of scope.
        node->InsertEndChild(element);
        return true;
    }
    // Must come before the early return and the loop: a missing element or attribute then yields
    // the default and not a leftover value.
    SetDefaults(settings);
    const TiXmlElement* element = node != nullptr ? node->FirstChildElement("DrawSettings") : nullptr;
    if (element == nullptr)
        return true;
    for (const Key& key : Keys) {
        if (const char* text = element->Attribute(key.name))
            Restore(settings, key.field, text);
    }
    return true;
}
