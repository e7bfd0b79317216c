/*
 * Drives the trajectory page from received trajectories through to the drill window. Trajectories
 * arrive on a second thread, the main task queue is run, and the rows then in the page's list are
 * toggled or clicked. The drill is reached through the global NavigationToolLinks, which
 * RecordingDrill fills with functions that log their calls. A drill click needs a body area to
 * turn RAS points into body coordinates, so the tests that expect calls set one first.
 */
#include <gtest/gtest.h>

#include <thread>

#include "NavigationPageTesting.h"
#include "gui/Button.h"
#include "gui/Label.h"
#include "gui/Slider.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLTrajectoryForm.h"
#include "navigation/IGTLTrajectoryListItem.h"
#include "navigation/NavigationPages.h"
#include "navigation/NavigationToolLinks.h"

using namespace navigation_test;

namespace {

NavigationTrajectory TrajectoryOf(const std::string& name, std::array<float, 3> entry, std::array<float, 3> target,
                                  float diameter = 3) {
    NavigationTrajectory trajectory = SampleTrajectory(name);
    trajectory.Entry = entry;
    trajectory.Target = target;
    trajectory.Diameter = diameter;
    return trajectory;
}

// A drill window behind the links: records what reaches it, in order.
class RecordingDrill {
  public:
    // The links capture this, so the object must outlive every click made through them; the
    // destructor swaps the whole set for an empty one for that reason.
    explicit RecordingDrill(Control* parent) : slider_(parent, "DrillRadiusSlider", 0, 0, 100, 20, true) {
        slider_.BindValue(&radius_, 1.0f, 0.0f, 10.0f);
        NavigationToolLinks& links = GetNavigationToolLinks();
        links.DrillExists = [] { return true; };
        links.ShowDrill = [this] { calls.push_back("show"); };
        links.DrillRadiusSlider = [this] {
            calls.push_back("slider");
            return &slider_;
        };
        links.SetDrillOrigin = [this](double x, double y, double z) {
            calls.push_back("origin");
            origin = {x, y, z};
        };
        links.SetDrillDestination = [this](double x, double y, double z) {
            calls.push_back("destination");
            destination = {x, y, z};
        };
    }
    ~RecordingDrill() { GetNavigationToolLinks() = NavigationToolLinks{}; }

    float Radius() const { return radius_; }
    float Position() const { return slider_.GetPosition(); }

    std::vector<std::string> calls;
    std::array<double, 3> origin{};
    std::array<double, 3> destination{};

  private:
    float radius_ = 1.0f;
    // Declared after radius_ because it is bound to that float: members are destroyed in reverse
    // order, so the slider goes first.
    Slider slider_;
};

class TrajectoryPageTest : public NavigationPageTest {
  protected:
    IGTLTrajectoryForm* MakePage() {
        MakeWindow();
        return TrajectoryPage.load();
    }
    std::vector<IGTLTrajectoryListItem*> TrajectoryRows() {
        return Rows<IGTLTrajectoryListItem>(TrajectoryPage.load()->GetList());
    }
    // The join comes before RunAll so that anything the receiver queued is already there to run.
    // Callers fetch the rows afterwards, as a rebuild may have replaced earlier ones.
    static void ReceiveOnAnotherThread(IGTLTrajectoryForm* page, std::vector<NavigationTrajectory> trajectories) {
        std::thread receiver([page, trajectories] { page->ReceiveTrajectories(trajectories); });
        receiver.join();
        MainTaskQueue().RunAll();
    }
};

TEST_F(TrajectoryPageTest, ARebuildStartsARowOnOnlyWhenEntryAndTargetBothMatch) {
    IGTLTrajectoryForm* page = MakePage();
    const std::array<float, 3> entry{1, 2, 3}, target{4, 5, 6};
    ReceiveOnAnotherThread(page, {TrajectoryOf("Path", entry, target)});
    TrajectoryRows().at(0)->SetVisibleChecked(true);
    // The matching row gets a new name, and the other differs only in the target's last value, 7
    // instead of 6. The checked state therefore has to follow the points and not the name, and an
    // equal entry alone is not enough.
    ReceiveOnAnotherThread(page, {TrajectoryOf("Same", entry, target), TrajectoryOf("OtherTarget", entry, {4, 5, 7})});
    ASSERT_EQ(TrajectoryRows().size(), 2u);
    EXPECT_TRUE(TrajectoryRows()[0]->GetToggle()->IsChecked());
    EXPECT_FALSE(TrajectoryRows()[1]->GetToggle()->IsChecked());
    EXPECT_EQ(page->GetVisibleTrajectories().size(), 1u);
    // Matched as a substring with its bracketed number and both spaces, so a change to the logged
    // text has to be made here too.
    EXPECT_NE(
        GetIGTLInterface()->GetText().find("IGTLTrajectoryForm::ReceiveTrajectories(281):  Added New Trajectory: "),
        std::string::npos);
}

TEST_F(TrajectoryPageTest, DiameterSetsTheLabelAndTheDrillRadius) {
    struct Case {
        float diameter;
        const char* text;
        float radius;
    };
    // Half of 3 gives 1.5. Both 0.005 and 0 are shown as 1, which halves to 0.5. For 0.5 the label
    // keeps the value, yet the expected radius is 0.5 and not 0.25, so the radius has a lower
    // limit apart from the label's.
    const std::vector<Case> cases = {
        {3.0f, "3.00000", 1.5f}, {0.005f, "1.00000", 0.5f}, {0.0f, "1.00000", 0.5f}, {0.5f, "0.50000", 0.5f}};
    IGTLTrajectoryForm* page = MakePage();
    MakeScene();
    view_->SetBodyAreaSize({200, 100, 50});
    RecordingDrill drill(&root_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diameter);
        ReceiveOnAnotherThread(page, {TrajectoryOf("Path", {0, 0, 0}, {1, 1, 1}, c.diameter)});
        IGTLTrajectoryListItem* row = TrajectoryRows().at(0);
        EXPECT_EQ(row->GetDiameterLabel()->GetText(), c.text);
        row->GetDrillButton()->PerformClick();
        EXPECT_FLOAT_EQ(drill.Radius(), c.radius);
        EXPECT_FLOAT_EQ(drill.Position(), SliderPositionOf(c.radius, 0.0f, 10.0f));
    }
}

TEST_F(TrajectoryPageTest, DrillHandsRadiusOriginAndDestinationInBodyAreaCoordinatesWithTheHeadUp) {
    IGTLTrajectoryForm* page = MakePage();
    MakeScene();
    RecordingDrill drill(&root_);
    ReceiveOnAnotherThread(page, {TrajectoryOf("Path", {0, 0, 0}, {10, -20, 5})});
    IGTLTrajectoryListItem* row = TrajectoryRows().at(0);
    EXPECT_EQ(row->GetDrillButton()->GetName(), "ButtonDrill");

    row->GetDrillButton()->PerformClick(); // no body area
    EXPECT_TRUE(drill.calls.empty());

    view_->SetBodyAreaSize({200, 100, 50});
    row->GetDrillButton()->PerformClick();
    EXPECT_EQ(drill.calls, (std::vector<std::string>{"show", "slider", "origin", "destination"}));
    // The entry is the RAS origin, which lands on the centre of the body area: half of 200, 100
    // and 50.
    EXPECT_EQ(drill.origin, (std::array<double, 3>{100, 50, 25}));
    // The target, RAS (10, -20, 5): 10 mm right, 20 posterior and 5 toward the head (up the body's
    // depth) of the centre.
    EXPECT_EQ(drill.destination, (std::array<double, 3>{100 - 10, 50 + 20, 25 + 5}));
}

TEST_F(TrajectoryPageTest, EmptyDrillLinksAreSafeToCall) {
    IGTLTrajectoryForm* page = MakePage();
    MakeScene();
    view_->SetBodyAreaSize({200, 100, 50});
    ReceiveOnAnotherThread(page, {TrajectoryOf("Path", {0, 0, 0}, {1, 1, 1})});
    TrajectoryRows().at(0)->GetDrillButton()->PerformClick();
    // A true DrillExists is no proof that the other links are set, so the click has to cope with
    // the empty ones. Nothing is asserted: getting past the click is the test.
    GetNavigationToolLinks().DrillExists = [] { return true; }; // the rest stays empty
    TrajectoryRows().at(0)->GetDrillButton()->PerformClick();
    GetNavigationToolLinks() = NavigationToolLinks{};
}

} // namespace
