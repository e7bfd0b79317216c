// A series set of the 512 x 512 x 300 CT series: SeriesSet::Load from the DICOM folder (folder
// scan, import, the cache written behind), then from its cache file, each followed by the volume set's
// Update preparing it (the set added from a worker, as the atlas's loading does), beside the
// import's LoadImageVolume() alone and a plain glTexImage3D of the same float bytes. Every case
// runs in a child process of its own, so each peak RSS is its own; the figures come back through
// a shared page. The goal: the load from the folder and its Update within twice the sum of the
// parts measured alone (folder scan + LoadImageVolume + glTexImage3D).
#include <GL/glew.h>
#include <sys/mman.h>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <itkImage.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "BenchSummary.h"
#include "DicomBenchSupport.h"
#include "ForkedRuns.h"
#include "foundation/Paths.h"
#include "render/Camera.h"
#include "render/VolumeTexture.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/SeriesSet.h"

namespace {

using Clock = std::chrono::steady_clock;

// Filled by the children, read by the parent.
struct Figures {
    double load = -1, update = -1, scan = -1, assembly = -1, upload = -1;
};
Figures* figures = nullptr;

double Milliseconds(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string SeriesUidOf(const std::string& folder) {
    const std::vector<std::string> files = bench::FilesBelow(folder);
    DcmFileFormat file;
    OFString uid;
    if (files.empty() || file.loadFile(files[0].c_str()).bad() ||
        file.getDataset()->findAndGetOFString(DCM_SeriesInstanceUID, uid).bad())
        return {};
    return uid.c_str();
}

// SeriesSet::Load, then the set added to a volume set from a worker and prepared by Update.
int SeriesSetRun(const char* label, const std::string& folder, const std::string& uid, bool fromFolder) {
    if (!bench::OpenBenchWindow("Volume Set"))
        return 1;
    auto set = std::make_shared<SeriesSet>();
    auto start = Clock::now();
    if (!set->Load(folder, uid))
        return 2;
    const double load = Milliseconds(start);
    auto volumes = std::make_shared<VolumeTexture>(std::make_shared<Camera>(), nullptr);
    std::thread([&] { volumes->AddVolume(set); }).join();
    start = Clock::now();
    volumes->Update();
    glFinish();
    const double update = Milliseconds(start);
    if (!set->textureReady)
        return 3;
    std::printf("oculent SeriesSet::Load %-15s %8.1f ms, Update preparing it %8.1f ms, peak RSS %7.1f MiB\n", label,
                load, update, bench::PeakResidentMiB());
    if (fromFolder) {
        figures->load = load;
        figures->update = update;
        start = Clock::now();
        BasicVolumeTexture::WaitForVolumeFileWrites();
        std::printf("        cache file written behind: done %.1f ms after Update, peak RSS %7.1f MiB\n",
                    Milliseconds(start), bench::PeakResidentMiB());
    }
    volumes.reset();
    set.reset();
    bench::CloseBenchWindow();
    return 0;
}

int LoadImageVolumeRun(const std::string& folder, const std::string& uid) {
    auto directory = std::make_shared<DicomDirectory>();
    auto start = Clock::now();
    for (const std::string& path : bench::FilesBelow(folder))
        AddDicomFileToDirectory(*directory, path);
    const double scan = Milliseconds(start);
    auto series = directory->FindSeries(uid);
    if (!series)
        return 1;
    start = Clock::now();
    if (!series->LoadImageVolume())
        return 2;
    figures->assembly = Milliseconds(start);
    figures->scan = scan;
    std::printf("import  LoadImageVolume() alone     %8.1f ms (folder scan before it %.1f ms), peak RSS %7.1f MiB\n",
                figures->assembly, scan, bench::PeakResidentMiB());
    return 0;
}

int TexImageRun(const std::string& cache) {
    if (!bench::OpenBenchWindow("Volume Set"))
        return 1;
    auto volume = std::make_shared<BasicVolumeTexture>();
    if (!BasicVolumeTexture::LoadVolumeFile(cache, volume))
        return 2;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_3D, name);
    const auto start = Clock::now();
    glTexImage3D(GL_TEXTURE_3D, 0, volume->internalFormat, volume->width, volume->height, volume->depth, 0,
                 volume->pixelFormat, GL_FLOAT, volume->voxels.data());
    glFinish();
    figures->upload = Milliseconds(start);
    std::printf("peer    plain glTexImage3D of the floats %8.1f ms, peak RSS %7.1f MiB\n", figures->upload,
                bench::PeakResidentMiB());
    glDeleteTextures(1, &name);
    bench::CloseBenchWindow();
    return 0;
}

} // namespace

int main() {
    const std::string folder = bench::FixtureSet("bench-volume") + "/original";
    const std::string uid = SeriesUidOf(folder);
    if (uid.empty())
        return 1;
    // A program folder of the run's own: the cache goes to its "Images" folder.
    char program[] = "/tmp/volume_set_XXXXXX";
    if (!mkdtemp(program))
        return 1;
    WorkingDirectory = program;
    void* page = mmap(nullptr, sizeof(Figures), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return 1;
    figures = new (page) Figures();
    std::printf("Volume set: 512x512x300 CT series; one process per case\n");
    int failures = 0;
    failures += bench::RunInChild([&] { return SeriesSetRun("(DICOM folder)", folder, uid, true); }) != 0;
    failures += bench::RunInChild([&] { return SeriesSetRun("(cache file)", folder, uid, false); }) != 0;
    failures += bench::RunInChild([&] { return LoadImageVolumeRun(folder, uid); }) != 0;
    failures += bench::RunInChild([&] { return TexImageRun(SeriesSet::ProgramCachePath(uid)); }) != 0;
    std::filesystem::remove_all(program);
    const Figures f = *figures;
    const double ours = f.load + f.update;
    const double parts = f.scan + f.assembly + f.upload;
    if (ours >= 0 && f.scan >= 0 && f.assembly >= 0 && f.upload >= 0)
        PrintSummaryRow("SeriesSet::Load + Update, 512x512x300 CT from DICOM", SummaryText("%.0f ms", ours),
                        SummaryText("scan %.0f + LoadImageVolume %.0f + glTexImage3D %.0f ms", f.scan, f.assembly,
                                    f.upload),
                        ours / parts, "<= 2.00", ours <= 2.0 * parts);
    munmap(page, sizeof(Figures));
    return failures == 0 ? 0 : 2;
}
