/*
 * Checks which windows the root document makes, in what order and where. CreateCoreForms comes
 * first and leaves the agreement showing; the answer passed to OnAgreementClosed then decides
 * whether the tool windows follow. Forms are looked up by name through FindToolForm and compared
 * as whole rectangles where possible. Showing a form changes its place among the children, so
 * order is compared for hidden forms alone.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ShellTestSupport.h"
#include "app/EULAForm.h"
#include "app/FormCreation.h"
#include "app/GLDocument.h"
#include "app/Globals.h"
#include "gui/ColorForm.h"
#include "gui/MatrixForm.h"
#include "gui/MessageBoxForm.h"
#include "gui/ProgressBarForm.h"
#include "gui/TextureOculentForm.h"

namespace {

// The order is top, left, width, height, the same as in the form constructors, so top comes before
// left in every literal below.
struct Bounds {
    int32_t top, left, width, height;
    bool operator==(const Bounds&) const = default;
};

// A missing form gives -1 in all four fields, which turns a wrong name into a failed comparison
// instead of a null access.
Bounds BoundsOf(const char* name) {
    Form* form = FindToolForm(name);
    if (!form)
        return Bounds{-1, -1, -1, -1};
    return Bounds{form->GetTop(), form->GetLeft(), form->GetWidth(), form->GetHeight()};
}

// The hidden children in child order (showing a form raises it to the front).
std::vector<std::string> HiddenChildNames(Control& root) {
    std::vector<std::string> names;
    for (Control* child : root.GetChildren()) {
        if (child->IsHidden())
            names.push_back(child->GetName());
    }
    return names;
}

// Works on its own copy and keeps the order of what remains, so the result can be compared
// directly with the child order.
std::vector<std::string> Without(std::vector<std::string> names, const std::vector<std::string>& shown) {
    std::erase_if(names,
                  [&](const std::string& name) { return std::find(shown.begin(), shown.end(), name) != shown.end(); });
    return names;
}

class FormCreationTest : public ShellTest {};

TEST_F(FormCreationTest, CoreFormsHaveTheirNamesOrderAndPlacesNoSmallerThanTheirControlsAndTheAgreementIsShown) {
    GLDocument root;
    root.CreateCoreForms();
    EXPECT_EQ(HiddenChildNames(root), CoreFormNames());
    EXPECT_EQ(root.GetChildren().front()->GetName(), "EULAForm") << "shown in front";

    // 512 is half of the 1024 high root and 16 the bar's height, so the top is 504 and the bar
    // sits in the vertical middle.
    EXPECT_EQ(BoundsOf("ProgressBarForm").top, 512 - 16 / 2);
    EXPECT_EQ(BoundsOf("ProgressBarForm").left, 480);
    EXPECT_EQ(BoundsOf("ProgressBarForm").width, 300);
    EXPECT_EQ(ProgressForm.get(), FindToolForm("ProgressBarForm"));
    // 924 plus the height of 100 gives 1024, the bottom of the root. The widths 250 and 45 that
    // the capture tests pass come out here as 252 and 48, the next multiples of four.
    EXPECT_EQ((Bounds{924, 0, 252, 100}), BoundsOf("CaptureForm")) << "at the bottom edge, width rounded up";
    EXPECT_EQ((Bounds{150, 150, 48, 20}), BoundsOf("CaptureModeForm"));
    EXPECT_EQ((Bounds{250, 250, 500, 500}), BoundsOf("ColorForm")) << "its own size: 350 x 250 cannot hold its controls";
    EXPECT_NE(dynamic_cast<ColorForm*>(FindToolForm("ColorForm")), nullptr);
    EXPECT_EQ(SharedColorForm(), FindToolForm("ColorForm")) << "the shared colour picker";
    EXPECT_EQ(SharedMessageForm(), FindToolForm("MessageBox"));
    EXPECT_EQ(BoundsOf("MessageBox").left, 320) << "the shared form centres itself when shown";
    EXPECT_EQ((Bounds{256, 320, 640, 512}), BoundsOf("EULAForm"));
    EXPECT_FALSE(FindToolForm("EULAForm")->IsHidden());
    for (const char* name : {"CaptureForm", "CaptureModeForm", "ColorForm", "ConfigForm"})
        EXPECT_TRUE(FindToolForm(name)->IsHidden()) << name;
}

TEST_F(FormCreationTest, DeclineEndsTheLoopWithoutToolWindows) {
    GLDocument root;
    root.CreateCoreForms();
    // Counted before the answer, so that an equal count afterwards shows that declining made no
    // tool window.
    const size_t coreCount = root.GetChildren().size();
    testing_support::TestLog log;
    root.OnAgreementClosed(5);
    EXPECT_NE(log.Text().find("User declined the terms of the agreement"), std::string::npos);
    EXPECT_FALSE(RunningFlag.load());
    EXPECT_EQ(root.GetChildren().size(), coreCount);
}

TEST_F(FormCreationTest, AcceptMakesEveryToolWindowOnceInPlaceNoSmallerThanItsControls) {
    GLDocument root;
    root.CreateCoreForms();
    testing_support::TestLog log;
    // 4 is the number sent by the Accept button.
    root.OnAgreementClosed(4);
    EXPECT_NE(log.Text().find("User accepted the terms of the agreement"), std::string::npos);
    EXPECT_NE(log.Text().find("Make Synk"), std::string::npos);
    EXPECT_TRUE(RunningFlag.load());
    const size_t count = root.GetChildren().size();
    // The same answer again must not make a second set; the child count is compared because names
    // alone would not show duplicates.
    root.OnAgreementClosed(4);
    EXPECT_EQ(root.GetChildren().size(), count) << "made once";

    std::vector<std::string> expected = CoreFormNames();
    for (const std::string& name : ToolFormNames())
        expected.push_back(name);
    // The core forms come first and the tool forms after them, in the order of their name lists.
    // The two left out are shown by now and so are missing from the hidden children.
    EXPECT_EQ(HiddenChildNames(root), Without(expected, {"SearchForm", "BodyAreaSelectionForm"}));

    EXPECT_EQ((Bounds{0, 0, 1280, 20}), BoundsOf("SearchForm"));
    EXPECT_FALSE(FindToolForm("SearchForm")->IsHidden());
    EXPECT_FALSE(FindToolForm("BodyAreaSelectionForm")->IsHidden());
    // Centred in 1280 x 1024: (1024 - 200) / 2 is 412 and (1280 - 500) / 2 is 390.
    EXPECT_EQ((Bounds{412, 390, 500, 200}), BoundsOf("BodyAreaSelectionForm"));
    EXPECT_EQ((Bounds{30, 10, 640, 480}), BoundsOf("HTMLForm"));
    // Only the top is compared here; the other three numbers of the literal play no part.
    EXPECT_EQ((Bounds{30, 125, 1032, 1032}.top), BoundsOf("KeyAlignForm").top);
    EXPECT_EQ((Bounds{512, 640, 400, 200}), BoundsOf("MatrixForm")) << "a zero placement size keeps its own";
    EXPECT_NE(dynamic_cast<MatrixForm*>(FindToolForm("MatrixForm")), nullptr);
    EXPECT_EQ((Bounds{120, 120, 300, 400}), BoundsOf("TextureOculentForm")) << "its own size: 240 x 240 cannot hold its controls";
    EXPECT_NE(dynamic_cast<TextureOculentForm*>(FindToolForm("TextureOculentForm")), nullptr);
    EXPECT_EQ(BoundsOf("ClipPlaneForm").top, 360);
    EXPECT_EQ(BoundsOf("DrawToolsForm").top, 30) << "moved under the tool bar after the shader editor";
    // 1024 - 20 - 25 leaves a height of 979.
    EXPECT_EQ(BoundsOf("InfoForm").height, 1024 - 20 - 25) << "after the report";
    EXPECT_EQ(BoundsOf("AreaOfInterestPreviewForm").height, 824 - 20 - 20);
    EXPECT_EQ(BoundsOf("AreaOfInterestForm").left, 138);
    EXPECT_EQ(BoundsOf("OpacityForm").top, 1024 - 100);
    EXPECT_EQ((Bounds{128, 0, 1280, 768}), BoundsOf("VolumeForm"));
    EXPECT_TRUE(FindToolForm("VolumeForm")->IsHidden());
    EXPECT_TRUE(FindToolForm("SegmentForm")->IsHidden());
    // Centred as well: (1024 - 600) / 2 is 212 and (1280 - 800) / 2 is 240.
    EXPECT_EQ((Bounds{212, 240, 800, 600}), BoundsOf("IGTLForm"));
    EXPECT_EQ((Bounds{10, 670, 600, 1004}), BoundsOf("ShaderEditorForm"));
    EXPECT_EQ(FindToolForm("LogicForm")->GetText(), "LogicForm") << "a stand-in names itself";
}

TEST_F(FormCreationTest, ARegisteredFactoryReplacesTheStandIn) {
    // A type of its own lets dynamic_cast tell whether the registered factory made the form. It
    // adds nothing else to Form.
    struct Marked : Form {
        using Form::Form;
    };
    // Has to be in place before OnAgreementClosed, which is where the tool windows are made.
    RegisterToolForm("LogicForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* { return new Marked(parent, name, top, left, width, height, true); });
    GLDocument root;
    root.CreateCoreForms();
    root.OnAgreementClosed(0);
    // The registration outlives the root, so it is taken back as soon as the forms exist;
    // otherwise later tests would get this factory too.
    UnregisterToolForm("LogicForm");
    EXPECT_NE(dynamic_cast<Marked*>(FindToolForm("LogicForm")), nullptr);
    EXPECT_EQ((Bounds{75, 75, 600, 600}), BoundsOf("LogicForm"));
}

TEST_F(FormCreationTest, AnyOtherAnswerMakesTheToolWindowsWithoutALine) {
    GLDocument root;
    root.CreateCoreForms();
    testing_support::TestLog log;
    // 0 is neither accept (4) nor decline (5). The tool windows are made as after accepting, but
    // no line about the terms is logged.
    root.OnAgreementClosed(0);
    EXPECT_EQ(log.Text().find("the terms of the agreement"), std::string::npos);
    EXPECT_NE(FindToolForm("RTForm"), nullptr);
}

} // namespace
