// The RT form without GL: imports into the scene's volume set, the busy flag from the start of
// a load until the posted mask build, and the failures that end a load early.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../scans/ScansTestSupport.h"
#include "RtStudyTesting.h"
#include "TestAtlasView.h"
#include "foundation/TaskQueue.h"
#include "gui/ToolWindows.h"
#include "render/BasicVolumeTexture.h"
#include "render/VolumeTexture.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/views/RTForm.h"
#include "tools/dicom_fixtures/FixtureSets.h"

namespace series_names = dicom_fixtures::series;

namespace {

using rt_study_testing::LoadStudy;
using rt_study_testing::Study;

// Names come back in the set's own order, so a test can tell which volume was added first. Each
// entry is dereferenced unchecked, so the set must hold no null volume.
std::vector<std::string> VolumeNames(VolumeTexture& set) {
    std::vector<std::string> names;
    for (const auto& volume : set.GetVolumes())
        names.push_back(volume->name);
    return names;
}

class RTFormTest : public ::testing::Test {
  protected:
    // GoogleTest calls this before the fixture's members are destroyed, so a mask build still
    // queued when a test stops at a failed ASSERT runs while the form it belongs to is alive.
    void TearDown() override { RunDrawPassTasks(false); }
    RTForm form_{nullptr, "RTForm", 0, 0, 250, 400};
    ScopedTestAtlasView view_;
};

TEST_F(RTFormTest, WithoutSceneVolumeOrStudyTheLoadEndsAndBusyClears) {
    const Study tie = LoadStudy("tie");
    ASSERT_TRUE(tie.study);
    // The view has been given no volume set yet, so a valid study has nowhere to go. The second
    // half turns this round: a set is shown but the study is null. Neither half drains the task
    // queue, so busy has to clear within the call itself.
    form_.LoadRTFolder(tie.study, nullptr);
    EXPECT_FALSE(form_.IsBusy());
    EXPECT_EQ(form_.GetNumberOfRegions(), 0u);

    auto set = std::make_shared<VolumeTexture>(nullptr, nullptr);
    view_->SetVolume(set);
    form_.LoadRTFolder(nullptr, nullptr);
    EXPECT_FALSE(form_.IsBusy());
    EXPECT_TRUE(set->GetVolumes().empty());
}

TEST_F(RTFormTest, AWorkerWithoutContextPostsTheBuildAndImportsAreRefusedUntilItRuns) {
    const Study study = LoadStudy("study");
    const Study tie = LoadStudy("tie");
    ASSERT_TRUE(study.study && tie.study);
    auto set = std::make_shared<VolumeTexture>(nullptr, nullptr);
    view_->SetVolume(set);

    scans_test::LogWatch log;
    std::thread worker([&] { form_.LoadRTFolder(study.study, nullptr); });
    // After the join, everything the load does on its own thread is finished. What remains is the
    // posted build, which waits for this thread to run the draw pass tasks, so the checks below
    // don't depend on timing.
    worker.join();
    EXPECT_TRUE(form_.IsBusy()) << "the masks are pending";
    const std::vector<std::string> names = VolumeNames(*set);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(
        names[0],
        scans_test::FindSeriesByDescription(*study.directory, series_names::RtStudyCt)->GetTag(DCM_SeriesInstanceUID));
    EXPECT_EQ(set->GetCurrentVolume(), set->GetVolumes().back());
    EXPECT_EQ(form_.GetNumberOfRegions(), 9u);

    // This load has to return rather than wait for the pending build: the queue is drained only
    // after the join, so waiting here would hang the test.
    std::thread refused([&] { form_.LoadRTFolder(tie.study, nullptr); });
    refused.join();
    EXPECT_EQ(set->GetVolumes().size(), 4u) << "refused while the masks are pending";

    RunDrawPassTasks(false);
    EXPECT_FALSE(form_.IsBusy()) << "the posted build ran and gave up without a context";
    EXPECT_TRUE(set->GetObjects().empty());

    form_.LoadRTFolder(tie.study, nullptr);
    // Imports add to the set: the 4 volumes of the first study stay and the 2 of this one join
    // them.
    EXPECT_EQ(set->GetVolumes().size(), 6u) << "accepted once the build ran";
    RunDrawPassTasks(false);
    EXPECT_FALSE(form_.IsBusy());
}

TEST_F(RTFormTest, TwoThreadsStartingAtOnceRunOneImport) {
    const Study tie = LoadStudy("tie");
    ASSERT_TRUE(tie.study);
    auto set = std::make_shared<VolumeTexture>(nullptr, nullptr);
    view_->SetVolume(set);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            ++ready;
            // Each thread counts itself in and spins until both have, so the two loads start as
            // close together as possible.
            while (ready.load() < 2)
                std::this_thread::yield();
            form_.LoadRTFolder(tie.study, nullptr);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Two imports would leave 4 volumes. Even a thread that comes late is refused, because the
    // winner's mask build keeps the form busy until the tasks run below.
    EXPECT_EQ(set->GetVolumes().size(), 2u) << "one import of the two equal CTs";
    RunDrawPassTasks(false);
    EXPECT_FALSE(form_.IsBusy());
}

TEST_F(RTFormTest, TheRowFactoryMakesTheFormAndAStandInIsNotOne) {
    RegisterRTForm();
    ToolFormFactory factory = FindToolFormFactory("RTForm");
    ASSERT_TRUE(factory);
    std::unique_ptr<Form> made(factory(nullptr, "RTForm", 1, 2, 250, 400));
    EXPECT_NE(dynamic_cast<RTForm*>(made.get()), nullptr);
    EXPECT_TRUE(made->IsHidden());
    UnregisterToolForm("RTForm");
    Form standIn(nullptr, "RTForm", 0, 0, 250, 400, false);
    SetToolForm("RTForm", &standIn);
    EXPECT_EQ(dynamic_cast<RTForm*>(FindToolForm("RTForm")), nullptr);
}

} // namespace
