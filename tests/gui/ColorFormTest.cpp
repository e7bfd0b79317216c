// The colour picker without GL: conversions, the wheel's clicks, sliders, swatches, Save and
// the close box on the bound colour, placement, and the selector that opens it.
#include <gtest/gtest.h>

#include "StandardControls.h"
#include "foundation/TaskQueue.h"
#include "gui/Button.h"
#include "gui/ColorExample.h"
#include "gui/ColorForm.h"
#include "gui/ColorKey.h"
#include "gui/ColorSelector.h"
#include "gui/Label.h"
#include "gui/PictureButton.h"
#include "gui/Slider.h"

namespace {

// Checks the picker's colour arithmetic and the path from wheel, slider or swatch to the bound
// variable. The tests mostly call a control's handler themselves or pass the control to the form's
// EventOccured as sender, so no hit test is involved. Open binds a variable and edits write to it
// at once; Save runs the callback and hides the form, while the close box puts back the colour
// from the opening. Both endings unbind the variable.
bool Same(const ColorRGBA& a, const ColorRGBA& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

std::string Text(const ColorRGBA& c) {
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
           std::to_string(c.alpha);
}

class ColorFormTest : public StandardControlTest {
  protected:
    void SetUp() override {
        StandardControlTest::SetUp();
        form = std::make_unique<ColorForm>(&root, "ColorForm", 20, 20);
        SetSharedColorForm(form.get());
    }
    // The shared pointer is cleared first, so that it does not outlast the form it points to.
    // Queued tasks then run before the base class tears down.
    void TearDown() override {
        SetSharedColorForm(nullptr);
        form.reset();
        MainTaskQueue().RunAll();
        StandardControlTest::TearDown();
    }
    // A click on the wheel at (dx, dy) from its centre, in the form's coordinates.
    void ClickWheel(double dx, double dy) {
        ColorKey* wheel = form->GetWheel();
        MouseEventArgs event;
        event.x = wheel->GetLeft() + wheel->GetRadius() + dx;
        event.y = wheel->GetTop() + wheel->GetRadius() + dy;
        // Calling the handler directly skips the hit test, so a point far outside the wheel, such
        // as (1000, 0), reaches it as well.
        wheel->OnLeftClick(event);
        EXPECT_TRUE(event.handled);
    }
    // Moves the slider, then names it to the form as the sender, which is what makes the form take
    // over the new position.
    void Slide(Slider* slider, float position) {
        slider->MoveTo(position);
        form->EventOccured(slider);
    }

    TestRoot root{1280, 1024};
    std::unique_ptr<ColorForm> form;
    std::vector<std::pair<Control*, ColorRGBA>> callbacks;
    // Stores the colour by value, so later edits in the picker do not change what was recorded.
    // The lambda holds this and must not be called after the fixture is gone; it also needs a
    // non-null colour.
    ColorForm::Callback Record() {
        return [this](Control* requester, ColorRGBA* color) { callbacks.emplace_back(requester, *color); };
    }
};

TEST(ColorKeyConversion, RoundTripsAreExact) {
    ColorKey key(nullptr, "Key", 0, 0, 315, 315);
    std::vector<ColorRGBA> colors = {{255, 0, 0, 255}, {0, 0, 0, 128},     {0, 255, 0, 255},
                                     {0, 0, 255, 255}, {255, 255, 255, 0}, {128, 128, 128, 255}};
    for (const ColorRGBA& color : colors) {
        key.SetFromRGBA(color);
        EXPECT_TRUE(Same(key.GetRGBA(), color)) << Text(color) << " -> " << Text(key.GetRGBA());
    }
    // Hues between the six sectors' starts come back too (a real f, not an integer one).
    key.SetFromRGBA(ColorRGBA{255, 128, 0, 255});
    ColorRGBA orange = key.GetRGBA();
    EXPECT_EQ(orange.red, 255);
    // Green 128 of 255 is a hue of about 60 * 128 / 255 = 30.1 degrees, half way through the first
    // sector. A fraction cut to a whole number would give green 0 or 255, far outside the
    // tolerance.
    EXPECT_NEAR(orange.green, 128, 5);
    EXPECT_EQ(orange.blue, 0);
}

// Components run from 0 to 1 and hue is in degrees. Magenta has two largest components and must
// give 300 whichever is taken: 360 - 60 from red or 240 + 60 from blue. Grey and black have no hue
// and black would divide 0 by 0 for its saturation, so these values are expected as 0.
TEST(ColorKeyConversion, HsvOfTheLargestComponent) {
    struct Case {
        double r, g, b, hue, saturation, value;
    };
    const Case cases[] = {{1, 0, 0, 0, 1, 1},   {0, 1, 0, 120, 1, 1},       {0, 0, 1, 240, 1, 1},
                          {1, 0, 1, 300, 1, 1}, {0.5, 0.5, 0.5, 0, 0, 0.5}, {0, 0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        HsvColor hsv = RgbToHsv(c.r, c.g, c.b);
        EXPECT_DOUBLE_EQ(hsv.hue, c.hue);
        EXPECT_DOUBLE_EQ(hsv.saturation, c.saturation);
        EXPECT_DOUBLE_EQ(hsv.value, c.value);
    }
}

// A wheel of 1 by 1 leaves no usable radius to divide the distance by. The saturation must be
// exactly 0 even for a point off the centre; an infinity or NaN would fail the comparison.
TEST(ColorKeyConversion, TinyWheelGivesGreyInsteadOfDividingByZero) {
    ColorKey key(nullptr, "Key", 0, 0, 1, 1);
    MouseEventArgs event;
    event.x = 5;
    event.y = 7;
    key.OnLeftClick(event);
    EXPECT_EQ(key.saturation, 0.0f);
}

TEST_F(ColorFormTest, WheelCentreGivesGreyTimesValueAndBeyondTheRimFullSaturation) {
    ColorRGBA bound{10, 20, 30, 255};
    form->Open(&bound, nullptr, nullptr);
    Slide(form->GetBrightnessSlider(), 0.5f);
    ClickWheel(0, 0);
    EXPECT_EQ(form->GetWheel()->saturation, 0.0f);
    // With saturation 0 only the brightness counts: 0.5 * 255 = 127.5, cut to 127 in each
    // component. Alpha stays at 255.
    EXPECT_TRUE(Same(bound, ColorRGBA{127, 127, 127, 255})) << Text(bound);
    EXPECT_EQ(form->GetComponentLabel(0)->GetText(), "127");

    Slide(form->GetBrightnessSlider(), 1.0f);
    ClickWheel(1000, 0); // far right: hue 0, clamped to the rim
    EXPECT_EQ(form->GetWheel()->saturation, 1.0f);
    EXPECT_TRUE(Same(bound, ColorRGBA{255, 0, 0, 255})) << Text(bound);
}

TEST_F(ColorFormTest, SlidersAndSwatchesChangeTheBoundColourAtOnce) {
    ColorRGBA bound{255, 0, 0, 255};
    form->Open(&bound, nullptr, nullptr);
    EXPECT_FLOAT_EQ(form->GetBrightnessSlider()->GetPosition(), 1.0f);
    EXPECT_FLOAT_EQ(form->GetOpacitySlider()->GetPosition(), 1.0f);
    Slide(form->GetOpacitySlider(), 0.5f);
    EXPECT_EQ(bound.alpha, 127);
    Slide(form->GetBrightnessSlider(), 0.0f);
    EXPECT_TRUE(Same(bound, ColorRGBA{0, 0, 0, 127})) << Text(bound);

    const float angle = form->GetWheel()->angle;
    ColorExample* cyan = form->GetSwatches()[9];
    EXPECT_EQ(cyan->GetToolTip(), "Cyan");
    MouseEventArgs click;
    cyan->OnLeftClick(click);
    // A swatch replaces the whole colour: alpha goes from 127 back to 255 and the brightness of 0
    // no longer applies.
    EXPECT_TRUE(Same(bound, ColorRGBA{0, 255, 255, 255}));
    EXPECT_EQ(form->GetWheel()->angle, angle); // the wheel stays
    EXPECT_EQ(form->GetSwatches().size(), 18u);
}

TEST_F(ColorFormTest, SaveCallsBackThenHidesAndTheCloseBoxRestores) {
    Control requester(nullptr, "Requester", 0, 0, 10, 10);
    ColorRGBA bound{0, 0, 255, 255};
    form->Open(&bound, &requester, Record());
    EXPECT_FALSE(form->IsHidden());
    form->EventOccured(form->GetSwatches()[0]);
    form->EventOccured(form->GetSaveButton());
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0].first, &requester);
    EXPECT_TRUE(Same(callbacks[0].second, ColorRGBA{255, 0, 0, 255}));
    EXPECT_TRUE(form->IsHidden());

    ColorRGBA other{1, 2, 3, 4};
    form->Open(&other, &requester, Record());
    form->EventOccured(form->GetSwatches()[5]);
    EXPECT_TRUE(Same(other, ColorRGBA{0, 255, 0, 255}));
    form->EventOccured(form->GetCloseBox());
    // The colour from the opening comes back with its alpha of 4, and the callback count below
    // stays at 1 because closing does not call back.
    EXPECT_TRUE(Same(other, ColorRGBA{1, 2, 3, 4}));
    EXPECT_TRUE(form->IsHidden());
    EXPECT_EQ(callbacks.size(), 1u);
}

// The next requester sets the picker's colour before it opens it: a variable bound by an earlier
// opening must keep the colour it was left with, whichever way that opening ended.
TEST_F(ColorFormTest, SetColorAfterSaveOrCloseLeavesTheEarlierVariableAlone) {
    struct Case {
        const char* name;
        bool save;
        ColorRGBA left;
    };
    // Both cases pick the red swatch first. Save keeps red in the variable, while the close box
    // brings back the colour it had at the opening.
    const Case cases[] = {{"Save", true, ColorRGBA{255, 0, 0, 255}}, {"close box", false, ColorRGBA{1, 2, 3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorRGBA a{1, 2, 3, 4};
        form->Open(&a, nullptr, Record());
        form->EventOccured(form->GetSwatches()[0]);
        // The two buttons have different pointer types, so both are cast to Control* to give the
        // conditional expression one type.
        form->EventOccured(c.save ? static_cast<Control*>(form->GetSaveButton())
                                  : static_cast<Control*>(form->GetCloseBox()));
        EXPECT_EQ(form->GetBoundColor(), nullptr);
        form->SetColor(ColorRGBA{7, 7, 7, 7});
        EXPECT_TRUE(Same(a, c.left)) << Text(a);
        // Opening without a colour must not revive the earlier binding either, so the green swatch
        // picked next may not reach the variable.
        form->Open(nullptr, nullptr, nullptr);
        form->EventOccured(form->GetSwatches()[5]);
        EXPECT_TRUE(Same(a, c.left)) << Text(a);
        form->EventOccured(form->GetCloseBox());
    }
}

// Rows ask in Save's callback whether the picker works for them; a callback that opens the
// picker again keeps its own binding.
TEST_F(ColorFormTest, SavesCallbackSeesThePickerStillBoundAndMayBindAnother) {
    ColorRGBA a{1, 2, 3, 4};
    ColorRGBA next{5, 6, 7, 8};
    ColorRGBA* seen = nullptr;
    bool shown = false;
    form->Open(&a, nullptr, [&](Control*, ColorRGBA*) {
        seen = form->GetBoundColor();
        shown = !form->IsHidden();
    });
    form->EventOccured(form->GetSaveButton());
    EXPECT_EQ(seen, &a);
    EXPECT_TRUE(shown);
    EXPECT_EQ(form->GetBoundColor(), nullptr);

    // The callback opens the picker again from within Save. Save must therefore not unbind blindly
    // after the callback returns, or it would drop the new variable.
    form->Open(&a, nullptr, [&](Control*, ColorRGBA*) { form->Open(&next, nullptr, nullptr); });
    form->EventOccured(form->GetSaveButton());
    EXPECT_EQ(form->GetBoundColor(), &next);
    // Ends the binding to next before that local goes out of scope.
    form->EventOccured(form->GetCloseBox());
}

TEST_F(ColorFormTest, OpenedWithoutAColourWritesOnlyThroughTheCallback) {
    ColorRGBA untouched{9, 9, 9, 9};
    // One opening with a variable comes first, so that a binding left over from it would show when
    // the swatch is picked later.
    form->Open(&untouched, nullptr, nullptr);
    form->EventOccured(form->GetCloseBox());
    form->Open(nullptr, nullptr, Record());
    EXPECT_TRUE(Same(form->GetPreviousColor()->color, ColorRGBA{0, 0, 0, 255}));
    form->EventOccured(form->GetSwatches()[3]);
    form->EventOccured(form->GetSaveButton());
    EXPECT_TRUE(Same(untouched, ColorRGBA{9, 9, 9, 9}));
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_TRUE(Same(callbacks[0].second, ColorRGBA{255, 128, 0, 255}));
}

// Open itself moves the form: from left 1270 and top 1000 it has to end flush with the right and
// bottom edges of the 1280 by 1024 root.
TEST_F(ColorFormTest, OpenedNearTheEdgesMovesFullyOnScreen) {
    form->SetLeft(1270);
    form->SetTop(1000);
    form->Open(nullptr, nullptr, nullptr);
    EXPECT_EQ(form->GetLeft() + form->GetWidth(), 1280);
    EXPECT_EQ(form->GetTop() + form->GetHeight(), 1024);
    EXPECT_GE(form->GetLeft(), 0);
}

// The 40 by 40 passed to the constructor gives way to a fixed 16 by 16. A click opens the form
// registered in SetUp and binds it to the selector's colour; on Save the parent is told, with the
// selector as sender.
TEST_F(ColorFormTest, SelectorIsOneLineHighOpensTheFormAndSaveTellsItsParent) {
    ReportingParent parent(nullptr, "P", 0, 0, 200, 200);
    ColorRGBA bound{5, 6, 7, 255};
    ColorSelector selector(&parent, "Selector", 10, 10, 40, 40, &bound);
    parent.AddChild(&selector);
    EXPECT_EQ(selector.GetFixedHeight(), 16);
    EXPECT_EQ(selector.GetFixedWidth(), 16);
    MouseEventArgs click;
    click.x = 20;
    click.y = 20;
    selector.OnLeftClick(click);
    EXPECT_TRUE(click.handled);
    EXPECT_FALSE(form->IsHidden());
    EXPECT_EQ(form->GetBoundColor(), &bound);
    form->EventOccured(form->GetSwatches()[10]);
    EXPECT_TRUE(Same(bound, ColorRGBA{0, 0, 255, 255}));
    form->EventOccured(form->GetSaveButton());
    EXPECT_EQ(parent.senders, std::vector<Control*>{&selector});
    parent.RemoveChild(&selector);
}

} // namespace
