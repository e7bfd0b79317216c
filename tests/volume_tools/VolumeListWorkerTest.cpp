// The volume list's worker without GL (also under ThreadSanitizer): rows follow every change of
// the current set and a new set, the first item becomes current, an idle list costs no CPU, and
// the worker is joined. Also the volume form around the list. Every wait is on a condition.
#include "VolumeListTestSupport.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "foundation/Log.h"
#include "gui/ArrowButtons.h"
#include "gui/PictureButton.h"
#include "gui/ToggleButton.h"
#include "volume_tools/MultiVolumeView.h"
#include "volume_tools/VolumeForm.h"
#include "volume_tools/WindowHistogram.h"

namespace {

using Texts = std::vector<std::string>;

// Counts the processor time of all threads of the process together, so a worker that spins is seen
// even while the test's own thread sleeps. Seconds and nanoseconds become one number: 1 s and
// 500000000 ns give 1.5.
double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Linux lists each thread of the process as an entry of /proc/self/task. The names are thread ids,
// so skipping a leading dot drops just "." and "..". If the directory can't be opened the count is
// 0.
int ThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(tasks);
    }
    return count;
}

// The thread count once it reaches the expected one, or at the hang time-out: a joined thread
// stays listed in /proc for a moment after its join returns.
int ThreadCountOnceAt(int expected) {
    // The time-out ends the wait but reports nothing itself: the last count seen is returned, so
    // the caller's comparison fails with the real number.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing_support::HangTimeoutMs);
    int count = ThreadCount();
    while (count != expected && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = ThreadCount();
    }
    return count;
}

class VolumeListWorkerTest : public VolumeListTest {
  protected:
    // The tests call this after HandOver, so the worker starts with a set already in the view. The
    // list has no parent, and the caller owns it and decides when its worker ends.
    std::unique_ptr<VolumeList> MakeList() { return std::make_unique<VolumeList>(nullptr, "Volumes", 0, 0, 768, 768); }
};

// Goes through each kind of change in turn and waits after each for the exact rows, so a change
// the worker missed fails at its own step and not at the end.
TEST_F(VolumeListWorkerTest, RowsFollowAddedRemovedAndMovedItemsInOrder) {
    auto a = Volume("A"), b = Volume("B");
    auto o = Object("O");
    auto set = HandOver({a, b}, {o});
    auto list = MakeList();
    // Each item is followed by a spacer, and the rule with its own spacer stands between volumes
    // and objects: two volumes and one object make 2*2 + 2 + 1*2 = 8 entries.
    ASSERT_TRUE(ShowsSoon(*list, {"A", "_", "B", "_", "-", "_", "O", "_"})) << Joined(Shown(*list));

    auto c = Volume("C");
    set->AddVolume(c);
    ASSERT_TRUE(ShowsSoon(*list, {"A", "_", "B", "_", "C", "_", "-", "_", "O", "_"})) << Joined(Shown(*list));
    set->RemoveVolume(b);
    ASSERT_TRUE(ShowsSoon(*list, {"A", "_", "C", "_", "-", "_", "O", "_"})) << Joined(Shown(*list));

    // Moved with the row's own button, as a user would.
    ScanVolumeTextureInfo* rowOfC = Rows<ScanVolumeTextureInfo>(*list).at(1);
    // The row pointer is used at once, before another frame: the change it causes makes the worker
    // build anew, and rows it drops are destroyed when the main queue runs.
    rowOfC->GetMoveUpButton()->PerformClick();
    ASSERT_TRUE(ShowsSoon(*list, {"C", "_", "A", "_", "-", "_", "O", "_"})) << Joined(Shown(*list));

    auto p = Object("P");
    set->AddObject(p);
    ASSERT_TRUE(ShowsSoon(*list, {"C", "_", "A", "_", "-", "_", "O", "_", "P", "_"})) << Joined(Shown(*list));
    // Rows picks out one row type, so index 1 is the second object, P, although it is the ninth
    // entry of the layout.
    Rows<ObjectVolumeTextureInfo>(*list).at(1)->GetMoveUpButton()->PerformClick();
    ASSERT_TRUE(ShowsSoon(*list, {"C", "_", "A", "_", "-", "_", "P", "_", "O", "_"})) << Joined(Shown(*list));
    set->RemoveObject(o);
    ASSERT_TRUE(ShowsSoon(*list, {"C", "_", "A", "_", "-", "_", "P", "_"})) << Joined(Shown(*list));

    // A set handed over to the view shows its rows after the view's next update.
    auto x = Volume("X");
    auto other = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
    other->AddVolume(x);
    // The set is only pending after this call. No frame runs before the next check, which
    // therefore still finds the old rows; AdoptPendingVolume is what makes the new set the current
    // one.
    view_->SetVolume(other);
    EXPECT_EQ(Shown(*list), Texts({"C", "_", "A", "_", "-", "_", "P", "_"}));
    view_->AdoptPendingVolume();
    ASSERT_TRUE(ShowsSoon(*list, {"X", "_", "-", "_"})) << Joined(Shown(*list));
}

TEST_F(VolumeListWorkerTest, ASetWithoutACurrentItemGetsItsFirstAndAnEmptySetShowsTheRule) {
    struct Case {
        const char* name;
        int volumes;
        int objects;
        int32_t volumeIndex;
        int32_t objectIndex;
    };
    // Volumes go before objects: with two of each, the first volume becomes current and the object
    // index stays at -1. The first object is chosen only where there are no volumes, and an empty
    // set leaves both at -1.
    const Case cases[] = {{"volumes and objects", 2, 2, 0, -1}, {"objects only", 0, 2, -1, 0}, {"empty", 0, 0, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<BasicVolumeTexture>> volumes;
        std::vector<std::shared_ptr<VolumeTextureObject>> objects;
        Texts expected;
        for (int i = 0; i < c.volumes; ++i) {
            volumes.push_back(Volume("V" + std::to_string(i)));
            expected.insert(expected.end(), {"V" + std::to_string(i), "_"});
        }
        // The rule is expected in each case, even with nothing above or below it, so the empty set
        // shows just "-" and "_".
        expected.insert(expected.end(), {"-", "_"});
        for (int i = 0; i < c.objects; ++i) {
            objects.push_back(Object("O" + std::to_string(i)));
            expected.insert(expected.end(), {"O" + std::to_string(i), "_"});
        }
        auto set = HandOver(volumes, objects);
        // Nothing may be current before the list exists, otherwise the indexes checked below could
        // come from HandOver and not from the worker.
        ASSERT_EQ(set->GetCurrentVolume(), nullptr);
        ASSERT_EQ(set->GetCurrentObject(), nullptr);
        auto list = MakeList();
        ASSERT_TRUE(ShowsSoon(*list, expected)) << Joined(Shown(*list));
        // Both at once: with no volumes the volume index is already right before the worker has
        // made the first object current.
        EXPECT_TRUE(FramesUntil(*list, [&] {
            return CurrentVolumeIndex.load() == c.volumeIndex && CurrentObjectIndex.load() == c.objectIndex;
        })) << CurrentVolumeIndex.load() << " " << CurrentObjectIndex.load();
        // The old list and its worker go before the next case hands over its set, so they can't
        // choose a current item in it. The queue is then run for what the worker left there.
        list.reset();
        MainTaskQueue().RunAll();
    }
}

TEST_F(VolumeListWorkerTest, AnIdleListCostsNoCpuAndItsDestructionJoinsTheWorker) {
    auto set = HandOver({Volume("A")});
    // Threads that start once per process go first: the thread sanitizer's own with the first
    // thread made, the log writer with the first line.
    std::atomic<pid_t> warmUp{0};
    // The thread stores its kernel id, which is also the name of its /proc entry. The join orders
    // that store before the load below.
    std::thread([&] { warmUp = gettid(); }).join();
    Log("VolumeListWorkerTest: counting threads");
    // The joined thread is counted until it is gone from /proc.
    const std::string warmUpTask = "/proc/self/task/" + std::to_string(warmUp.load());
    const auto gone = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing_support::HangTimeoutMs);
    while (access(warmUpTask.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Stops the test here, because a thread still listed would make the base count one too high
    // and the comparison with one more thread wrong.
    ASSERT_NE(access(warmUpTask.c_str(), F_OK), 0);
    const int threadsBefore = ThreadCount();
    auto list = MakeList();
    ASSERT_TRUE(ShowsSoon(*list, {"A", "_", "-", "_"}));
    EXPECT_TRUE(list->IsWorkerRunning());
    EXPECT_EQ(ThreadCount(), threadsBefore + 1);
    // The rows show before the worker counts its build.
    ASSERT_TRUE(FramesUntil(*list, [&] { return list->GetBuildCount() > 0; }));
    // Taken only after the first build was counted. Read earlier, it could be 0 and the late count
    // of that same build would look like a second one in the idle time.
    const int builds = list->GetBuildCount();

    // No frames run in this span, so what is measured is the worker and a test thread that wakes
    // about 20 times in 2 s. The limit of 0.2 s is a tenth of one core, which a polling loop
    // without sleep would far exceed.
    const double cpuBefore = ProcessCpuSeconds();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.2);
    EXPECT_EQ(list->GetBuildCount(), builds);

    list.reset();
    EXPECT_EQ(ThreadCountOnceAt(threadsBefore), threadsBefore);
}

// Runs two threads against the worker: one adds and removes items while this one runs frames and
// reads the rows.
TEST_F(VolumeListWorkerTest, AThreadChangingTheSetWhileFramesRunLeavesTheListWhole) {
    auto keep = Volume("Keep");
    auto set = HandOver({keep});
    auto list = MakeList();
    ASSERT_TRUE(ShowsSoon(*list, {"Keep", "_", "-", "_"}));
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; i < 200; ++i) {
            auto volume = Volume("V" + std::to_string(i));
            // Read before the volume is added. Read afterwards, it could already include the build
            // the addition caused, and the wait below would look for one more.
            const int builds = list->GetBuildCount();
            set->AddVolume(volume);
            if (i % 2 == 0)
                set->AddObject(Object("O" + std::to_string(i)));
            // Now and then the worker builds rows of this volume while it goes.
            if (i % 10 == 0) {
                // Happens for every tenth volume, 20 of the 200; the others are usually gone again
                // quickly. The main thread goes on with its frames during the wait.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (list->GetBuildCount() == builds && std::chrono::steady_clock::now() < end)
                    std::this_thread::yield();
            }
            set->RemoveVolume(volume);
        }
        // The even steps left 100 objects in the set. With them removed only "Keep" remains, which
        // is what the last check expects.
        for (const auto& object : set->GetObjects())
            set->RemoveObject(object);
        done = true;
    });
    while (!done.load()) {
        Frame(*list);
        // The tree lock is released once the pointers are collected. They stay good until the next
        // Frame, because dropped rows are destroyed by the main queue and only this thread runs it
        // here.
        for (ScanVolumeTextureInfo* row : Rows<ScanVolumeTextureInfo>(*list)) {
            // The changer may remove the volume at any moment. The pointer taken here keeps it
            // alive while its name is read, and a row whose volume is already gone is passed over.
            if (const auto volume = row->GetVolume()) {
                EXPECT_FALSE(volume->name.empty());
            }
        }
    }
    // The thread uses locals of this test by reference, so it has to end before they do.
    changer.join();
    EXPECT_TRUE(ShowsSoon(*list, {"Keep", "_", "-", "_"})) << Joined(Shown(*list));
}

// Adds the volume form to the list fixture. The form is made after the view and the shared forms
// and destroyed before them, so its list's worker never outlives what it works on.
class VolumeFormTest : public VolumeListTest {
  protected:
    void SetUp() override {
        VolumeListTest::SetUp();
        form_ = std::make_unique<VolumeForm>(nullptr, "VolumeForm", 0, 0, 1280, 768);
        form_->Show();
    }
    void TearDown() override {
        form_.reset();
        VolumeListTest::TearDown();
    }
    std::unique_ptr<VolumeForm> form_;
};

TEST_F(VolumeFormTest, TheHistogramShowsForACurrentScanOrDiffusionVolumeOnly) {
    auto scan = Volume("Scan", 0), roi = Volume("ROI", 1), dti = Volume("DTI", 2);
    auto set = HandOver({scan, roi, dti});
    EXPECT_EQ(form_->GetText(), "Image Sets");
    ASSERT_TRUE(ShowsSoon(*form_->GetList(), {"Scan", "_", "ROI", "_", "DTI", "_", "-", "_"}));
    struct Case {
        std::shared_ptr<BasicVolumeTexture> current;
        bool histogram;
    };
    // From the second case on each step reverses the one before, so the histogram has to be shown
    // and hidden again and can't pass by keeping its state.
    const Case cases[] = {{roi, false}, {scan, true}, {roi, false}, {dti, true}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current ? c.current->name : "none");
        if (c.current)
            set->SelectVolume(c.current);
        else
            set->SetCurrentVolumeIndex(-1);
        // The form decides on the histogram in its update, so a new selection needs one frame
        // before it can be checked.
        Frame(*form_);
        EXPECT_EQ(!form_->GetHistogram()->IsHidden(), c.histogram);
    }
}

// The view takes over the current volume in a frame, while the toggle acts within the click:
// checked means single is false, with no frame between.
TEST_F(VolumeFormTest, TheViewHoldsTheCurrentVolumeAndAllIsDownExactlyWhileItDrawsEvery) {
    auto a = Volume("A"), b = Volume("B");
    auto set = HandOver({a, b});
    set->SelectVolume(b);
    Frame(*form_);
    EXPECT_EQ(form_->GetView()->GetVolume(), b);
    EXPECT_FALSE(form_->GetAllToggle()->IsChecked());
    EXPECT_TRUE(form_->GetView()->single);
    form_->GetAllToggle()->PerformClick();
    EXPECT_TRUE(form_->GetAllToggle()->IsChecked());
    EXPECT_FALSE(form_->GetView()->single);
    form_->GetAllToggle()->PerformClick();
    EXPECT_TRUE(form_->GetView()->single);
    set->SelectVolume(a);
    Frame(*form_);
    EXPECT_EQ(form_->GetView()->GetVolume(), a);
}

TEST_F(VolumeFormTest, TheCloseBoxHidesTheFormAndTheWorkerGoesOn) {
    auto set = HandOver({Volume("A")});
    ASSERT_TRUE(ShowsSoon(*form_->GetList(), {"A", "_", "-", "_"}));
    form_->GetCloseBox()->PerformClick();
    EXPECT_TRUE(form_->IsHidden());
    // The wait below updates the list directly and not through the form, so the new row doesn't
    // depend on a hidden form passing updates on.
    set->AddVolume(Volume("B"));
    EXPECT_TRUE(ShowsSoon(*form_->GetList(), {"A", "_", "B", "_", "-", "_"})) << Joined(Shown(*form_->GetList()));
    EXPECT_TRUE(form_->GetList()->IsWorkerRunning());
}

} // namespace
