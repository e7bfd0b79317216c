// Rasterising the regions of interest of a 512 x 512 x 150 RT study: the RT form's GPU mask
// build (llvmpipe under Xvfb) per region, beside plastimatch's "convert" rasterising the same
// structure set onto the same CT, measured in the same run.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "BenchSummary.h"
#include "DicomBenchSupport.h"
#include "foundation/TaskQueue.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "render/AtlasViewLink.h"
#include "render/VolumeTexture.h"
#include "scans/DicomDirectory.h"
#include "scans/DicomFileReader.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomStudy.h"
#include "scans/views/RTForm.h"
#include "tools/dicom_fixtures/RtStudyFixtures.h"
#include "tools/dicom_fixtures/RunProgram.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The scene's volume set the form imports into.
class BenchAtlasView : public AtlasViewLink {
  public:
    std::shared_ptr<VolumeTexture> GetVolume() override { return volume_; }
    size_t CountObjects() { return volume_->GetObjects().size(); }

  private:
    std::shared_ptr<VolumeTexture> volume_ = std::make_shared<VolumeTexture>(nullptr, nullptr);
};

} // namespace

int main() {
    const std::string folder = bench::FixtureSet("bench-rt-study");
    const size_t regions = dicom_fixtures::RtBenchStudy().rois.size();
    if (!GL::CreateGLWindow("RT masks", 64, 64, 32)) {
        std::printf("no GL window\n");
        return 1;
    }
    auto directory = std::make_shared<DicomDirectory>();
    for (const std::string& path : bench::FilesBelow(folder)) {
        if (std::shared_ptr<DcmDataset> dataset = ReadDicomFile(path, 16, false))
            directory->AddFile(dataset);
    }
    const auto patients = directory->GetPatients();
    if (patients.empty() || patients[0]->GetStudies().empty()) {
        std::printf("no study in %s\n", folder.c_str());
        return 1;
    }
    auto view = std::make_shared<BenchAtlasView>();
    SetAtlasViewLink(view);
    // No mask observer: the program sets none, and seeing each whole mask costs a float copy.
    RTForm form(nullptr, "RTForm", 0, 0, 250, 400);

    // The load runs on a worker without a context, so its build waits for the draw pass and is
    // timed alone.
    const auto loadStart = Clock::now();
    std::thread worker([&] { form.LoadRTFolder(patients[0]->GetStudies()[0], nullptr); });
    worker.join();
    const double load = SecondsSince(loadStart);
    const auto buildStart = Clock::now();
    RunDrawPassTasks(true);
    const double build = SecondsSince(buildStart);
    const size_t built = view->CountObjects();
    std::printf("RT form: study import %.3f s; masks of %zu regions %.3f s, %.3f s per region (GPU, %s)\n", load, built,
                build, build / static_cast<double>(regions), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    const std::string output = (std::filesystem::temp_directory_path() / "oculent-rt-masks-bench").string();
    std::filesystem::remove_all(output);
    const auto peerStart = Clock::now();
    const int status = dicom_fixtures::RunProgram({"plastimatch", "convert", "--input",
                                                   folder + "/structures/RS0001.dcm", "--referenced-ct", folder + "/ct",
                                                   "--output-prefix", output, "--prefix-format", "nrrd"});
    const double peer = SecondsSince(peerStart);
    if (status != 0)
        std::printf("plastimatch convert: not run (status %d; ./bench.sh installs it)\n", status);
    else
        std::printf("plastimatch convert: %zu regions %.3f s, %.3f s per region (CPU, includes reading the CT and "
                    "writing the masks)\n",
                    regions, peer, peer / static_cast<double>(regions));
    const double ours = build / static_cast<double>(regions);
    const double theirs = status == 0 ? peer / static_cast<double>(regions) : 0;
    PrintSummaryRow("masks of a region", SummaryText("%.2f s", ours),
                    status == 0 ? SummaryText("plastimatch convert %.2f s", theirs) : "plastimatch not run",
                    theirs > 0 ? ours / theirs : 0, "<= 1.00", theirs > 0 && ours <= theirs);
    std::filesystem::remove_all(output);
    SetAtlasViewLink(nullptr);
    return 0;
}
