// The image page's load of a 512 x 512 x 300 int16 scan, from the "Visible" click until the
// scene is handed to the atlas view, beside the scene's LoadScan alone and beside ITK's
// CastImageFilter plus MinimumMaximumImageCalculator on the same voxels (what a user of the
// toolkit would write); and the main thread's pass times while the load runs beside idle
// ones (the load must not stall the frames). Headless: no GL context, so the upload waits for
// the view's first frame in both the page and LoadScan.
// The goal's peer adds, each timed alone on the peer's image, the steps the scene must take
// beyond a cast and a range: the rescale onto 0..1 (ITK's RescaleIntensityImageFilter in place),
// the copy into the volume's own voxels (a memcpy into memory already touched) and the voxels'
// SHA-1 identity. The scene's own passes are timed alone too, for where its time goes.
#include <itkCastImageFilter.h>
#include <itkImage.h>
#include <itkMinimumMaximumImageCalculator.h>
#include <itkRescaleIntensityImageFilter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSummary.h"
#include "TestAtlasView.h"
#include "TestSupport.h"
#include "foundation/Paths.h"
#include "foundation/Sha.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/Font.h"
#include "gui/RootControl.h"
#include "gui/SubView.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLImageForm.h"
#include "navigation/IGTLImageListItem.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationImage.h"
#include "navigation/NavigationPages.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"
#include "render/SeriesVolumeFloatFill.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t Width = 512, Height = 512, Depth = 300;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::shared_ptr<NavigationImage> MakeScan() {
    auto image = std::make_shared<NavigationImage>();
    image->Meta.Name = "Bench";
    image->Meta.DeviceName = "Bench";
    image->Meta.Size = {Width, Height, Depth};
    image->DeviceName = "Bench";
    image->DeviceType = "IMAGE";
    image->ScalarType = 4; // int16
    image->ScalarSize = 2;
    image->Components = 1;
    image->Dimensions = {Width, Height, Depth};
    image->Spacing = {0.5f, 0.5f, 1.0f};
    image->NormalI = {1, 0, 0};
    image->NormalJ = {0, 1, 0};
    image->NormalK = {0, 0, 1};
    const size_t count = size_t{Width} * Height * Depth;
    image->Voxels.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
        const int16_t value = static_cast<int16_t>((i * 37) % 4000 - 1000);
        std::memcpy(&image->Voxels[i * 2], &value, 2);
    }
    return image;
}

struct FrameFigures {
    double median = 0;
    double p99 = 0;
};

FrameFigures Figures(std::vector<double> times) {
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 99 / 100)]};
}

using FloatImage = itk::Image<float, 3>;

struct PeerFigures {
    double castAndRange = 0;
    double rescale = 0;
    double copy = 0;
    double identity = 0;
    double Sum() const { return castAndRange + rescale + copy + identity; }
};

PeerFigures ItkPeer(const NavigationImage& scan) {
    using Input = itk::Image<int16_t, 3>;
    using Output = FloatImage;
    PeerFigures figures;
    auto input = Input::New();
    Input::RegionType region;
    Input::SizeType size;
    size[0] = Width;
    size[1] = Height;
    size[2] = Depth;
    region.SetSize(size);
    input->SetRegions(region);
    input->Allocate();
    const auto start = Clock::now();
    std::memcpy(input->GetBufferPointer(), scan.Voxels.data(), scan.Voxels.size());
    auto cast = itk::CastImageFilter<Input, Output>::New();
    cast->SetInput(input);
    cast->Update();
    auto range = itk::MinimumMaximumImageCalculator<Output>::New();
    range->SetImage(cast->GetOutput());
    range->Compute();
    figures.castAndRange = Milliseconds(Clock::now() - start);

    Output::Pointer image = cast->GetOutput();
    image->DisconnectPipeline();
    auto rescaleStart = Clock::now();
    auto rescale = itk::RescaleIntensityImageFilter<Output, Output>::New();
    rescale->SetInput(image);
    rescale->SetOutputMinimum(0.0f);
    rescale->SetOutputMaximum(1.0f);
    rescale->InPlaceOn();
    rescale->Update();
    figures.rescale = Milliseconds(Clock::now() - rescaleStart);

    const size_t count = scan.Voxels.size() / 2;
    std::vector<float> voxels(count);
    const auto copyStart = Clock::now();
    std::memcpy(voxels.data(), rescale->GetOutput()->GetBufferPointer(), count * sizeof(float));
    figures.copy = Milliseconds(Clock::now() - copyStart);

    const auto identityStart = Clock::now();
    SHA1 hash;
    hash.Update(voxels.data(), count * sizeof(float));
    hash.Final();
    figures.identity = Milliseconds(Clock::now() - identityStart);
    return figures;
}

// The scene's passes one by one on the same scan: the value range, the voxels sized, and the
// fill (convert and rescale) with the identity hashed behind it.
struct PassFigures {
    double range = 0;
    double size = 0;
    double fillAndIdentity = 0;
};

PassFigures ScenePasses(const NavigationImage& scan) {
    const size_t count = scan.Voxels.size() / 2;
    const unsigned char* raw = scan.Voxels.data();
    const FloatValueReader read = [raw](size_t first, size_t last, float* out) {
        ConvertNavigationVoxels(4, raw + first * 2, last - first, out);
    };
    PassFigures figures;
    auto start = Clock::now();
    const FloatValueRange range = FindFloatValueRange(count, read, false);
    figures.range = Milliseconds(Clock::now() - start);
    std::vector<float> voxels;
    start = Clock::now();
    ResizeVoxels(voxels, count);
    figures.size = Milliseconds(Clock::now() - start);
    const UnitRescale rescale = UnitRescale::ForRange(range.minimum, range.maximum);
    start = Clock::now();
    FillVoxelsHashed(voxels.data(), count, true, [&](size_t first, size_t last) {
        read(first, last, voxels.data() + first);
        rescale.Apply(voxels.data() + first, last - first);
    });
    figures.fillAndIdentity = Milliseconds(Clock::now() - start);
    return figures;
}

} // namespace

int main() {
    testing_support::TempFolder folder;
    // The scene's own log goes beside the program folder's: a temporary one.
    WorkingDirectory = folder.Path();
    TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
    FixedFont = Font::FromMetrics(1, 14, 10, 8, 2);
    GetIGTLInterface()->SetLogPath("");
    auto view = std::make_shared<TestAtlasView>();
    view->SetSettings(std::make_shared<DrawSettings>());
    view->SetCameraPointer(std::make_shared<Camera>());
    SetAtlasViewLink(view);
    const std::shared_ptr<NavigationImage> scan = MakeScan();

    double pageMs = 0, loadScanMs = 0;
    FrameFigures idle, loading;
    {
        RootControl root("R", 0, 0, 1280, 1024);
        IGTLForm window(&root, "IGTLForm", 0, 0, 800, 600);
        window.Show();
        window.OnUpdate();
        const std::shared_ptr<IGTLSet> scene = window.GetSet();
        scene->SetLogPath("");
        window.ShowPage(window.GetToggle(1));
        ImagePage.load()->AddImage(scan);
        auto* row = dynamic_cast<IGTLImageListItem*>(ImagePage.load()->GetList()->GetChildren().at(0));

        std::vector<double> passes;
        for (int i = 0; i < 300; ++i) {
            const auto start = Clock::now();
            root.Update();
            MainTaskQueue().RunAll();
            passes.push_back(Milliseconds(Clock::now() - start));
        }
        idle = Figures(passes);
        passes.clear();

        const auto start = Clock::now();
        row->GetToggle()->PerformClick();
        // Handed over: pending, or already taken by the row's own look at the view's volume in
        // the same pass.
        const auto handedOver = [&] {
            const auto shown = std::static_pointer_cast<VolumeTexture>(scene);
            return view->PendingVolume() == shown || view->ShownVolume() == shown;
        };
        while (!handedOver()) {
            if (Clock::now() - start > std::chrono::minutes(5)) {
                std::fprintf(stderr, "scan_load_bench: the scene was not handed to the view within 5 minutes\n");
                return 1;
            }
            const auto passStart = Clock::now();
            root.Update();
            MainTaskQueue().RunAll();
            passes.push_back(Milliseconds(Clock::now() - passStart));
        }
        pageMs = Milliseconds(Clock::now() - start);
        loading = Figures(passes);
        JoinWorkers(-1);
        MainTaskQueue().RunAll();
    }
    MainTaskQueue().RunAll();
    {
        auto set = std::make_shared<IGTLSet>(nullptr, std::make_shared<Camera>());
        set->SetLogPath("");
        const auto start = Clock::now();
        set->LoadScan(scan);
        loadScanMs = Milliseconds(Clock::now() - start);
    }
    const PassFigures passes = ScenePasses(*scan);
    const PeerFigures peer = ItkPeer(*scan);
    SetAtlasViewLink(nullptr);

    std::printf("scan_load_bench: %d x %d x %d int16\n", Width, Height, Depth);
    std::printf("  Visible click to scene handed over: %10.1f ms\n", pageMs);
    std::printf("  IGTLSet::LoadScan alone:             %10.1f ms\n", loadScanMs);
    std::printf("    its passes alone: range %.1f, voxels sized %.1f, fill with identity %.1f ms\n", passes.range,
                passes.size, passes.fillAndIdentity);
    std::printf("  ITK cast to float + min/max (peer):  %10.1f ms\n", peer.castAndRange);
    std::printf("  steps the scene needs beyond, each alone:\n");
    std::printf("    rescale to 0..1 (ITK, in place):   %10.1f ms\n", peer.rescale);
    std::printf("    copy into the volume's voxels:     %10.1f ms\n", peer.copy);
    std::printf("    SHA-1 identity of the voxels:      %10.1f ms (%s)\n", peer.identity,
                Sha1UsesShaInstructions() ? "SHA instructions" : "portable");
    std::printf("  peer with those steps:               %10.1f ms\n", peer.Sum());
    std::printf("  main-thread pass, idle:    median %.3f ms, p99 %.3f ms\n", idle.median, idle.p99);
    std::printf("  main-thread pass, loading: median %.3f ms, p99 %.3f ms\n", loading.median, loading.p99);
    const double ratio = pageMs / peer.Sum();
    PrintSummaryRow("Visible click to scene handed over, 512x512x300 int16", SummaryText("%.0f ms", pageMs),
                    SummaryText("cast+range %.0f + rescale %.0f + copy %.0f + SHA-1 %.0f ms", peer.castAndRange,
                                peer.rescale, peer.copy, peer.identity),
                    ratio, "<= 1.50", ratio <= 1.5);
    return 0;
}
