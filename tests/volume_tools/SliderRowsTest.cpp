// The tool windows that put a caption and a slider in one row centre the slider vertically on
// its caption: with the forms laid out as the root document makes them, the centres of the two
// rectangles (where they are drawn) lie within 2 units of each other.
#include "VolumeToolFormTestSupport.h"

#include <cmath>
#include <functional>
#include <utility>

#include "gui/Label.h"
#include "gui/Slider.h"
#include "volume_tools/DisplacementForm.h"
#include "volume_tools/DrillForm.h"
#include "volume_tools/LightingForm.h"

namespace {

// The form's first child of that kind and name (the drill's slider shares its name with a toggle).
template <class Kind> Kind* ChildNamed(Control& form, const std::string& name) {
    for (Control* child : form.GetChildren()) {
        if (auto* found = dynamic_cast<Kind*>(child); found && child->GetName() == name)
            return found;
    }
    return nullptr;
}

// In the form's units: caption and slider are both the form's children.
double VerticalCentre(Control& control) {
    return control.GetTop() + control.GetHeight() / 2.0;
}

class SliderRowsTest : public VolumeToolFormTest {};

TEST_F(SliderRowsTest, EverySliderIsCentredOnItsCaption) {
    struct Case {
        const char* form;
        std::function<std::unique_ptr<Form>()> make;
        // Caption and slider names, one pair a row.
        std::vector<std::pair<const char*, const char*>> rows;
    };
    // The root document's sizes.
    const Case cases[] = {
        {"LightingForm",
         [] { return std::make_unique<LightingForm>(nullptr, "LightingForm", 350, 350, 400, 100); },
         {{"LabelAmbience", "SliderAmbience"}, {"LabelDiffuse", "SliderDiffuse"}, {"LabelSpecular", "SliderSpecular"}}},
        {"DisplacementForm",
         [] { return std::make_unique<DisplacementForm>(nullptr, "DisplacementForm", 532, 0, 400, 100); },
         {{"LabelAmplitude", "Amplitude"}, {"LabelSlopeEdge", "Infiltration"}}},
        {"DrillForm",
         [] { return std::make_unique<DrillForm>(nullptr, "DrillForm", 312, 440, 100, 100); },
         {{"RadiusLabel", "DestinationButton"}}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Form> form = c.make();
        for (const auto& [captionName, sliderName] : c.rows) {
            SCOPED_TRACE(std::string(c.form) + ": " + captionName + " and " + sliderName);
            Label* caption = ChildNamed<Label>(*form, captionName);
            Slider* slider = ChildNamed<Slider>(*form, sliderName);
            ASSERT_NE(caption, nullptr);
            ASSERT_NE(slider, nullptr);
            ASSERT_GT(caption->GetHeight(), 0);
            ASSERT_GT(slider->GetHeight(), 0);
            EXPECT_LE(std::abs(VerticalCentre(*slider) - VerticalCentre(*caption)), 2.0)
                << "caption top " << caption->GetTop() << " height " << caption->GetHeight() << ", slider top "
                << slider->GetTop() << " height " << slider->GetHeight();
            EXPECT_GT(slider->GetLeft(), caption->GetLeft()) << "the slider follows its caption";
        }
    }
}

} // namespace
