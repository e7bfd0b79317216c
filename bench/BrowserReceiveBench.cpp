// Frames of the root drawing the patient and study browser while peers push a study into it:
// 4 storescu processes send the 300-image 512 x 512 benchmark CT to our storage service, whose
// association threads file it into the received list, and the browser shows the study page of
// the patient the first object brought. Beside it, the same frames with nothing arriving, once
// every image is filed, in the same run. Median and 99th percentile in ms, finished on the GPU.
#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DicomBenchSupport.h"
#include "StorageBenchSupport.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GLWindow.h"
#include "gui/RootControl.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/PatientDirectories.h"
#include "scans/StorageService.h"
#include "scans/views/PACSPreviewForm.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t WindowWidth = 1024;
constexpr int32_t WindowHeight = 900;
constexpr size_t Peers = 4;
constexpr size_t MinimumFrames = 200;

// One frame of the root: the update pass, then the draw pass finished on the GPU; in ms.
double Frame(RootControl& root) {
    const auto start = std::chrono::steady_clock::now();
    root.Update();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    root.Draw();
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct FrameFigures {
    size_t frames = 0;
    double median = 0.0;
    double p99 = 0.0;
};

FrameFigures Figures(std::vector<double> times) {
    FrameFigures figures;
    if (times.empty())
        return figures;
    std::sort(times.begin(), times.end());
    figures.frames = times.size();
    figures.median = times[times.size() / 2];
    const auto rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(times.size())));
    figures.p99 = times[std::clamp<size_t>(rank, 1, times.size()) - 1];
    return figures;
}

size_t FiledImages(DicomDirectory& directory) {
    size_t count = 0;
    for (const auto& patient : directory.GetPatients()) {
        for (const auto& study : patient->GetStudies()) {
            for (const auto& series : study->GetSeries())
                count += series->GetImages().size();
        }
    }
    return count;
}

} // namespace

int main() {
    const std::string volume = bench::FixtureSet("bench-volume") + "/original";
    const std::vector<std::string> files = bench::FilesBelow(volume);
    const std::string program = fs::path(volume).parent_path().parent_path().string() + "/browser-receive";
    fs::remove_all(program);
    fs::create_directories(program);

    FullScreen = false;
    if (!GL::CreateGLWindow("Browser Receive", WindowWidth, WindowHeight, 32)) {
        std::fprintf(stderr, "no GL window\n");
        return 1;
    }
    GuiSize = PixelSize{WindowWidth, WindowHeight};
    ViewportSize = GuiSize;
    TextFont = std::make_shared<Font>();
    if (!TextFont->Load(10, "Arial", 8, 2)) {
        std::fprintf(stderr, "no GUI font\n");
        return 1;
    }

    PatientDirectories directories;
    FrameFigures arriving;
    FrameFigures idle;
    bool sent = false;
    {
        RootControl root("Root", 0, 0, WindowWidth, WindowHeight);
        auto* browser = new PACSPreviewForm(&root, "PACSPreviewForm", 10, 10, 860, 860, directories);
        SetPACSPreviewForm(browser);
        root.AddChild(browser);
        browser->Show();

        uint16_t port = 0;
        std::shared_ptr<StoreSCP> service = bench::StartBenchStorageService(directories, program, port);
        if (!service) {
            std::fprintf(stderr, "our storage service does not listen\n");
            return 1;
        }
        std::atomic<bool> sending{true};
        std::thread sender([&] {
            sent = bench::SendWithStorescu(port, files, Peers);
            sending = false;
        });
        // Frames count from the moment the first object's patient has its study page shown.
        std::vector<double> times;
        bool shown = false;
        while (sending) {
            if (!shown) {
                const auto patients = directories.Get(DirectoryKind::Received)->GetPatients();
                if (patients.empty()) {
                    Frame(root);
                    continue;
                }
                PACSPreviewForm::ShowPatient(patients.front());
                shown = true;
            }
            times.push_back(Frame(root));
        }
        sender.join();
        // The last objects may still be filing after their peer has had its answer.
        DicomDirectory& received = *directories.Get(DirectoryKind::Received);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (shown && FiledImages(received) < files.size() && std::chrono::steady_clock::now() < limit)
            times.push_back(Frame(root));
        arriving = Figures(times);
        const size_t filed = FiledImages(received);

        times.clear();
        for (size_t i = 0; i < std::max(MinimumFrames, arriving.frames); ++i)
            times.push_back(Frame(root));
        idle = Figures(times);

        StopStorageService(service);
        root.RemoveChild(browser);
        delete browser;
        SetPACSPreviewForm(nullptr);
        if (!sent || filed != files.size()) {
            std::fprintf(stderr, "storescu failed or not every image was filed (%zu of %zu)\n", filed, files.size());
            return 1;
        }
    }
    TextFont.reset();
    GL::DeleteMainContext();
    GL::KillGLWindow();
    fs::remove_all(program);

    std::printf("browser receive: root drawing the browser (received list, the patient's study page), %d x %d,\n"
                "while %zu storescu processes push the %zu-image benchmark CT, beside the same frames with nothing "
                "arriving\n",
                WindowWidth, WindowHeight, Peers, files.size());
    std::printf("%-30s %8s %12s %12s\n", "", "frames", "median ms", "p99 ms");
    std::printf("%-30s %8zu %12.3f %12.3f\n", "4 storescu pushing", arriving.frames, arriving.median, arriving.p99);
    std::printf("%-30s %8zu %12.3f %12.3f\n", "nothing arriving", idle.frames, idle.median, idle.p99);
    return 0;
}
