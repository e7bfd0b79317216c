// The atlas view's scene switching, volume set-up and hand-over, and the view reset.
#include <gtest/gtest.h>

#include <filesystem>

#include "BodyAreaTestSupport.h"
#include "TestLog.h"
#include "atlas/AtlasFrameRules.h"
#include "gui/DisplayState.h"
#include "render/BMPSet.h"
#include "render/BasicVolumeTexture.h"
#include "render/DrawSettings.h"
#include "render/VolumeTexture.h"
#include "tools/atlasgen/SampleScans.h"

namespace {

// Each test loads the sample atlas into the fixture's own view and then follows the volume: set
// up, handed over as pending, adopted by an update, or dropped with the area. Tests that want a
// scene without a volume set NoBodyAreaTexture before LoadScene.
class DataSynkSceneTest : public AtlasViewTest {
  protected:
    // The base fixture resets the other program-wide switches but not this one; left on, it would
    // keep later tests from getting a volume.
    void TearDown() override {
        NoBodyAreaTexture = false;
        AtlasViewTest::TearDown();
    }

    // A program folder holding only "Oculent/Scans/S<area>.tiny" (no DICOM series).
    std::string ScanFolder(int32_t area) {
        const std::string folder = scans_.Path();
        const std::string scans = folder + "/Oculent/Scans";
        std::filesystem::create_directories(scans);
        auto volume = std::make_shared<BasicVolumeTexture>();
        volume->name = "S" + std::to_string(area);
        volume->width = 8;
        volume->height = 6;
        volume->depth = 4;
        volume->spacing = glm::dvec3(1.0);
        // One value per voxel: 8 x 6 x 4 = 192.
        volume->voxels.assign(8 * 6 * 4, 0.5f);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns a string.
        EXPECT_TRUE(BasicVolumeTexture::SaveVolumeFile(scans + "/S" + std::to_string(area) + ".tiny", volume));
        return folder;
    }

    // A member, so the folder outlives the test's body and the path returned by ScanFolder stays
    // usable throughout the test.
    testing_support::TempFolder scans_;
};

} // namespace

TEST_F(DataSynkSceneTest, SelectingTheLoadedAreaDoesNothingAndMinusOneUnloads) {
    UseSampleAtlas();
    GetAtlasHooks().hoverText = [](const std::string&) {};
    DataSynk::SelectBodyArea(1);
    ASSERT_EQ(view_->GetBodyAreaNumber(), 1);
    const auto area = view_->GetBodyArea();
    DataSynk::SelectBodyArea(1);
    EXPECT_EQ(view_->GetBodyArea(), area);

    // Taken from an outline of the loaded area, so unloading has to reset this very element.
    Element* element = Element::Lookup(area->slices.front()->objects.front()->structureId, false);
    ASSERT_NE(element, nullptr);
    element->shownLeft = true;
    Element::Highlight(element, false);
    // SetVolume only hands the set over; adopting it here gives the view a current volume that the
    // unloading must drop.
    view_->SetVolume(std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings()));
    view_->AdoptPendingVolume();
    // Read after Highlight, so the difference checked at the end comes from the unloading alone.
    const int32_t highlights = HighlightCounter.load();

    DataSynk::SelectBodyArea(-1);
    EXPECT_EQ(view_->GetBodyArea(), nullptr);
    EXPECT_EQ(view_->GetBodyAreaNumber(), -1);
    EXPECT_EQ(view_->GetVolume(), nullptr);
    EXPECT_FALSE(element->shownLeft);
    EXPECT_FALSE(element->highlighted);
    EXPECT_TRUE(HighlightedElements().empty());
    // The area's ResetObjects and the view's ResetAll raise the counter; clearing the
    // highlights does not.
    EXPECT_EQ(HighlightCounter.load(), highlights + 2);
}

TEST_F(DataSynkSceneTest, WithoutBodyAreaTextureTheSceneHasModelsButNoVolume) {
    UseSampleAtlas();
    NoBodyAreaTexture = true;
    testing_support::TestLog log;
    view_->LoadScene(1);
    EXPECT_EQ(view_->GetVolume(), nullptr);
    const std::string text = log.Text();
    // The positions of the messages in the log give the order of loading: body area, volume,
    // special elements. The volume step is announced even though the switch leaves it without a
    // result.
    const auto volume = text.find("Loading Volume");
    ASSERT_NE(volume, std::string::npos);
    EXPECT_LT(text.find("Loading Body Area"), volume);
    EXPECT_LT(volume, text.find("Loading Special Elements"));
    EXPECT_NE(text.find("Loading Typical Elements"), std::string::npos);
}

TEST_F(DataSynkSceneTest, TheSampleScanLoadsAsASlicePictureSetAndASecondSetUpReusesTheSet) {
    UseSampleAtlas();
    view_->LoadScene(1);
    // No DICOM series beside the sample scan: the slice-picture set of the same number.
    const auto set = view_->GetVolume();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(AtlasVolumeSet, set);
    ASSERT_EQ(set->GetVolumes().size(), 1u);
    const auto first = set->GetVolumes().front();
    ASSERT_NE(dynamic_cast<BMPSet*>(first.get()), nullptr);
    const BodyArea& area = Area();
    EXPECT_EQ(first->width, sample_atlas::SampleScanWidth);
    // The pictures cover the whole area, so the pixel spacing is the area's size divided by the
    // pixel count, whatever the resolution; between slices it is the slice thickness.
    EXPECT_NEAR(first->spacing.x, area.ScaleX / first->width, 1e-9);
    EXPECT_NEAR(first->spacing.y, area.ScaleY / first->height, 1e-9);
    EXPECT_NEAR(first->spacing.z, area.SliceThickness, 1e-9);
    // Both end slices count, hence the added one: slices 28 to 30 would make a depth of 3.
    EXPECT_EQ(first->depth, area.SliceEnd - area.SliceStart + 1);

    const std::string folder = WorkingDirectory + "/Oculent/Scans/";
    // The same two steps by hand: the series finds nothing under this number, and the slice
    // pictures do.
    EXPECT_FALSE(view_->SetUpSeriesVolume(folder, "1"));
    ASSERT_TRUE(view_->SetUpBmpVolume(folder, "1"));
    view_->OnUpdate();
    EXPECT_EQ(view_->GetVolume(), set) << "no pending set";
    ASSERT_EQ(set->GetVolumes().size(), 1u);
    // The set stays and its single volume is exchanged. The old volume is still held in "first",
    // so the new one cannot have the same address.
    EXPECT_NE(set->GetVolumes().front(), first);
    EXPECT_FALSE(view_->SetUpBmpVolume(folder, "9"));
}

TEST_F(DataSynkSceneTest, AFirstSetUpMakesAPendingSet) {
    UseSampleAtlas();
    NoBodyAreaTexture = true;
    view_->LoadScene(1);
    EXPECT_EQ(view_->GetVolume(), nullptr);
    // The folder changes only after LoadScene, which needs the sample's own files. From here
    // WorkingDirectory leads to a folder with nothing but the small volume file.
    UseProgramFolder(ScanFolder(1));
    const std::string folder = WorkingDirectory + "/Oculent/Scans/";
    ASSERT_TRUE(view_->SetUpBmpVolume(folder, "1"));
    // Pending until the next update.
    EXPECT_EQ(view_->GetVolume(), nullptr);
    view_->OnUpdate();
    ASSERT_NE(view_->GetVolume(), nullptr);
    EXPECT_EQ(view_->GetVolume()->GetVolumes().size(), 1u);
}

// VolumeChangesSeen is compared before and after each update: one hand-over followed by one update
// must add exactly one, and an update with nothing new must add none.
TEST_F(DataSynkSceneTest, EveryHandOverIsActedOn) {
    UseSampleAtlas();
    NoBodyAreaTexture = true;
    view_->LoadScene(1);
    view_->OnUpdate();
    const int32_t seen = view_->VolumeChangesSeen();
    const auto set = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
    const auto other = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
    // Both sets were made since the last update, yet one update acts on them together. Settling
    // this first keeps the constructions out of the counts below.
    view_->OnUpdate();
    const int32_t settled = view_->VolumeChangesSeen();
    EXPECT_EQ(settled, seen + 1); // the two sets' construction
    view_->SetVolume(set);
    view_->OnUpdate();
    EXPECT_EQ(view_->VolumeChangesSeen(), settled + 1);
    view_->SetVolume(other);
    view_->OnUpdate();
    EXPECT_EQ(view_->VolumeChangesSeen(), settled + 2);
    view_->OnUpdate();
    EXPECT_EQ(view_->VolumeChangesSeen(), settled + 2);
}

TEST_F(DataSynkSceneTest, TheFirstUpdateActsOnTheCounterOnce) {
    UseSampleAtlas();
    NoBodyAreaTexture = true;
    view_->LoadScene(1);
    // LoadScene's own update saw the counter for the first time.
    EXPECT_EQ(view_->VolumeChangesSeen(), 1);
    view_->OnUpdate();
    EXPECT_EQ(view_->VolumeChangesSeen(), 1);
}

TEST_F(DataSynkSceneTest, ResetViewGivesTheDefaultsAndTheMiddleSlice) {
    UseSampleAtlas();
    NoBodyAreaTexture = true;
    view_->LoadScene(1);
    BodyArea& area = Area();
    DrawSettings& settings = *view_->GetDrawSettings();
    settings.Opacity3DBezier = 0.1f;
    // Flipped, not set to a fixed value, so it differs from what it was.
    settings.DrawProne = !settings.DrawProne;
    area.ResetView();
    DrawSettings defaults;
    DrawSettings::SetDefaults(defaults);
    EXPECT_EQ(settings.Opacity3DBezier, defaults.Opacity3DBezier);
    EXPECT_EQ(settings.DrawProne, defaults.DrawProne);
    // Whole-number division rounds down: slices 1 to 40 would give 20.
    const int32_t middle = (area.GetMaxSlice() + area.GetMinSlice()) / 2;
    EXPECT_EQ(area.GetSliceAtDepth(area.CursorPoint.z), middle);
    // The diagonal of the area's box is the measure for all the view's distances. With d = 300 the
    // 3-D view starts at 300, between the limits 100 and 800, and a window height of 900 gives a
    // 2-D zoom of 675 / 300 = 2.25.
    const double d = glm::length(glm::dvec3(area.ScaleX, area.ScaleY, area.ScaleZ));
    EXPECT_FLOAT_EQ(settings.Zoom2D, float(ConfiguredHeight.load() * 0.75 / d));
    EXPECT_FLOAT_EQ(settings.TranslateZ3D, float(d));
    EXPECT_FLOAT_EQ(settings.MinTranslateZ3D, float(d / 3));
    EXPECT_FLOAT_EQ(settings.MaxTranslateZ3D, float(8 * d / 3));

    // The update keeps the same limits.
    settings.MinTranslateZ3D = settings.MaxTranslateZ3D = 0;
    // The limits were just set to 0, so only this update can have brought them back.
    view_->OnUpdate();
    EXPECT_FLOAT_EQ(settings.MinTranslateZ3D, float(d / 3));
    EXPECT_FLOAT_EQ(settings.MaxTranslateZ3D, float(8 * d / 3));
}
