// The atlas view settings: defaults, saving and restoring.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cmath>

#include "gui/DisplayState.h"
#include "render/DrawSettings.h"

namespace {

// Checks how the view settings get their defaults and how they pass to and from an XML element.
// SetDefaults derives some fields from the global window size and takes the others from the
// struct's initialisers; SerializeState saves when its flag is true and restores when it is false.
// The fixture therefore fixes the window at 1280 x 1024 and puts the earlier size back, so that
// the expected numbers hold and other tests see their own size.
class DrawSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        width_ = ConfiguredWidth.load();
        height_ = ConfiguredHeight.load();
        ConfiguredWidth.store(1280);
        ConfiguredHeight.store(1024);
    }
    void TearDown() override {
        ConfiguredWidth.store(width_);
        ConfiguredHeight.store(height_);
    }

  private:
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// The attribute names in the order they are written. Saving is compared with this list as a whole,
// so a new saved field must be added here at its own position. Fields such as WheelStepsSlices,
// the element lights, the drawing colours and the area-of-interest switches have no key and are
// not kept.
const char* const SavedKeys[] = {
    "Enabled2D",
    "EnabledThreeSlices",
    "Enabled3D",
    "EnabledWindowing",
    "EnabledSpin",
    "TranslateX2D",
    "TranslateY2D",
    "TranslateX3D",
    "TranslateY3D",
    "StereoTranslateX2D",
    "StereoTranslateX3D",
    "ReverseEyes",
    "Rotate2DDegrees",
    "Zoom2D",
    "Zoom2DLinked",
    "Zoom2DHorizontalStretch",
    "Zoom2DVerticalStretch",
    "Opacity2DBezierLeft",
    "Opacity2DBezierRight",
    "Opacity2DScanLeft",
    "Opacity2DScanRight",
    "Opacity3DBezier",
    "Opacity3DScan",
    "Rotate3DHorizontalDegrees",
    "Rotate3DVerticalDegrees",
    "Rotate3DRoll",
    "ClampRotate3DVerticalDegrees",
    "TranslateZ3D",
    "Translate3DOffsetX",
    "Translate3DOffsetY",
    "Translate3DOffsetZ",
    "DrawModeLineWidth",
    "DrawName",
    "DrawOutlines",
    "DrawCrosshairs",
    "DrawHoverCrosshairs",
    "ShowBoundingBox",
    "DrawProne",
    "ReverseLeftRight",
    "DrawWireframe",
};

bool SameColor(const ColorRGBA& a, const ColorRGBA& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Every field compared; doubles exactly.
void ExpectSame(const DrawSettings& a, const DrawSettings& b) {
// The macro puts the field's name into the failure message, and EXPECT lets the comparison go on,
// so one run names each field that differs. Fields are listed by hand: a new one is not compared
// until it gets a line here.
#define OCULENT_SAME(field) EXPECT_EQ(a.field, b.field) << #field
    OCULENT_SAME(WheelStepsSlices);
    OCULENT_SAME(Enabled2D);
    OCULENT_SAME(EnabledThreeSlices);
    OCULENT_SAME(Enabled3D);
    OCULENT_SAME(EnabledWindowing);
    OCULENT_SAME(EnabledSpin);
    OCULENT_SAME(TranslateX2D);
    OCULENT_SAME(TranslateY2D);
    OCULENT_SAME(TranslateX3D);
    OCULENT_SAME(TranslateY3D);
    OCULENT_SAME(StereoTranslateX2D);
    OCULENT_SAME(StereoTranslateX3D);
    OCULENT_SAME(ReverseEyes);
    OCULENT_SAME(Rotate2DDegrees);
    OCULENT_SAME(Zoom2D);
    OCULENT_SAME(Zoom2DLinked);
    OCULENT_SAME(Zoom2DHorizontalStretch);
    OCULENT_SAME(Zoom2DVerticalStretch);
    OCULENT_SAME(Opacity2DBezierLeft);
    OCULENT_SAME(Opacity2DBezierRight);
    OCULENT_SAME(Opacity2DScanLeft);
    OCULENT_SAME(Opacity2DScanRight);
    OCULENT_SAME(Opacity3DBezier);
    OCULENT_SAME(Opacity3DScan);
    OCULENT_SAME(ElementLightA);
    OCULENT_SAME(ElementLightB);
    OCULENT_SAME(ElementLightC);
    OCULENT_SAME(ElementShininess);
    OCULENT_SAME(Rotate3DHorizontalDegrees);
    OCULENT_SAME(Rotate3DVerticalDegrees);
    OCULENT_SAME(Rotate3DRoll);
    OCULENT_SAME(ClampRotate3DVerticalDegrees);
    OCULENT_SAME(MinTranslateZ3D);
    OCULENT_SAME(MaxTranslateZ3D);
    OCULENT_SAME(TranslateZ3D);
    OCULENT_SAME(Translate3DOffsetX);
    OCULENT_SAME(Translate3DOffsetY);
    OCULENT_SAME(Translate3DOffsetZ);
    OCULENT_SAME(DrawModeLineWidth);
    OCULENT_SAME(DrawModeEnabled);
    OCULENT_SAME(DrawModeErase);
    OCULENT_SAME(AreaOfInterestEnabled);
    OCULENT_SAME(AreaOfInterestTriple);
    OCULENT_SAME(AreaOfInterestOnTop);
    OCULENT_SAME(FollowCursor);
    OCULENT_SAME(ShowReservedOutlines);
    OCULENT_SAME(DrawName);
    OCULENT_SAME(DrawOutlines);
    OCULENT_SAME(DrawCrosshairs);
    OCULENT_SAME(DrawHoverCrosshairs);
    OCULENT_SAME(ShowBoundingBox);
    OCULENT_SAME(DrawProne);
    OCULENT_SAME(ReverseLeftRight);
    OCULENT_SAME(DrawWireframe);
#undef OCULENT_SAME
    EXPECT_TRUE(SameColor(a.DrawColor, b.DrawColor));
    EXPECT_TRUE(SameColor(a.DrillColor, b.DrillColor));
}

// Plain construction gives only the initialisers; SetDefaults adds the values that depend on the
// window, so the window size must be set before this is called.
DrawSettings Defaults() {
    DrawSettings settings;
    DrawSettings::SetDefaults(settings);
    return settings;
}

TEST_F(DrawSettingsTest, DefaultsFollowTheWindowAndTheTable) {
    DrawSettings settings;
    // These two fields are changed first to show that SetDefaults resets the whole struct and not
    // just the window-dependent fields.
    settings.Enabled3D = true;
    settings.DrawColor = {1, 2, 3, 4};
    DrawSettings::SetDefaults(settings);
    // A third of each window side: about 426.67 and 341.33. The zoom is 768 / sqrt(3), about
    // 443.4, rounded to float before the exact comparison.
    EXPECT_DOUBLE_EQ(settings.TranslateX2D, 1280.0 / 3.0);
    EXPECT_DOUBLE_EQ(settings.TranslateY2D, 1024.0 / 3.0);
    EXPECT_EQ(settings.Zoom2D, static_cast<float>(1024 * 0.75 / std::sqrt(3.0)));

    DrawSettings expected;
    // The three window-dependent values were checked above, so they are copied over; the
    // comparison then holds the other fields against a freshly constructed struct.
    expected.TranslateX2D = settings.TranslateX2D;
    expected.TranslateY2D = settings.TranslateY2D;
    expected.Zoom2D = settings.Zoom2D;
    ExpectSame(settings, expected);
    // A few table values spelled out, so a changed initialiser shows.
    EXPECT_TRUE(settings.Enabled2D && settings.ClampRotate3DVerticalDegrees && settings.AreaOfInterestOnTop);
    EXPECT_FALSE(settings.Enabled3D || settings.WheelStepsSlices || settings.DrawWireframe);
    EXPECT_EQ(settings.Opacity3DScan, 0.04f);
    EXPECT_EQ(settings.MaxTranslateZ3D, 4.0f);
    EXPECT_EQ(settings.Rotate3DHorizontalDegrees, 30.0);
    EXPECT_TRUE(SameColor(settings.DrawColor, {128, 128, 255, 255}));
    EXPECT_TRUE(SameColor(settings.DrillColor, {128, 255, 128, 255}));
}

TEST_F(DrawSettingsTest, SavingWritesTheKeyedFieldsInOrder) {
    DrawSettings settings = Defaults();
    settings.EnabledSpin = true;
    settings.Opacity3DScan = 0.125f;
    // This field has no key, so setting it must not add an attribute.
    settings.WheelStepsSlices = true;
    TiXmlDocument document;
    // TinyXML inserts a copy of the element and returns a pointer to it; the document owns that
    // copy, so root is valid only while the document lives.
    TiXmlElement* root = document.InsertEndChild(TiXmlElement("View"))->ToElement();
    EXPECT_TRUE(DrawSettings::SerializeState(settings, true, root));

    const TiXmlElement* element = root->FirstChildElement("DrawSettings");
    ASSERT_NE(element, nullptr);
    std::vector<std::string> names;
    // TinyXML keeps attributes in the order they were added, so this walk shows the order of
    // saving.
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
        names.push_back(attribute->Name());
    EXPECT_EQ(names, std::vector<std::string>(std::begin(SavedKeys), std::end(SavedKeys)));
    EXPECT_STREQ(element->Attribute("Enabled2D"), "1");
    EXPECT_STREQ(element->Attribute("EnabledSpin"), "1");
    EXPECT_STREQ(element->Attribute("Enabled3D"), "0");
    // Numbers are written with five decimals, so 426.666... is rounded up in its last digit;
    // switches are written as 1 or 0.
    EXPECT_STREQ(element->Attribute("TranslateX2D"), "426.66667");
    EXPECT_STREQ(element->Attribute("Opacity3DScan"), "0.12500");
    EXPECT_STREQ(element->Attribute("Rotate3DHorizontalDegrees"), "30.00000");
}

TEST_F(DrawSettingsTest, RestoringStartsFromTheDefaults) {
    TiXmlElement root("View");
    TiXmlElement saved("DrawSettings");
    saved.SetAttribute("Enabled3D", "1");
    saved.SetAttribute("Enabled2D", "0");
    saved.SetAttribute("DrawName", "7");
    // Text that is no number must not fail the restore: this switch and TranslateZ3D below end at
    // their defaults, as the comparison with `expected` shows.
    saved.SetAttribute("Zoom2DLinked", "abc");
    saved.SetAttribute("TranslateZ3D", "abc");
    saved.SetAttribute("Rotate3DRoll", "12.5");
    root.InsertEndChild(saved);

    DrawSettings settings = Defaults();
    // Old values that must not survive: two have no saved attribute and the third has an
    // unreadable one, so all three go back to their defaults.
    settings.Opacity2DBezierLeft = 0.9f;
    settings.TranslateX3D = 77;
    settings.Zoom2DLinked = true;
    EXPECT_TRUE(DrawSettings::SerializeState(settings, false, &root));
    DrawSettings expected = Defaults();
    expected.Enabled3D = true;
    expected.Enabled2D = false;
    expected.Rotate3DRoll = 12.5f;
    ExpectSame(settings, expected);

    settings.Opacity2DBezierLeft = 0.9f;
    TiXmlElement empty("View");
    // An element without a DrawSettings child also counts as success and gives the plain defaults,
    // again clearing the 0.9 set just before.
    EXPECT_TRUE(DrawSettings::SerializeState(settings, false, &empty));
    ExpectSame(settings, Defaults());
}

TEST_F(DrawSettingsTest, RestoredDoublesKeepSinglePrecisionExceptTheTwoDimensionalRotation) {
    DrawSettings settings = Defaults();
    settings.TranslateX2D = 123.456789;
    settings.Rotate2DDegrees = 123.456789;
    TiXmlElement root("View");
    DrawSettings::SerializeState(settings, true, &root);
    const char* text = root.FirstChildElement("DrawSettings")->Attribute("TranslateX2D");
    ASSERT_STREQ(text, "123.45679");

    DrawSettings restored;
    DrawSettings::SerializeState(restored, false, &root);
    // The saved text is read through a float although the field is a double. Floats near 123 lie
    // about 0.0000076 apart, so 123.45679 is not met exactly, as the next check confirms.
    // Rotate2DDegrees is read at full double precision.
    EXPECT_EQ(restored.TranslateX2D, static_cast<double>(static_cast<float>(123.45679)));
    EXPECT_NE(restored.TranslateX2D, 123.45679);
    EXPECT_EQ(restored.Rotate2DDegrees, 123.45679);
    // The text 341.33333 and the full quotient round to the same float, so the five decimals lose
    // nothing more here.
    EXPECT_EQ(restored.TranslateY2D, static_cast<double>(static_cast<float>(1024.0 / 3.0)));
}

} // namespace
