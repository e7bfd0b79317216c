// Stepping through a CT in an image view: each of the 300 images of the 512 x 512 benchmark CT
// shown once in a 512 x 512 ImagesView (decode, window 40/400, upload, glFinish), in ms per
// image, beside dcm2pnm converting the same 300 files through the same window to 8-bit PGM
// (one process per file, as a user scripting DCMTK's tool would run it).
#include <GL/glew.h>

#include <dcmtk/config/osconfig.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DicomBenchSupport.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "scans/DicomDirectory.h"
#include "scans/DicomFileReader.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/views/ImagesView.h"
#include "tools/dicom_fixtures/RunProgram.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    const std::string folder = bench::FixtureSet("bench-volume") + "/original";
    const std::vector<std::string> files = bench::FilesBelow(folder);

    // Filed as the folder import does; not timed (the view shows records already filed).
    auto directory = std::make_shared<DicomDirectory>();
    for (const std::string& path : files) {
        if (std::shared_ptr<DcmDataset> dataset = ReadDicomFile(path, 16, false))
            directory->AddFile(dataset);
    }
    auto patients = directory->GetPatients();
    if (patients.empty()) {
        std::fprintf(stderr, "no images filed from %s\n", folder.c_str());
        return 1;
    }
    std::shared_ptr<ImportDicomSeries> series = patients[0]->GetStudies().at(0)->GetSeries().at(0);
    const auto count = static_cast<int32_t>(series->GetImages().size());

    FullScreen = false;
    if (!GL::CreateGLWindow("Image Stepping", 512, 512, 32)) {
        std::fprintf(stderr, "no GL window\n");
        return 1;
    }
    GuiSize = PixelSize{512, 512};
    double viewMs = 0.0;
    int32_t shown = 0;
    {
        ImagesView view(nullptr, "Bench", 0, 0, 512, 512, false);
        series->SetWindow(40, 400);
        series->CurrentImage = 0;
        view.SetSeries(series);
        glFinish();
        const auto start = Clock::now();
        for (int32_t index = 0; index < count; ++index) {
            series->CurrentImage = index;
            view.RebuildTexture();
            glFinish();
            shown += view.GetTexture().name != 0 && view.GetLastShownIndex() == index;
        }
        viewMs = MillisecondsSince(start);
    }
    GL::DeleteMainContext();
    GL::KillGLWindow();

    const std::string out = (std::filesystem::temp_directory_path() / "image_stepping_bench.pgm").string();
    int32_t converted = 0;
    const auto peerStart = Clock::now();
    for (const std::string& path : files)
        converted += dicom_fixtures::RunProgram({"dcm2pnm", "+Ww", "40", "400", "+op", path, out}) == 0;
    const double peerMs = MillisecondsSince(peerStart);
    std::filesystem::remove(out);

    std::printf("Image stepping: 512x512 CT, window 40/400\n");
    std::printf("oculent ImagesView (decode, window, upload)  %4d images  %8.2f ms/image\n", shown,
                shown ? viewMs / shown : 0.0);
    std::printf("peer dcm2pnm +Ww 40 400 +op (process/file)   %4d files   %8.2f ms/file\n", converted,
                converted ? peerMs / converted : 0.0);
    if (shown != count || converted != static_cast<int32_t>(files.size()))
        return 1;
    return 0;
}
