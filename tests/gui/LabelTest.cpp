// Labels measured with the fixed-advance font (an n-byte text is n wide), their mouse
// handling through real mouse records, "Read This" through a recording speech backend, and
// the shared spacers.
#include "gui/Label.h"
#include "StandardControls.h"
#include "gui/Menu.h"
#include "gui/Spacer.h"
#include "platform/Cursors.h"

namespace {

class LabelTest : public StandardControlTest {};

// Three words of 60 bytes: three lines in a label 100 wide (92 for text).
const std::string ThreeLineText = std::string(60, 'a') + " " + std::string(60, 'b') + " " + std::string(60, 'c');

// The margins add 8 to the measured width. A text of 37 measures 45 and, in a label of width 0,
// becomes 44 + 4 = 48 wide. The three words measure 3 x 60 + 2 spaces + 8 = 190, which does not
// fit into 100, so they wrap to a height of 3 x 16 + 4 = 52.
TEST_F(LabelTest, TheTextSetsTheSize) {
    const struct {
        const char* name;
        int32_t lineHeight;
        int32_t width;
        std::string text;
        int32_t expectedWidth;
        int32_t expectedHeight;
        // 0 for a text that stays on one line: the list is filled when a text is split, so an
        // empty list does not mean an empty text.
        size_t expectedLines;
        // Width of the unwrapped text with margins; it stays 190 after wrapping. In a label of
        // width 0 an empty text and one split by a newline both give 0.
        int32_t expectedMeasured;
    } cases[] = {
        {"width 0 grows to the text, rounded down to 4, + 4", 16, 0, std::string(37, 'x'), 48, 16, 0, 45},
        {"a wrapped text is lines x line height + 4", 16, 100, ThreeLineText, 100, 52, 3, 190},
        {"the same text in a wide label stays one line", 16, 1000, ThreeLineText, 1000, 16, 0, 190},
        {"an empty text is one line high, margins only", 16, 100, "", 100, 16, 0, 8},
        {"an empty text in a label of width 0 measures 0", 15, 0, "", 0, 15, 0, 0},
        {"a newline splits even without a width", 15, 0, "one\ntwo", 0, 34, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The label is measured in its constructor and no Arrange follows, so the font must be in
        // place first.
        UseFont(c.lineHeight);
        Label label(nullptr, "L", 0, 0, c.width, c.text, LabelAlignLeft);
        EXPECT_EQ(label.GetWidth(), c.expectedWidth);
        EXPECT_EQ(label.GetHeight(), c.expectedHeight);
        EXPECT_EQ(label.GetLines().size(), c.expectedLines);
        EXPECT_EQ(label.GetMeasuredWidth(), c.expectedMeasured);
        EXPECT_EQ(label.GetText(), c.text);
    }
}

TEST_F(LabelTest, ArrangingWrapsAgainForANewWidthAndAnEmptyTextLeavesNoLines) {
    Label label(nullptr, "L", 0, 0, 1000, ThreeLineText, LabelAlignLeft);
    EXPECT_EQ(label.GetHeight(), 16);
    label.SetWidth(100);
    // The new width is below the measured 190, so this arrangement has to split the text that
    // fitted on one line before.
    label.Arrange(10, 10);
    EXPECT_EQ(label.GetLines().size(), 3u);
    EXPECT_EQ(label.GetHeight(), 52);
    // No Arrange follows: SetText itself must drop the three old lines and bring the height back
    // from 52 to 16.
    label.SetText("");
    EXPECT_TRUE(label.GetLines().empty());
    EXPECT_EQ(label.GetHeight(), 16);
    EXPECT_EQ(label.GetMeasuredWidth(), 8);
}

TEST_F(LabelTest, ASingleLineLabelShortensItsStoredText) {
    Label label(nullptr, "L", 0, 0, 50, "", LabelAlignLeft);
    // Set before the text, because SetText is what shortens it here.
    label.SetSingleLine(true);
    label.SetText(std::string(100, 'w') + " " + std::string(100, 'v'));
    const std::string shortened = label.GetText();
    // The size is unsigned, so size() - 3 below would wrap around for a shorter text.
    ASSERT_GE(shortened.size(), 3u);
    EXPECT_EQ(shortened.substr(shortened.size() - 3), "...");
    EXPECT_EQ(shortened.substr(0, shortened.size() - 3), std::string(shortened.size() - 3, 'w'));
    // With the fixed advance this allows 41 bytes: at most 38 times 'w' and the three dots. The
    // cut falls inside the first word, so no space and no 'v' may remain.
    EXPECT_LE(TextFont->GetTextWidth(shortened), 50 - 9);
    EXPECT_TRUE(label.GetLines().empty());
    EXPECT_EQ(label.GetHeight(), 16);
    // Widening does not bring the full text back: the owner keeps its own copy.
    label.SetWidth(1000);
    label.Arrange(10, 10);
    EXPECT_EQ(label.GetText(), shortened);
}

TEST_F(LabelTest, LinesArePlacedByAlignment) {
    // The default margins give the numbers below: 4 on the left and right, 2 at the top. The
    // second line lies a line height lower, at 2 + 16 = 18. Right alignment gives 100 - 4 - 37 =
    // 59. Centring leaves the margins out: 101 / 2 - 37 / 2 = 50 - 18 = 32, and for the narrow
    // label 5 - 18 = -13, so a text that is too wide starts left of the label.
    const LabelMargins margins;
    const struct {
        const char* name;
        int32_t alignment;
        int32_t width;
        std::vector<int32_t> lineWidths;
        std::vector<TextPlacement> expected;
    } cases[] = {
        {"left at the left margin, a line height apart", LabelAlignLeft, 100, {37, 20}, {{4, 2}, {4, 18}}},
        {"centre: both halves rounded towards zero", LabelAlignCentre, 101, {37}, {{32, 2}}},
        {"centre of a text wider than the label", LabelAlignCentre, 11, {37}, {{-13, 2}}},
        {"right against the right margin", LabelAlignRight, 100, {37, 96}, {{59, 2}, {0, 18}}},
        {"another alignment draws nothing", 3, 100, {37}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceLabelLines(c.alignment, c.width, margins, 16, c.lineWidths), c.expected);
    }
}

TEST_F(LabelTest, ALabelKeepsItsSizeInLayouts) {
    Label sized(nullptr, "S", 0, 0, 70, "text", LabelAlignLeft);
    // A label with a width of its own ignores the offer of 500; the empty one of width 0 below
    // accepts the 33 it is offered. The height ignores the offer in either case.
    EXPECT_EQ(sized.MeasureWidth(500), 70);
    EXPECT_EQ(sized.GetFixedWidth(), 70);
    EXPECT_EQ(sized.GetFixedHeight(), 16);
    Label empty(nullptr, "E", 0, 0, 0, "", LabelAlignLeft);
    EXPECT_EQ(empty.MeasureWidth(33), 33);
    EXPECT_EQ(empty.MeasureHeight(5), 16);
}

TEST_F(LabelTest, APressMoveAndReleaseOnALabelIsOneClick) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 100, 100, 400, 300);
    Label label(&form, "Caption", 10, 10, 100, "Caption", LabelAlignLeft);
    root.AddChild(&form);
    form.AddChild(&label);
    // Positions add up along the parents: the form starts at 100, 100 and the label 10 further in,
    // so it covers x 110 to 209 and y 110 to 125. Press, move and release all fall inside it.
    root.Press(120, 115);
    root.MoveHeld(125, 116);
    root.Release(125, 116);
    EXPECT_EQ(form.senders, std::vector<Control*>{&label});
    EXPECT_EQ(GetMouseCursorIndex(), 0);
    // A disabled label does not report clicks.
    label.Disable();
    root.Click(120, 115);
    // Still the one report from before the label was disabled.
    EXPECT_EQ(form.senders.size(), 1u);
}

TEST_F(LabelTest, AWheelTurnOverALabelDoesNotReachItsParent) {
    TestRoot root(1280, 1024);
    RecordingControl form(&root, "Form", 0, 0, 400, 300);
    Label label(&form, "Caption", 10, 10, 100, "Caption", LabelAlignLeft);
    Control plain(&form, "Plain", 50, 10, 100, 20);
    root.AddChild(&form);
    form.AddChild(&label);
    form.AddChild(&plain);
    // y 15 lies on the label, which covers y 10 to 25, so the label swallows the turn. The second
    // turn at y 55 lies on the plain control, which starts at 50.
    root.Wheel(20, 15, 1);
    EXPECT_TRUE(form.Handlers().empty());
    // A control with the default wheel handler passes it on.
    root.Wheel(20, 55, 1);
    EXPECT_EQ(form.Handlers(), std::vector<std::string>{"wheel"});
}

class ReadThisTest : public StandardControlTest {
  protected:
    // Right click on the label, then a click on the menu's one row.
    static void ReadThroughMenu(TestRoot& root, int32_t x, int32_t y) {
        root.RightClick(x, y);
        // The right click makes the menu shared by the labels the modal capture, so the following
        // mouse records go to it.
        ASSERT_EQ(ModalCaptureControl.load(), LabelContextMenu());
        Menu* menu = LabelContextMenu();
        root.Move(menu->GetLeft() + 5, menu->GetTop() + 5);
        root.Click(menu->GetLeft() + 5, menu->GetTop() + 5);
        // Choosing the row must also close the menu, or the next right click would still be
        // captured by it.
        EXPECT_EQ(ModalCaptureControl.load(), nullptr);
    }
};

TEST_F(ReadThisTest, ReadThisSpeaksTheLabelsTextOnce) {
    auto speech = std::make_shared<RecordingSpeech>();
    InstallSpeechBackend(speech);
    TestRoot root(1280, 1024);
    Control form(&root, "Form", 0, 0, 600, 400);
    Label a(&form, "A", 10, 10, 200, "First label", LabelAlignLeft);
    Label b(&form, "B", 40, 10, 200, "Second label", LabelAlignCentre);
    root.AddChild(&form);
    form.AddChild(&a);
    form.AddChild(&b);
    // Label a covers y 10 to 25 and label b y 40 to 55, so 15 and 45 pick one each. The second
    // reading appends to the first, which shows that neither text is spoken twice.
    ReadThroughMenu(root, 20, 15);
    EXPECT_EQ(speech->Spoken(), std::vector<std::string>{"First label"});
    ReadThroughMenu(root, 20, 45);
    EXPECT_EQ(speech->Spoken(), (std::vector<std::string>{"First label", "Second label"}));
}

TEST_F(ReadThisTest, ADisabledLabelStillOffersTheMenu) {
    auto speech = std::make_shared<RecordingSpeech>();
    InstallSpeechBackend(speech);
    TestRoot root(1280, 1024);
    Label label(&root, "A", 10, 10, 200, "Disabled text", LabelAlignLeft);
    root.AddChild(&label);
    label.Disable();
    ReadThroughMenu(root, 20, 15);
    // The menu carries the label it was opened for as its user data and still has it after
    // closing.
    EXPECT_EQ(LabelContextMenu()->GetUserData(), &label);
    EXPECT_EQ(speech->Spoken(), std::vector<std::string>{"Disabled text"});
}

TEST_F(ReadThisTest, WithoutABackendNothingIsSpokenAndNothingFails) {
    TestRoot root(1280, 1024);
    Label label(&root, "A", 10, 10, 200, "Silent", LabelAlignLeft);
    root.AddChild(&label);
    // LabelSpeech can be called before a backend is installed; it then reports that it is not
    // ready.
    EXPECT_FALSE(LabelSpeech()->IsReady());
    ReadThroughMenu(root, 20, 15);
    auto speech = std::make_shared<RecordingSpeech>();
    // Installed after the reading on purpose: the list stays empty only if the earlier request was
    // dropped and not kept for a later backend.
    InstallSpeechBackend(speech);
    EXPECT_TRUE(speech->Spoken().empty());
}

TEST_F(ReadThisTest, AMenuOpenForADeletedLabelReadsNothing) {
    auto speech = std::make_shared<RecordingSpeech>();
    InstallSpeechBackend(speech);
    TestRoot root(1280, 1024);
    auto* label = new Label(&root, "A", 10, 10, 200, "Gone", LabelAlignLeft);
    root.AddChild(label);
    root.RightClick(20, 15);
    ASSERT_EQ(LabelContextMenu()->GetUserData(), label);
    // The menu is still open here and holds this label as its user data. Deleting the label has to
    // break that link, or the click below would read freed memory.
    delete label;
    Menu* menu = LabelContextMenu();
    root.Click(menu->GetLeft() + 5, menu->GetTop() + 5);
    EXPECT_TRUE(speech->Spoken().empty());
}

TEST_F(LabelTest, SpacersKeepTheSizeTheyWereBuiltWith) {
    const struct {
        Spacer* spacer;
        const char* name;
        int32_t side;
    } shared[] = {{TinySpacer(), "TinySpacer", 2},
                  {DefaultSpacer(), "DefaultSpacer", 4},
                  {DoubleSpacer(), "DoubleSpacer", 8},
                  {QuadSpacer(), "QuadSpacer", 16}};
    for (const auto& s : shared) {
        EXPECT_EQ(s.spacer->GetName(), s.name);
        // The shared spacers sit in many layouts at once, so a size set through one of them would
        // shift the items of the others. Setting the size must therefore have no effect.
        s.spacer->SetWidth(100);
        s.spacer->SetHeight(100);
        EXPECT_EQ(s.spacer->GetWidth(), s.side);
        EXPECT_EQ(s.spacer->GetFixedWidth(), s.side);
        EXPECT_EQ(s.spacer->GetFixedHeight(), s.side);
        EXPECT_TRUE(IsSharedSpacer(s.spacer));
    }
    Spacer own(nullptr, "Own", 0, 0, 30, 7);
    // A spacer that is not shared refuses a new size too, even when it comes through SetBounds.
    own.SetBounds(1, 2, 300, 300);
    EXPECT_EQ(own.GetWidth(), 30);
    EXPECT_EQ(own.GetFixedHeight(), 7);
    EXPECT_FALSE(IsSharedSpacer(&own));
}

} // namespace
