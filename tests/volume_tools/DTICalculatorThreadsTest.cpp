// The calculator's workers: one stage at a time, the order of its states as a polling reader sees
// them, its lifetime after the form drops it, and the stop at shutdown. Headless, with one ITK
// work unit so the thread sanitizer sees every thread.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "DiffusionTestSupport.h"
#include "TestSupport.h"
#include "foundation/Locks.h"
#include "foundation/Paths.h"
#include "foundation/Workers.h"
#include "gui/DisplayState.h"
#include "gui/GuiState.h"
#include "gui/Redraw.h"
#include "scans/ImportDicomSeries.h"
#include "volume_tools/DTICalculator.h"
#include "volume_tools/ImportDTISeries.h"

namespace {

using namespace diffusion_test;
namespace dti = dicom_fixtures::dti_set;
using testing_support::HangTimeoutMs;

class OneProcessor : public ::testing::Environment {
  public:
    void SetUp() override { ProcessorCount = 1; }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new OneProcessor);

// Waits for the condition with a bound only a hang reaches.
template <typename Condition> bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + testing_support::HangTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

DiffusionScalarPointer SmallB0() {
    auto image = DiffusionScalarImage::New();
    DiffusionScalarImage::RegionType region;
    region.SetSize({12, 12, 6});
    image->SetRegions(region);
    image->Allocate(true);
    for (itk::IndexValueType z = 1; z < 5; ++z)
        for (itk::IndexValueType y = 2; y < 10; ++y)
            for (itk::IndexValueType x = 2; x < 10; ++x)
                image->SetPixel({{x, y, z}}, 1000.0f);
    return image;
}

// The program folder the calculator reads at StartImport, for the test's scope.
class ScopedProgramFolder {
  public:
    explicit ScopedProgramFolder(const std::string& path) : saved_(WorkingDirectory) { WorkingDirectory = path; }
    ~ScopedProgramFolder() { WorkingDirectory = saved_; }

  private:
    std::string saved_;
};

TEST(DTICalculatorThreads, TwoMaskStartsInOneFrameRunOneWorker) {
    ASSERT_TRUE(JoinWorkers(HangTimeoutMs));
    ASSERT_EQ(RunningWorkerCount(), 0);
    auto calculator = std::make_shared<DTICalculator>();
    calculator->SetB0(SmallB0());
    calculator->MaskLowerBound = 500.0f;
    {
        // The mask worker opens its progress form under the GUI tree lock: held here, the first
        // worker cannot end before the second start.
        ScopedLock hold(GuiTreeLock);
        calculator->StartBrainMask();
        EXPECT_TRUE(calculator->IsMaskBusy());
        calculator->StartBrainMask();
        EXPECT_EQ(RunningWorkerCount(), 1);
    }
    ASSERT_TRUE(JoinWorkers(HangTimeoutMs));
    EXPECT_FALSE(calculator->IsMaskBusy());
    ASSERT_TRUE(calculator->GetMask());
}

TEST(DTICalculatorThreads, TensorsWithoutMaskStartAColourWorkerThatEndsAtOnce) {
    ASSERT_TRUE(JoinWorkers(HangTimeoutMs));
    auto calculator = std::make_shared<DTICalculator>();
    auto tensors = DiffusionTensorImage::New();
    DiffusionTensorImage::RegionType region;
    region.SetSize({4, 4, 4});
    tensors->SetRegions(region);
    tensors->Allocate(true);
    calculator->SetTensors(tensors);
    ASSERT_TRUE(JoinWorkers(HangTimeoutMs));
    EXPECT_FALSE(calculator->IsColourBusy());
    EXPECT_FALSE(calculator->GetRGB());
    EXPECT_FALSE(calculator->GetFA());
}

enum class State { Importing, Imported, Masked, Coloured };

State StateOf(DTICalculator& c) {
    if (c.GetRGB() && c.GetFA())
        return State::Coloured;
    if (c.GetMask())
        return State::Masked;
    if (c.GetTensors() && c.GetB0())
        return State::Imported;
    return State::Importing;
}

TEST(DTICalculatorThreads, StatesFollowInOrderWhileAReaderPolls) {
    testing_support::TempFolder program;
    ScopedProgramFolder folder(program.Path());
    auto series = DtiSeries("dti/phantom", dti::Phantom);
    auto calculator = std::make_shared<DTICalculator>();
    calculator->MaskLowerBound = 60.0f;
    std::atomic<bool> done{false};
    std::vector<State> seen;
    std::thread reader([&] {
        while (!done.load()) {
            const State state = StateOf(*calculator);
            if (seen.empty() || seen.back() != state)
                seen.push_back(state);
            (void)calculator->GetSeries();
            (void)calculator->IsMaskBusy();
            (void)calculator->IsColourBusy();
            std::this_thread::yield();
        }
    });
    calculator->StartImport(series);
    // The form's polling: the mask once the B0 exists, the colour image once the mask does.
    const bool coloured = WaitFor([&] {
        if (calculator->GetB0() && !calculator->GetMask())
            calculator->StartBrainMask();
        if (!calculator->GetRGB())
            calculator->StartColourImage();
        return StateOf(*calculator) == State::Coloured || calculator->ImportFailed();
    });
    done = true;
    reader.join();
    ASSERT_TRUE(coloured);
    ASSERT_FALSE(calculator->ImportFailed());
    ASSERT_TRUE(JoinWorkers(HangTimeoutMs));
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LT(static_cast<int>(seen[i - 1]), static_cast<int>(seen[i]));
    EXPECT_EQ(seen.front(), State::Importing);
    EXPECT_EQ(StateOf(*calculator), State::Coloured);
}

TEST(DTICalculatorThreads, DroppedCalculatorIsFreedWhenItsLastWorkerEnds) {
    testing_support::TempFolder program;
    ScopedProgramFolder folder(program.Path());
    auto series = DtiSeries("dti/phantom", dti::Phantom);
    std::weak_ptr<DTICalculator> watched;
    {
        auto calculator = std::make_shared<DTICalculator>();
        watched = calculator;
        calculator->StartImport(series);
    }
    ASSERT_TRUE(JoinWorkers(HangTimeoutMs));
    EXPECT_TRUE(watched.expired());
}

TEST(DTICalculatorThreads, StopAllEndsTheImportAndTheWorkersJoin) {
    testing_support::TempFolder program;
    ScopedProgramFolder folder(program.Path());
    auto series = DtiSeries("dti/phantom-30", dti::Phantom30);
    auto calculator = std::make_shared<DTICalculator>();
    calculator->StartImport(series);
    DTICalculator::StopAll();
    EXPECT_TRUE(JoinWorkers(HangTimeoutMs));
    EXPECT_TRUE(calculator->ImportFailed());
    EXPECT_FALSE(calculator->GetTensors());
    const DiffusionCachePaths paths = DiffusionCacheFiles(program.Path(), series->GetTag(DCM_SeriesInstanceUID));
    EXPECT_FALSE(testing_support::PathExists(paths.tensors));
    // A calculator made after the stop works as before.
    auto later = std::make_shared<DTICalculator>();
    later->StartImport(DtiSeries("dti/phantom", dti::Phantom));
    ASSERT_TRUE(JoinWorkers(HangTimeoutMs));
    EXPECT_FALSE(later->ImportFailed());
    EXPECT_TRUE(later->GetTensors());
}

} // namespace

// The import form takes each result, and starts the next step, in its frame update: every result
// a worker publishes asks for that frame, or an idle program would wait for input before the
// mask, the colour image or the failure message.
TEST(DTICalculatorThreads, EachResultPublishedOffTheMainThreadAsksForAFrame) {
    auto calculator = std::make_shared<DTICalculator>();
    auto tensors = DiffusionTensorImage::New();
    DiffusionTensorImage::RegionType region;
    region.SetSize({4, 4, 4});
    tensors->SetRegions(region);
    tensors->Allocate(true);
    const DiffusionScalarPointer b0 = SmallB0();
    const struct {
        const char* what;
        std::function<void()> publish;
    } cases[] = {
        {"B0", [&] { calculator->SetB0(b0); }},
        {"FA", [&] { calculator->SetFA(b0); }},
        {"mask", [&] { calculator->SetMask(DiffusionMaskImage::New()); }},
        {"tensors", [&] { calculator->SetTensors(tensors); }},
        {"RGB", [&] { calculator->SetRGB(DiffusionRGBAImage::New()); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(JoinWorkers(HangTimeoutMs));
        TakeRedrawRequest();
        std::thread(c.publish).join();
        EXPECT_TRUE(TakeRedrawRequest()) << c.what;
    }
    ASSERT_TRUE(JoinWorkers(HangTimeoutMs));
}
