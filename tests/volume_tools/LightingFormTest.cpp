/*
 * Sends key codes, a paste and mouse clicks straight to the controls of a lighting form and checks
 * what reaches the atlas view's draw settings. The fixture has the clipboard and the loaded area
 * in place before it builds the form, and releases the form first. Keys go to the focused
 * shininess box one at a time, so a test can look at the setting between two keys. The last test
 * calls the text parser alone, without the fixture.
 */
#include "VolumeToolFormTestSupport.h"

#include <cmath>
#include <optional>

#include "foundation/Clipboard.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "volume_tools/LightingForm.h"

namespace {

constexpr int32_t Enter = 13;
constexpr int32_t Backspace = 8;

// Holds the text in a public member, so a test can lay out what a paste will find without copying
// first. It stays empty until something is set.
class HeldClipboard : public ClipboardBackend {
  public:
    void SetText(const std::string& text) override { held = text; }
    std::optional<std::string> GetRawText() override { return held; }
    std::optional<std::string> held;
};

class LightingFormTest : public VolumeToolFormTest {
  protected:
    void SetUp() override {
        VolumeToolFormTest::SetUp();
        InstallClipboardBackend(clipboard_);
        LoadArea();
        form_ = std::make_unique<LightingForm>(nullptr, "LightingForm", 350, 350, 400, 100);
    }
    // The form goes first, because its sliders are bound to addresses inside the view's draw
    // settings.
    void TearDown() override {
        form_.reset();
        InstallClipboardBackend(nullptr);
        VolumeToolFormTest::TearDown();
    }

    // A reference, so tests both preset and read the setting through it. It goes through view_,
    // not the global AtlasView, and so still works while that is null.
    float& Shininess() { return view_->GetDrawSettings()->ElementShininess; }
    void Type(const std::string& keys) {
        Control::SetFocus(form_->GetShininessBox());
        // Unsigned, so that a byte above 127 would not become a negative key code.
        for (unsigned char c : keys)
            form_->GetShininessBox()->OnKey(c);
    }
    void Key(int32_t code) {
        Control::SetFocus(form_->GetShininessBox());
        form_->GetShininessBox()->OnKey(code);
    }

    std::shared_ptr<HeldClipboard> clipboard_ = std::make_shared<HeldClipboard>();
    std::unique_ptr<LightingForm> form_;
};

TEST_F(LightingFormTest, TypedDigitsSetTheShininessAfterEveryKey) {
    EXPECT_EQ(form_->GetShininessBox()->GetText(), "32.0");
    // Emptied first, or the digits would join the "32.0" already there.
    form_->GetShininessBox()->SetText("");
    Type("1");
    EXPECT_FLOAT_EQ(Shininess(), 1.0f);
    Type("2");
    EXPECT_FLOAT_EQ(Shininess(), 12.0f);
    EXPECT_EQ(form_->GetShininessBox()->GetText(), "12");
}

TEST_F(LightingFormTest, TextsThatAreNoUsablePowerLeaveTheShininessAlone) {
    // Not the 32 the form starts with, so a reset to the default would be noticed too.
    Shininess() = 7.0f;
    // 1e40, beyond the largest float of about 3.4e38.
    const std::string huge = "1" + std::string(40, '0');
    for (const std::string& text :
         {std::string(), std::string("0"), huge, std::string("-5"), std::string("."), std::string("0.0")}) {
        SCOPED_TRACE(text);
        form_->GetShininessBox()->SetText(text);
        Key(Enter);
        EXPECT_FLOAT_EQ(Shininess(), 7.0f);
    }
    // Typed digit by digit, the value grows while a float holds it and then stays finite.
    form_->GetShininessBox()->SetText("");
    Type(huge);
    EXPECT_TRUE(std::isfinite(Shininess()));
    // The longest prefix a float can hold is 1e38, so the value must have kept growing up to
    // there.
    EXPECT_GT(Shininess(), 1e37f);
    Key(Backspace);
    EXPECT_TRUE(std::isfinite(Shininess()));
}

TEST_F(LightingFormTest, TheFilterRefusesSignsAndLettersTypedOrPasted) {
    Shininess() = 7.0f;
    form_->GetShininessBox()->SetText("");
    Type("-a");
    EXPECT_EQ(form_->GetShininessBox()->GetText(), "");
    EXPECT_FLOAT_EQ(Shininess(), 7.0f);
    clipboard_->held = "-5";
    Control::SetFocus(form_->GetShininessBox());
    form_->GetShininessBox()->Paste();
    Key(Enter);
    // Whether the paste is dropped whole or only loses its sign is left open: an empty box and "5"
    // both pass.
    EXPECT_EQ(form_->GetShininessBox()->GetText().find('-'), std::string::npos);
    EXPECT_GT(Shininess(), 0.0f) << "never negative";
}

TEST_F(LightingFormTest, SlidersAreBoundToTheAtlasLightingWithTheTablesDefaults) {
    form_->OnUpdate();
    Slider* ambient = form_->GetAmbientSlider();
    // Compares addresses, not values: the slider has to write into the settings themselves.
    ASSERT_EQ(ambient->GetBoundValue(), &view_->GetDrawSettings()->ElementLightA);
    EXPECT_EQ(form_->GetDiffuseSlider()->GetBoundValue(), &view_->GetDrawSettings()->ElementLightB);
    EXPECT_EQ(form_->GetSpecularSlider()->GetBoundValue(), &view_->GetDrawSettings()->ElementLightC);
    EXPECT_FLOAT_EQ(form_->GetDiffuseSlider()->GetDefaultValue(), 0.15f);
    EXPECT_FLOAT_EQ(form_->GetSpecularSlider()->GetDefaultValue(), 1.0f);

    MouseEventArgs rightEnd;
    rightEnd.x = ambient->GetLeft() + ambient->GetWidth();
    rightEnd.y = ambient->GetTop() + ambient->GetHeight() / 2;
    rightEnd.kind = MouseLeftClick;
    ambient->OnLeftClick(rightEnd);
    EXPECT_FLOAT_EQ(view_->GetDrawSettings()->ElementLightA, 1.0f);
    Menu* menu = ambient->GetContextMenu();
    ASSERT_NE(menu, nullptr);
    menu->SetUserData(ambient);
    Choose(menu, "Set Default");
    // The click left 1.0 here, so 0.6 can only come from the menu entry.
    EXPECT_FLOAT_EQ(view_->GetDrawSettings()->ElementLightA, 0.6f);
}

TEST_F(LightingFormTest, WithoutTheAtlasViewNothingIsBoundOrChanged) {
    // Kept to be put back before the test ends, since the global is shared with other tests.
    DataSynk* view = AtlasView;
    AtlasView = nullptr;
    form_->OnUpdate();
    EXPECT_EQ(form_->GetAmbientSlider()->GetBoundValue(), nullptr);
    form_->GetShininessBox()->SetText("");
    Type("5");
    AtlasView = view;
    EXPECT_FLOAT_EQ(Shininess(), 32.0f);
}

TEST(ShininessFromText, AcceptsOnlyFinitePositiveNumbers) {
    const struct {
        const char* text;
        bool accepted;
        float value;
    } cases[] = {{"32.0", true, 32.0f}, {"0.5", true, 0.5f}, {"0", false, 0},   {"", false, 0},
                 {"-5", false, 0},      {"abc", false, 0},   {"1e99", false, 0}};
    for (const auto& c : cases) {
        // A refused text must leave the caller's value as it was, here 3. "1e99" fits a double but
        // not a float, so it counts as refused.
        float value = 3.0f;
        EXPECT_EQ(ShininessFromText(c.text, value), c.accepted) << c.text;
        EXPECT_FLOAT_EQ(value, c.accepted ? c.value : 3.0f) << c.text;
    }
}

} // namespace
