// Sliders with their pictures loaded: pointer positions against the real end caps, and the
// incremental slider's bar read back with transparent stand-ins of the real picture sizes.
#include "StandardControlsGL.h"
#include "foundation/Resources.h"
#include "gui/Slider.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 260;

struct PictureSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The size of a program picture as it loads.
PictureSize SizeOfPicture(uint16_t id) {
    Texture texture;
    // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
    // returns void.
    EXPECT_TRUE(texture.LoadFromResource(id)) << id;
    const PictureSize size{texture.width, texture.height};
    texture.Release();
    return size;
}

class SliderDrawingTest : public StandardControlsGLTest {
  protected:
    void SetUp() override {
        OpenGuiWindow(Width, Height);
        // Measured once the window is open, since loading a texture needs its GL context. The
        // transparent pictures keep these sizes, so both members stay valid after the table is
        // replaced.
        horizontalCap_ = SizeOfPicture(120);
        verticalCap_ = SizeOfPicture(121);
    }
    void TearDown() override {
        // The table set by UseTransparentSliderPictures points into standIns_, which dies with the
        // fixture, so the program's resources are registered again first.
        RegisterProgramResources();
        StandardControlsGLTest::TearDown();
    }
    // Replaces the slider pictures by fully transparent ones of the same sizes (before any
    // slider of this context loads them).
    void UseTransparentSliderPictures() {
        std::vector<ResourceEntry> table;
        for (uint16_t id = 119; id <= 123; ++id) {
            // Still read from the program's pictures: the new table is set only after the loop.
            const PictureSize size = SizeOfPicture(id);
            standIns_.push_back(MakeTga(size.width, size.height, 0, 0, 0, 0));
            const std::string& bytes = standIns_.back();
            table.push_back(
                ResourceEntry{"RCDATA", id, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
        }
        SetResourceTable(table);
    }

    PictureSize horizontalCap_;
    PictureSize verticalCap_;
    // Owns the picture bytes; the resource entries hold bare pointers into these strings.
    std::vector<std::string> standIns_;
};

TEST_F(SliderDrawingTest, ClicksCountFromTheHalfCaps) {
    // With a cap 1 wide the half cap would be 0 and the first click would land at 49, outside the
    // slider that starts at 50.
    ASSERT_GT(horizontalCap_.width, 1);
    ASSERT_GT(verticalCap_.height, 1);
    struct Case {
        const char* name;
        bool horizontal;
        int along; // the click's coordinate along the track
        float expected;
    };
    // Horizontal: track from x 50 over 200; vertical: from y 20 over 200.
    const int hw = horizontalCap_.width / 2;
    const int vh = verticalCap_.height / 2;
    // With a cap of 16, for example, the horizontal clicks fall at 57 and 243, just beyond the
    // half caps' ends at 58 and 242. The centre gives 0.5 whatever the cap, as (100 - cap / 2) /
    // (200 - cap).
    const Case cases[] = {
        {"before the first half cap", true, 50 + hw - 1, 0.0f},
        {"after the last half cap", true, 250 - hw + 1, 1.0f},
        {"at the centre", true, 150, 0.5f},
        {"before the first half cap", false, 20 + vh - 1, 0.0f},
        {"after the last half cap", false, 220 - vh + 1, 1.0f},
        {"at the centre", false, 120, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.horizontal ? " (horizontal)" : " (vertical)"));
        ResetGuiState(Width, Height);
        TestRoot root(Width, Height);
        ReportingParent form(&root, "Form", 0, 0, Width, Height);
        Slider slider(&form, "S", 20, 50, c.horizontal ? 200 : 16, c.horizontal ? 16 : 200, c.horizontal);
        root.AddChild(&form);
        form.AddChild(&slider);
        // Outside 0 to 10, so that the 0 expected at the low end differs from the start value.
        float value = -5.0f;
        slider.BindValue(&value, 0.0f, 0.0f, 10.0f);
        if (c.horizontal)
            root.Click(c.along, 25);
        else
            root.Click(55, c.along);
        EXPECT_FLOAT_EQ(slider.GetPosition(), c.expected);
        EXPECT_FLOAT_EQ(value, 10.0f * c.expected);
        EXPECT_EQ(form.senders, std::vector<Control*>{&slider});
        // Along the track the fixed width is one picture 122 and two caps; a vertical slider
        // reports its own width of 16.
        EXPECT_EQ(slider.GetFixedWidth(), c.horizontal ? SizeOfPicture(122).width + 2 * horizontalCap_.width : 16);
    }
}

TEST_F(SliderDrawingTest, TheIncrementalBarRunsFromTheHalfCapToTheThumb) {
    UseTransparentSliderPictures();
    struct Case {
        const char* name;
        bool horizontal;
        float position;
        bool disabled;
    };
    const Case cases[] = {
        {"horizontal at 0", true, 0.0f, false},    {"horizontal at 1", true, 1.0f, false},
        {"horizontal at 0.5", true, 0.5f, false},  {"horizontal disabled", true, 1.0f, true},
        {"vertical at 0", false, 0.0f, false},     {"vertical at 1", false, 1.0f, false},
        {"vertical disabled", false, 0.25f, true},
    };
    constexpr int Left = 20;
    constexpr int Top = 30;
    constexpr int Length = 160;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTo(0);
        TestRoot root(Width, Height);
        IncrementalSlider slider(&root, "S", Top, Left, c.horizontal ? Length : 16, c.horizontal ? 16 : Length,
                                 c.horizontal);
        root.AddChild(&slider);
        slider.SetPosition(c.position);
        if (c.disabled)
            slider.Disable();
        root.Draw();
        // The bar in window pixels, ends exclusive.
        int x0, x1, y0, y1;
        if (c.horizontal) {
            const int cw = horizontalCap_.width;
            // With a cap of 16 at 0.5 the bar runs from 20 + 8 = 28 to 20 + 72 + 8 + 2 = 102,
            // where 72 is half of the 144 units of travel.
            x0 = Left + cw / 2;
            x1 = Left + static_cast<int>(c.position * (Length - cw)) + cw / 2 + 2;
            y0 = Top + 16 / 2 - 2;
            y1 = Top + 16 / 2 + 2;
            if (c.position == 0.0f) {
                EXPECT_EQ(x1, x0 + 2);
            }
            // Holds only for an even cap width: 160 - cw + cw / 2 equals 160 - cw / 2 just when
            // halving loses nothing.
            if (c.position == 1.0f) {
                EXPECT_EQ(x1, Left + Length - cw / 2 + 2);
            }
        } else {
            const int ch = verticalCap_.height;
            y0 = Top + ch / 2;
            y1 = Top + static_cast<int>(c.position * (Length - ch)) + ch / 2 + 2;
            x0 = Left + 16 / 2 - 2;
            x1 = Left + 16 / 2 + 2;
        }
        const int shade = c.disabled ? 24 : 255;
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const bool bar = x >= x0 && x < x1 && y >= y0 && y < y1;
                // Covers the whole window, so paint outside the bar fails too. ASSERT ends the
                // test at the first wrong pixel instead of reporting up to 83200 of them.
                ASSERT_TRUE(bar ? IsColor(x, y, shade, shade, shade) : IsColor(x, y, 0, 0, 0)) << x << ", " << y;
            }
        }
    }
}

TEST_F(SliderDrawingTest, ThePicturesAreDrawnInsideTheSlider) {
    TestRoot root(Width, Height);
    Slider slider(&root, "S", 30, 20, 160, 16, true);
    root.AddChild(&slider);
    slider.SetPosition(0.3f);
    root.Draw();
    int lit = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (!IsColor(x, y, 0, 0, 0)) {
                EXPECT_TRUE(x >= 20 && x < 180 && y >= 30 && y < 46) << x << ", " << y;
                ++lit;
            }
    // An empty window would pass the loop, so a minimum of painted pixels is required.
    EXPECT_GT(lit, 50);
}

} // namespace
