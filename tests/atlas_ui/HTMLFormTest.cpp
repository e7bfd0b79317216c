// The content browser's history, its keeping on screen, the handed-over pages and their slot,
// and its log lines.
#include <tinyxml.h>

#include "KnowledgeTestSupport.h"
#include "TestLog.h"
#include "atlas_ui/HTMLForm.h"
#include "gui/PictureButton.h"

namespace {

// Drives the content browser through Navigate, ShowText, its buttons and the showPageText hook,
// then checks its history, title, position and page. The history is a list of ids with an index: a
// new id cuts off what lies after the index and is appended, while Back and Forward only move the
// index. A handed-over text replaces the page without entering the list, and the text control then
// reports element -1. Page items are built in the control's OnUpdate, so tests call it before they
// read them.
class HTMLFormTest : public KnowledgeTest {
  protected:
    void SetUp() override {
        KnowledgeTest::SetUp();
        form = std::make_unique<HTMLForm>(nullptr, "HTMLForm", 50, 50, 400, 300);
    }
    void TearDown() override {
        // The form goes before the base fixture is torn down, because its destruction still clears
        // the showPageText hook.
        form.reset();
        KnowledgeTest::TearDown();
    }
    // Turns a step into a button event or a navigation. Whatever is not a button name goes to
    // std::stoi, which throws on text that is no number, so a misspelt name fails the test.
    void Press(const std::string& button) {
        if (button == "Back")
            form->EventOccured(form->GetBackButton());
        else if (button == "Forward")
            form->EventOccured(form->GetForwardButton());
        else if (button == "Refresh")
            form->EventOccured(form->GetRefreshButton());
        else
            form->Navigate(std::stoi(button));
    }

    std::unique_ptr<HTMLForm> form;
};

// In the first case 5, 6, 7 leave the index at 2 and two Backs bring it to 0. Navigating to 9 then
// drops 6 and 7, which gives {5, 9} with index 1.
TEST_F(HTMLFormTest, TheHistoryFollowsNavigationBackAndForward) {
    const struct {
        const char* name;
        std::vector<std::string> steps;
        std::vector<int32_t> history;
        int32_t index;
        int32_t shown;
    } cases[] = {
        {"a new id after going back drops the later ones", {"5", "6", "7", "Back", "Back", "9"}, {5, 9}, 1, 9},
        {"the same id again only reloads", {"5", "6", "6"}, {5, 6}, 1, 6},
        {"Back at the start does nothing", {"5", "Back"}, {5}, 0, 5},
        {"Forward at the end does nothing", {"5", "6", "Forward"}, {5, 6}, 1, 6},
        {"Back then Forward", {"5", "6", "Back", "Forward"}, {5, 6}, 1, 6},
        {"Refresh reloads the current page", {"5", "6", "Back", "Refresh"}, {5, 6}, 0, 5},
        {"nothing yet", {"Back", "Forward"}, {}, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case, so every case starts with an empty history and index -1.
        form = std::make_unique<HTMLForm>(nullptr, "HTMLForm", 50, 50, 400, 300);
        for (const std::string& step : c.steps)
            Press(step);
        EXPECT_EQ(form->GetHistory(), c.history);
        EXPECT_EQ(form->GetHistoryIndex(), c.index);
        EXPECT_EQ(form->GetTextControl()->GetCurrentElement(), c.shown);
    }
}

TEST_F(HTMLFormTest, NavigatingShowsTheFormWithTheWaitingPageAndLogs) {
    testing_support::TestLog log;
    EXPECT_TRUE(form->IsHidden());
    form->Navigate(5);
    EXPECT_FALSE(form->IsHidden());
    EXPECT_NE(log.Text().find("Navigate To URL (UID=5)"), std::string::npos);
    form->GetTextControl()->OnUpdate();
    const std::vector<std::string> names = ItemNames(*form->GetTextControl());
    // Stops the test before names[2] could read past the end of a shorter list.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "Label");
    EXPECT_EQ(names[2], "ElementLink");
}

TEST_F(HTMLFormTest, TheTitleBecomesTheStructuresNameWhileTheAtlasViewExists) {
    NameStructure(5, "Kidney");
    form->SetText("Before");
    form->Navigate(5);
    // Structure 5 already has a name, but without the atlas view the title stays as it was.
    EXPECT_EQ(form->GetText(), "Before");
    MakeAtlasView();
    // This test gives structure 6 no name, so the title is kept even with the view present.
    form->Navigate(6);
    EXPECT_EQ(form->GetText(), "Before");
    form->Navigate(5);
    EXPECT_EQ(form->GetText(), "Kidney");
}

// Top and left are corrected separately, each to 100. Left 1080 leaves 200 of 1280 pixels on the
// screen and stays, while 1081 leaves 199 and is moved. Top -5 and top 1014 both go back to 100,
// and 0, 0 is kept.
TEST_F(HTMLFormTest, AFormOffTheScreenComesBack) {
    const struct {
        int32_t top;
        int32_t left;
        int32_t expectedTop;
        int32_t expectedLeft;
    } cases[] = {
        {-5, 50, 100, 50},           {1024 - 10, 50, 100, 50},
        {200, -250, 200, 100},       {200, 1280 - 200, 200, 1280 - 200},
        {200, 1280 - 199, 200, 100}, {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + ", " + std::to_string(c.left));
        form->SetTop(c.top);
        form->SetLeft(c.left);
        // The width matters for the left edge: at -250 a form 400 wide shows only 150 pixels and
        // is brought back.
        form->SetWidth(400);
        form->Navigate(5);
        EXPECT_EQ(form->GetTop(), c.expectedTop);
        EXPECT_EQ(form->GetLeft(), c.expectedLeft);
    }
}

TEST_F(HTMLFormTest, AHandedOverPageLeavesTheHistoryAndRefreshBuildsItAgain) {
    form->Navigate(5);
    form->ShowText("First line<br>Second line");
    EXPECT_EQ(form->GetHistory(), (std::vector<int32_t>{5}));
    TextControl* page = form->GetTextControl();
    EXPECT_EQ(page->GetCurrentElement(), -1);
    page->OnUpdate();
    EXPECT_EQ(ItemTexts(*page), (std::vector<std::string>{"First line", "Second line"}));
    // Overwrites the control behind the form's back, so Refresh passes only if the form kept the
    // handed-over text and builds the page from it, not from id 5.
    page->BuildPage("something else");
    Press("Refresh");
    EXPECT_EQ(form->GetHistory(), (std::vector<int32_t>{5}));
    page->OnUpdate();
    EXPECT_EQ(ItemTexts(*page), (std::vector<std::string>{"First line", "Second line"}));
    EXPECT_EQ(page->GetCurrentElement(), -1);
}

TEST_F(HTMLFormTest, TheShowTextSlotLivesAsLongAsTheForm) {
    ASSERT_TRUE(GetAtlasHooks().showPageText);
    // The first argument becomes the title and the second the page, and the hidden form is shown.
    GetAtlasHooks().showPageText("Search: kidney", "Kidney<br>Renal pelvis");
    EXPECT_EQ(form->GetText(), "Search: kidney");
    EXPECT_FALSE(form->IsHidden());
    form->GetTextControl()->OnUpdate();
    EXPECT_EQ(ItemTexts(*form->GetTextControl()), (std::vector<std::string>{"Kidney", "Renal pelvis"}));
    // Destroying the form must empty the slot, or a later call would reach a form that no longer
    // exists.
    form.reset();
    EXPECT_FALSE(GetAtlasHooks().showPageText);
}

TEST_F(HTMLFormTest, TheCloseBoxHidesAndOtherSendersAreIgnored) {
    form->Navigate(5);
    // The text control is a sender the form does not act on, so the form stays visible.
    form->EventOccured(form->GetTextControl());
    EXPECT_FALSE(form->IsHidden());
    form->EventOccured(form->GetCloseBox());
    EXPECT_TRUE(form->IsHidden());
}

TEST_F(HTMLFormTest, StateIsSavedInAnElementNamedAfterTheForm) {
    testing_support::TestLog log;
    form->SetText("Kidney");
    TiXmlElement root("State");
    // True saves into the element and false, further down, loads from it.
    EXPECT_TRUE(form->SerializeState(true, 0, &root));
    EXPECT_NE(log.Text().find("HTMLForm Save Load"), std::string::npos);
    const TiXmlElement* own = root.FirstChildElement("HTMLForm");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->FirstChildElement("HTMLFormBase"), nullptr);
    // There must be exactly one element for the form, and the page control's state is not part of
    // it.
    EXPECT_EQ(own->NextSiblingElement("HTMLForm"), nullptr);
    EXPECT_EQ(own->FirstChildElement("TextControl"), nullptr);

    // Has the same name as the saved form, because the state is kept in an element of that name.
    HTMLForm restored(nullptr, "HTMLForm", 0, 0, 400, 300);
    EXPECT_TRUE(restored.SerializeState(false, 0, &root));
    EXPECT_EQ(restored.GetText(), "Kidney");
}

} // namespace
