/*
 * Checks how the point page turns received point lists into rows and what those rows do when
 * toggled or clicked. Lists arrive on a separate thread, as in a running session, and the main
 * task queue is then run so that replaced rows are gone before a test looks at the new ones. Rows
 * are fetched again after each delivery, because a rebuild makes new ones. The tests follow a
 * row's visible state across rebuilds, its texts and log line, the list's disabling with the atlas
 * view, and the hand-over of a point to the proximity form.
 */
#include <gtest/gtest.h>

#include <thread>

#include "NavigationPageTesting.h"
#include "gui/Button.h"
#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLPointForm.h"
#include "navigation/IGTLPointListItem.h"
#include "navigation/NavigationPages.h"
#include "navigation/ProximityForm.h"
#include "navigation/VectorText.h"

using namespace navigation_test;

namespace {

NavigationPoint PointAt(const std::string& name, std::array<float, 3> position) {
    NavigationPoint point = SamplePoint(name);
    point.Position = position;
    return point;
}

class PointPageTest : public NavigationPageTest {
  protected:
    // The form is taken out of the tool registry before it is destroyed, so a lookup by name
    // cannot return a dead form. Tests that made no proximity form skip both steps.
    void TearDown() override {
        if (proximity_) {
            SetToolForm("ProximityForm", nullptr);
            proximity_.reset();
        }
        NavigationPageTest::TearDown();
    }
    IGTLPointForm* MakePage() {
        MakeWindow();
        return PointPage.load();
    }
    std::vector<IGTLPointListItem*> PointRows() { return Rows<IGTLPointListItem>(PointPage.load()->GetList()); }
    // As the receive thread delivers a list.
    static void ReceiveOnAnotherThread(IGTLPointForm* page, std::vector<NavigationPoint> points) {
        // The points are captured by value, and the join ends the delivery before the queue is
        // run. Without it RunAll could come too early and leave replaced rows waiting.
        std::thread receiver([page, points] { page->ReceivePoints(points); });
        receiver.join();
        MainTaskQueue().RunAll(); // the replaced rows are destroyed here
    }
    ProximityForm* MakeProximityForm() {
        proximity_ = std::make_unique<ProximityForm>(&root_, "ProximityForm", 0, 0, 600, 600);
        SetToolForm("ProximityForm", proximity_.get());
        return proximity_.get();
    }

    std::unique_ptr<ProximityForm> proximity_;
};

TEST_F(PointPageTest, ARebuildStartsARowOnOnlyWhereAVisiblePointHadExactlyItsPosition) {
    struct Case {
        const char* what;
        std::vector<NavigationPoint> next;
        std::vector<bool> checked;
    };
    // These coordinates are exact in binary, so equal literals give equal floats. 1.50001f is a
    // different float, which is enough to lose the visible state: the match has no tolerance, and
    // the point's name plays no part in it.
    const std::array<float, 3> at{1.5f, -2.0f, 3.25f};
    const std::vector<Case> cases = {
        {"same position, other name", {PointAt("Other", at), PointAt("Far", {9, 9, 9})}, {true, false}},
        {"fifth decimal off", {PointAt("Near", {1.50001f, -2.0f, 3.25f})}, {false}},
        {"empty list", {}, {}},
    };
    IGTLPointForm* page = MakePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the same two points for each case, with Target visible and Entry not, so no
        // case depends on the rows left by the one before.
        ReceiveOnAnotherThread(page, {PointAt("Target", at), PointAt("Entry", {0, 0, 0})});
        PointRows().at(0)->SetVisibleChecked(true);
        ReceiveOnAnotherThread(page, c.next);
        std::vector<bool> checked;
        for (IGTLPointListItem* row : PointRows())
            checked.push_back(row->GetToggle()->IsChecked());
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(page->GetPoints().size(), c.next.size());
    }
    EXPECT_TRUE(page->GetVisiblePoints().empty());
    const std::string log = GetIGTLInterface()->GetText();
    EXPECT_NE(log.find("IGTLPointForm::ReceivePoints(281):  Added New Point: "), std::string::npos);
}

TEST_F(PointPageTest, RowsShowTheirPointAndAClickWithoutASceneLogsOneFailure) {
    IGTLPointForm* page = MakePage();
    ReceiveOnAnotherThread(page, {PointAt("Target", {1.5f, -2.0f, 3.25f})});
    IGTLPointListItem* row = PointRows().at(0);
    EXPECT_EQ(row->GetName(), "IGTLPointListItem");
    EXPECT_EQ(row->GetToggle()->GetName(), "PointVisible");
    EXPECT_EQ(row->GetNameLabel()->GetText(), "Target");
    EXPECT_EQ(row->GetLocationLabel()->GetText(), FormatVector3f(1.5f, -2.0f, 3.25f, "(%x, %y, %z)"));
    // The session's log keeps its newest lines only: count the lines added.
    const int32_t before = GetIGTLInterface()->GetChangeCount();
    {
        ScopedLock focus(FocusLock); // as the click dispatch holds them
        // Taken after the focus lock. Keep this order: threads that take the same two locks in
        // opposite orders can deadlock.
        ScopedLock tree(GuiTreeLock);
        row->GetToggle()->PerformClick();
    }
    const std::string log = GetIGTLInterface()->GetText();
    EXPECT_EQ(GetIGTLInterface()->GetChangeCount(), before + 1);
    EXPECT_NE(log.rfind("IGTLPointForm::EventOccured(235):  Load Points Failed"), std::string::npos);
}

TEST_F(PointPageTest, TheListTakesInputOnlyWhileTheAtlasViewShowsTheScene) {
    IGTLPointForm* page = MakePage();
    ReceiveOnAnotherThread(page, {PointAt("Target", {1, 2, 3})});
    IGTLPointListItem* row = PointRows().at(0);
    row->SetVisibleChecked(true);
    page->OnUpdate(); // no scene and no shown volume: equal
    EXPECT_FALSE(page->GetList()->IsDisabled());
    MakeScene();
    ShowOtherVolume(glm::dmat4(1.0));
    page->OnUpdate();
    // Showing another volume disables the list but does not clear the choice: the row's toggle is
    // still checked after its own update.
    EXPECT_TRUE(page->GetList()->IsDisabled());
    row->OnUpdate();
    EXPECT_TRUE(row->GetToggle()->IsChecked());
}

TEST_F(PointPageTest, ProximitySendsTheTransformedPointInBodyAreaCoordinatesWithTheHeadUp) {
    IGTLPointForm* page = MakePage();
    MakeScene();
    ReceiveOnAnotherThread(page, {PointAt("Before", {1, 2, 3})});
    EXPECT_FALSE(PointRows().at(0)->HasProximityButton());

    ProximityForm* proximity = MakeProximityForm();
    view_->SetBodyAreaSize({200, 100, 50});
    // The list is delivered again because a row gets its proximity button when it is built. The
    // row made before the form was registered has none.
    ReceiveOnAnotherThread(page, {PointAt("Target", {1.5f, -2.0f, 3.25f}), PointAt("Other", {0, 0, 0})});
    IGTLPointListItem* row = PointRows().at(0);
    ASSERT_TRUE(row->HasProximityButton());
    EXPECT_EQ(row->GetProximityButton()->GetName(), "ButtonProximity");
    EXPECT_TRUE(proximity->IsHidden());
    row->GetProximityButton()->PerformClick();
    EXPECT_FALSE(proximity->IsHidden());
    // RAS: 1.5 mm right (toward the R side, body x falls), 2 mm posterior (body y rises), 3.25 mm
    // toward the head (body z rises), from the body area's centre.
    EXPECT_EQ(proximity->GetLocation(), (std::array<double, 3>{100 - 1.5, 50 + 2.0, 25 + 3.25}));

    // Without a body area nothing happens.
    proximity->Hide();
    // A zero size stands for a missing body area. The form was hidden just before, so a click that
    // still sent the point would show it again.
    view_->SetBodyAreaSize({0, 0, 0});
    PointRows().at(1)->GetProximityButton()->PerformClick();
    EXPECT_TRUE(proximity->IsHidden());
}

} // namespace
