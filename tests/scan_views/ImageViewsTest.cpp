// The image views without GL: ImagesView's posted rebuild, SetSeries and rebuilds from workers (also run
// under ThreadSanitizer), and the volume views' value range
// and window from SetImage, window and threshold drags with their clamps, slice steps and the
// parent's notification.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>
#include <itkImage.h>
#include <itkRGBAPixel.h>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "../scans/ScansTestSupport.h"
#include "foundation/TaskQueue.h"
#include "gui/Control.h"
#include "gui/MouseEventArgs.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/ImagesView.h"
#include "scans/views/RGBAVolumeView.h"
#include "scans/views/ThresholdedVolumeView.h"
#include "scans/views/WindowedVolumeView.h"
#include "tools/dicom_fixtures/FixtureSets.h"

namespace {

// Counts the notifications that the views send to their parent. The tests compare it with the
// number of input events, including those that a clamp left without effect.
struct CountingParent : Control {
    CountingParent() : Control(nullptr, "Parent", 0, 0, 400, 400) {}
    void EventOccured(Control*) override { ++events; }
    int events = 0;
};

// Fills 4 x 3 x depth pixels with low and sets only the very last one to high. That pixel lies in
// the last slice and the views open at the middle one, so a value range taken from the visible
// slice alone would miss it. Depth must be at least 1.
template <typename TImage>
typename TImage::Pointer MakeVolume(uint32_t depth, typename TImage::PixelType low, typename TImage::PixelType high) {
    auto image = TImage::New();
    typename TImage::RegionType region;
    region.SetSize({4, 3, depth});
    image->SetRegions(region);
    image->Allocate();
    image->FillBuffer(low);
    typename TImage::IndexType last{{3, 2, static_cast<long>(depth) - 1}};
    image->SetPixel(last, high);
    return image;
}

// An event with a movement and no other input, left unmarked so that a test can see whether the
// view handled it.
MouseEventArgs Drag(double dx, double dy) {
    MouseEventArgs event;
    event.dx = dx;
    event.dy = dy;
    return event;
}

// A positive wheel value steps forward; 0 and negative values step back.
MouseEventArgs Wheel(double wheel) {
    MouseEventArgs event;
    event.wheel = wheel;
    return event;
}

} // namespace

TEST(WindowedVolumeView, SetImageTakesRangeWindowAndMiddleSlice) {
    CountingParent parent;
    WindowedVolumeView view(&parent, "View", 0, 0, 100, 100);
    // Seven slices open at 7 / 2 = 3, and the window starts out as wide as the value range.
    auto image = MakeVolume<WindowedVolumeView::ImageType>(7, -1024.0f, 3071.0f);
    view.SetImage(image);
    EXPECT_FLOAT_EQ(view.GetValueMinimum(), -1024.0f);
    EXPECT_FLOAT_EQ(view.GetValueMaximum(), 3071.0f);
    EXPECT_FLOAT_EQ(view.GetWindowLow(), -1024.0f);
    EXPECT_FLOAT_EQ(view.GetWindowHigh(), 3071.0f);
    EXPECT_EQ(view.GetSliceIndex(), 3u);
    // Compares addresses: the view has to share the caller's image and not work on a copy.
    EXPECT_EQ(view.GetImage().GetPointer(), image.GetPointer());

    // The same image again changes nothing; null keeps the value range and slice.
    MouseEventArgs step = Wheel(1);
    // Moves off the middle slice first. Otherwise a second SetImage that wrongly started again at
    // slice 3 would go unnoticed.
    view.OnMouseWheel(step);
    view.SetImage(image);
    EXPECT_EQ(view.GetSliceIndex(), 4u);
    view.SetImage(nullptr);
    EXPECT_FALSE(view.GetImage());
    EXPECT_FLOAT_EQ(view.GetValueMaximum(), 3071.0f);
}

TEST(WindowedVolumeView, DragMovesWindowWithinMendedClamps) {
    // range 4095: centre starts at 1023.5, width 4095.
    struct Case {
        double dx, dy;
        float low, high;
    } cases[] = {
        {0, 10, 1023.5f + 204.75f - 2047.5f, 1023.5f + 204.75f + 2047.5f}, // centre += 4095 * 10 * 0.005
        {-1000, 0, 1023.5f - 4.095f / 2, 1023.5f + 4.095f / 2},            // width floors at range * 0.001
        {0, -1000, -1024.0f - 2047.5f, -1024.0f + 2047.5f},                // centre stays at the minimum
        {0, 1000, 3071.0f - 2047.5f, 3071.0f + 2047.5f},                   // and at the maximum
    };
    // Each case gets a new view, so every drag starts from the full window and the expected values
    // do not build on each other.
    for (const Case& c : cases) {
        CountingParent parent;
        WindowedVolumeView view(&parent, "View", 0, 0, 100, 100);
        view.SetImage(MakeVolume<WindowedVolumeView::ImageType>(3, -1024.0f, 3071.0f));
        MouseEventArgs drag = Drag(c.dx, c.dy);
        // Only the centre and the width are limited, not the two edges. With the centre held at
        // -1024 and a width of 4095, the low edge lies at -3071.5, well below the smallest value.
        view.OnLeftDrag(drag);
        EXPECT_TRUE(drag.handled);
        EXPECT_EQ(parent.events, 1);
        EXPECT_NEAR(view.GetWindowLow(), c.low, 0.01) << c.dx << " " << c.dy;
        EXPECT_NEAR(view.GetWindowHigh(), c.high, 0.01) << c.dx << " " << c.dy;
    }
}

// One unit of dy changes the fraction by 0.0005. The result is limited to 0..1 after each drag and
// the limited value is kept, so a drag far past an end leaves no excess to undo.
TEST(ThresholdedVolumeView, DragKeepsFractionWithinUnit) {
    CountingParent parent;
    ThresholdedVolumeView view(&parent, "View", 0, 0, 100, 100);
    view.SetValueRange(0.0f, 1.0f);
    view.SetImage(MakeVolume<ThresholdedVolumeView::ImageType>(3, 0.0f, 1.0f));
    const struct {
        double dy;
        float fraction;
    } steps[] = {{4000, 1.0f}, {-10, 0.995f}, {-4000, 0.0f}, {-10, 0.0f}, {200, 0.1f}};
    // The drags add up: 4000 would give 2 and stops at 1, -10 then gives 0.995, -4000 and -10 end
    // at 0, and 200 gives 0.1.
    for (const auto& step : steps) {
        MouseEventArgs drag = Drag(0, step.dy);
        view.OnLeftDrag(drag);
        EXPECT_NEAR(view.GetThresholdFraction(), step.fraction, 1e-6) << step.dy;
    }
    EXPECT_EQ(parent.events, 5);
}

TEST(VolumeViews, SliceStepsStopAtBothEnds) {
    CountingParent parent;
    RGBAVolumeView view(&parent, "View", 0, 0, 100, 100);
    MouseEventArgs none = Drag(0, -1);
    view.OnRightDrag(none);
    EXPECT_FALSE(none.handled); // without an image the event stays unmarked
    // The pixels need explicit values, since Fill sets all four components and the default
    // constructor is not relied on.
    itk::RGBAPixel<float> black, white;
    black.Fill(0.0f);
    white.Fill(1.0f);
    view.SetImage(MakeVolume<RGBAVolumeView::ImageType>(3, black, white));
    EXPECT_EQ(view.GetSliceIndex(), 1u);
    const struct {
        bool wheel;
        double value;
        uint32_t slice;
    } steps[] = {{false, -1, 2}, {false, -1, 2}, {true, 1, 2}, {true, 0, 1},
                 {true, -1, 0},  {false, 1, 0},  {false, 0, 0}};
    // Starting at slice 1 of three, the steps reach 2 and stay there twice, return to 1 and 0, and
    // stay at 0. The index is unsigned, so a step below 0 without a limit would wrap to a huge
    // value.
    for (const auto& step : steps) {
        MouseEventArgs event = step.wheel ? Wheel(step.value) : Drag(0, step.value);
        if (step.wheel)
            view.OnMouseWheel(event);
        else
            view.OnRightDrag(event);
        EXPECT_TRUE(event.handled);
        EXPECT_EQ(view.GetSliceIndex(), step.slice);
    }
    // Seven events for the seven steps: the drag sent before there was an image did not notify the
    // parent.
    EXPECT_EQ(parent.events, 7);
}

// Two images of different depth and range alternate while the main thread moves the slice and the
// window. Slice 7 is valid in the deeper one and outside the other, so index, image and range have
// to change together.
TEST(VolumeViews, ImagesSetFromAWorkerWhileTheMainThreadDragsStepsAndUpdates) {
    CountingParent parent;
    WindowedVolumeView windowed(&parent, "Windowed", 0, 0, 100, 100);
    ThresholdedVolumeView thresholded(&parent, "Thresholded", 0, 0, 100, 100);
    const std::vector<WindowedVolumeView::ImagePointer> images = {
        MakeVolume<WindowedVolumeView::ImageType>(5, -1024.0f, 3071.0f),
        MakeVolume<WindowedVolumeView::ImageType>(8, 0.0f, 400.0f)};
    std::atomic<bool> started{false}, done{false};
    std::thread worker([&] {
        while (!started) // begins once the main thread is in its loop
            std::this_thread::yield();
        for (int i = 0; i < 400; ++i) {
            // The two views get opposite images in every round, so both are being switched for the
            // whole run.
            windowed.SetImage(images[static_cast<size_t>(i) % 2]);
            thresholded.SetImage(images[static_cast<size_t>(i + 1) % 2]);
        }
        done = true;
    });
    int rounds = 0;
    // At least ten rounds run even if the worker finishes early, so the input handlers are
    // exercised in any case.
    while (!done || rounds < 10) {
        started = true;
        for (ImageViewBase* view : std::initializer_list<ImageViewBase*>{&windowed, &thresholded}) {
            // The two signs change with periods of 2 and 3, so all four combinations occur within
            // six rounds.
            MouseEventArgs drag = Drag(rounds % 2 ? 1 : -1, rounds % 3 ? 1 : -1);
            view->OnLeftDrag(drag);
            MouseEventArgs step = Wheel(rounds % 2 ? 1 : -1);
            view->OnMouseWheel(step);
            view->OnUpdate();
        }
        ++rounds;
    }
    // Joining comes before the checks and before the views go out of scope, as the worker uses
    // both by reference.
    worker.join();
    // The last images stay, each within its depth, the window within the last range.
    EXPECT_EQ(windowed.GetImage().GetPointer(), images[1].GetPointer());
    EXPECT_EQ(thresholded.GetImage().GetPointer(), images[0].GetPointer());
    EXPECT_LT(windowed.GetSliceIndex(), 8u);
    EXPECT_LT(thresholded.GetSliceIndex(), 5u);
    EXPECT_FLOAT_EQ(windowed.GetValueMaximum(), 400.0f);
}

TEST(ImagesView, WithoutContextTheRebuildIsPostedAndDoesNothingOnceTheViewIsGone) {
    auto directory = scans_test::LoadFolder(scans_test::FixtureSet("tree") + "/window");
    auto series = scans_test::FindSeriesByDescription(*directory, dicom_fixtures::series::TreeWindow);
    ASSERT_TRUE(series);
    // Empties the queue of earlier tasks, so the later runs execute only what this test posted.
    MainTaskQueue().RunAll();
    {
        ImagesView view(nullptr, "View", 0, 0, 100, 100, true);
        view.SetSeries(series);
        EXPECT_EQ(series->CurrentImage, 0);
        EXPECT_EQ(view.GetLastShownIndex(), -1); // nothing built without a context
    }
    MainTaskQueue().RunAll(); // the posted rebuild of the destroyed view must not touch it
    ImagesView view(nullptr, "View", 0, 0, 100, 100, true);
    view.SetSeries(series);
    // The task runs this time and records index 0 as shown. Without a context it cannot create a
    // texture, so the name stays 0.
    MainTaskQueue().RunAll();
    EXPECT_EQ(view.GetLastShownIndex(), 0);
    EXPECT_EQ(view.GetTexture().name, 0u);
    // A null series is allowed and clears the view.
    view.SetSeries(nullptr);
    EXPECT_FALSE(view.GetSeries());
}

// The views share two series, so stepping one view also changes what the others should show. The
// workers replace the series while the main thread steps, updates and runs the posted rebuilds.
TEST(ImagesView, SeriesSetFromWorkersWhileTheMainThreadStepsAndUpdates) {
    const std::string set = scans_test::FixtureSet("photometric");
    auto twelve = scans_test::LoadFolder(set + "/twelve");
    auto monochrome1 = scans_test::LoadFolder(set + "/monochrome1");
    const std::vector<std::shared_ptr<ImportDicomSeries>> series = {
        scans_test::FindSeriesByDescription(*twelve, dicom_fixtures::series::PhotometricTwelve),
        scans_test::FindSeriesByDescription(*monochrome1, dicom_fixtures::series::PhotometricMonochrome1)};
    ASSERT_TRUE(series[0] && series[1]);
    MainTaskQueue().RunAll();
    CountingParent parent;
    std::vector<std::unique_ptr<ImagesView>> views;
    for (int i = 0; i < 3; ++i)
        views.push_back(std::make_unique<ImagesView>(&parent, "View" + std::to_string(i), 0, 0, 100, 100, true));

    // Two workers show the series in turn on every view, as the study page's worker does.
    constexpr int rounds = 40;
    std::atomic<int> running{2};
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w) {
        // The worker number is captured by value because the loop changes it. Everything else is
        // captured by reference and outlives the threads, which are joined below.
        workers.emplace_back([&, w] {
            for (int i = 0; i < rounds; ++i)
                views[static_cast<size_t>(w + i) % views.size()]->SetSeries(series[static_cast<size_t>(i + w) % 2]);
            --running;
        });
    }
    int steps = 0;
    while (running > 0 || steps < 10) {
        for (auto& view : views) {
            // One step back for every two forward, so the index moves both ways but drifts towards
            // the end of the series.
            MouseEventArgs event = Wheel(steps % 3 == 0 ? -1 : 1);
            view->OnMouseWheel(event);
            view->OnUpdate();
        }
        // Rebuilds posted by the workers run here on the main thread, interleaved with further
        // calls of SetSeries.
        MainTaskQueue().RunAll();
        ++steps;
    }
    for (std::thread& worker : workers)
        worker.join();
    // Once the workers have ended they post nothing more, so this run leaves no rebuild of theirs
    // behind.
    MainTaskQueue().RunAll();
    for (auto& view : views) {
        // Another view of the same series may have stepped since this one was last built. The
        // update brings it to the current index before the two are compared.
        view->OnUpdate();
        auto shown = view->GetSeries();
        // Which worker set a view last depends on scheduling, so either series is accepted.
        ASSERT_TRUE(shown == series[0] || shown == series[1]);
        EXPECT_EQ(view->GetLastShownIndex(), shown->CurrentImage);
        EXPECT_NE(view->GetToolTip().find(shown->GetTag(DCM_SeriesDescription)), std::string::npos);
    }
}

TEST(ImagesView, RebuildsOnAWorkerWhileTheMainThreadDragsTheSameSeries) {
    // A GL worker's SetSeries rebuilds at once: the view's value range and the series' window
    // are written there while the main thread drags both views of the series.
    auto directory = scans_test::LoadFolder(scans_test::FixtureSet("tree") + "/window");
    auto series = scans_test::FindSeriesByDescription(*directory, dicom_fixtures::series::TreeWindow);
    ASSERT_TRUE(series);
    MainTaskQueue().RunAll();
    CountingParent parent;
    ImagesView dragged(&parent, "Dragged", 0, 0, 100, 100, true);
    ImagesView rebuilt(&parent, "Rebuilt", 0, 0, 100, 100, true);
    dragged.SetSeries(series);
    rebuilt.SetSeries(series);
    // Runs the first rebuild of both views, so the value range and the window are known before the
    // worker starts.
    MainTaskQueue().RunAll();
    const double range = static_cast<double>(dragged.GetValueMaximum()) - dragged.GetValueMinimum();
    ASSERT_GT(range, 0.0);
    const ImportDicomSeries::Window before = series->GetWindow();

    std::atomic<bool> started{false}, done{false};
    std::thread worker([&] {
        while (!started)
            std::this_thread::yield();
        // Rebuilding must not put back the window it read at its start, or a drag made in the
        // meantime would be lost.
        for (int i = 0; i < 50; ++i)
            rebuilt.RebuildTexture();
        done = true;
    });
    int drags = 0;
    while (!done || drags < 10) {
        started = true;
        for (ImagesView* view : {&dragged, &rebuilt}) {
            // The drag is purely horizontal, so the width grows by 0.005 of the range and the
            // centre must not move at all.
            MouseEventArgs drag = Drag(1, 0);
            view->OnLeftDrag(drag);
            EXPECT_TRUE(drag.handled);
            // Counts the drags on both views, since both change the one window of the shared
            // series.
            ++drags;
        }
    }
    worker.join();
    EXPECT_FLOAT_EQ(rebuilt.GetValueMinimum(), dragged.GetValueMinimum());
    EXPECT_FLOAT_EQ(rebuilt.GetValueMaximum(), dragged.GetValueMaximum());
    const ImportDicomSeries::Window after = series->GetWindow();
    EXPECT_DOUBLE_EQ(after.center, before.center);
    // A single lost drag would leave the width short by 0.005 of the range. The tolerance grows
    // with the number of drags, to cover rounding, and reaches that amount only at 5000 of them.
    EXPECT_NEAR(after.width, before.width + drags * range * 0.005, 1e-6 * drags * range) << "every drag counted";
}
