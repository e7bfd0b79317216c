// The diffusion import on "bench-dti" (128 x 128 x 40, one B0 and 30 directions): ImportDTISeries
// cold (DICOM -> tensors -> cache) and warm (cache), each in a process of its own with its wall
// time and peak memory; beside it teem's "tend estim" on the same smoothed group volumes (wall
// time, largest tensor difference in the phantom's region interiors), and our colour and FA
// stage beside "tend anvol -a fa" (wall time, largest FA difference there).
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <itkImageRegionConstIterator.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DicomBenchSupport.h"
#include "rt/TensorToRGBFloatImageFilter.h"
#include "scans/DicomDirectory.h"
#include "scans/DicomFileReader.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "tools/dicom_fixtures/DtiFixtures.h"
#include "tools/dicom_fixtures/RunProgram.h"
#include "volume_tools/ImportDTISeries.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using dicom_fixtures::RunProgram;
namespace dti = dicom_fixtures::dti_set;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Files for which ReadDicomFile returns nothing are skipped, so the directory can hold fewer
// images than the folder has files. FilesBelow sorts the paths, so the filing order is the same in
// every run.
std::shared_ptr<DicomDirectory> FileFolder(const std::string& folder) {
    auto directory = std::make_shared<DicomDirectory>();
    for (const std::string& path : bench::FilesBelow(folder)) {
        if (std::shared_ptr<DcmDataset> dataset = ReadDicomFile(path, 16, false))
            directory->AddFile(dataset);
    }
    return directory;
}

// Takes the first series of the first study of the first patient, so it suits a fixture that files
// as one series. A directory without patients gives an empty pointer.
std::shared_ptr<ImportDicomSeries> FirstSeries(DicomDirectory& directory) {
    auto patients = directory.GetPatients();
    if (patients.empty())
        return {};
    return patients[0]->GetStudies().at(0)->GetSeries().at(0);
}

// One import in a child process: DICOM files read and filed, then ImportDTISeries.
bool RunImport(const char* name, const std::string& folder, const std::string& program) {
    // The child inherits a copy of unflushed stdio text and would print it a second time with its
    // own flush below.
    std::fflush(stdout);
    // With a process per import, the memory the cold run used does not count in the warm run's
    // peak. The two runs share only what is on disk in the program folder.
    const pid_t child = fork();
    if (child == 0) {
        // The clock starts before the files are read, so the warm time also includes reading and
        // filing the DICOM files, not just loading the cache.
        const auto start = Clock::now();
        auto directory = FileFolder(folder);
        auto series = FirstSeries(*directory);
        const DiffusionImportResult result = ImportDTISeries(series, program);
        const double seconds = SecondsSince(start);
        std::printf("%-34s %8.2f s  peak %7.1f MiB\n", name, seconds, bench::PeakResidentMiB());
        std::fflush(stdout);
        // _exit skips the exit handlers and static destructors inherited from the parent. It does
        // not flush stdio either, hence the fflush before it. The exit status is the only result
        // the parent gets.
        _exit(result.first ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal fails WIFEXITED, so a crash counts as a failed import just like a
    // non-zero exit status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Has teem-unu rewrite the file as ASCII and parses the numbers after the header. A failed
// conversion or a missing header end gives an empty vector, and parsing stops at the first token
// that is not a number; main detects both by comparing the sizes.
std::vector<double> NrrdValues(const std::string& path) {
    const std::string ascii = path + ".ascii.nrrd";
    if (RunProgram({"teem-unu", "save", "-f", "nrrd", "-e", "ascii", "-i", path, "-o", ascii}) != 0)
        return {};
    std::ifstream in(ascii);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const size_t start = all.find("\n\n");
    // The first blank line ends a NRRD header; the 2 skips both of its newlines.
    std::istringstream values(start == std::string::npos ? std::string() : all.substr(start + 2));
    std::vector<double> out;
    double value = 0.0;
    while (values >> value)
        out.push_back(value);
    return out;
}

// True when the whole 5 x 5 x 5 neighbourhood lies in the volume and in the voxel's own region.
// Smoothing mixes the regions near a border, so voxels there are left out of the comparison. With
// 128 columns only x from 2 to 125 can pass: at x = 1, dx = -2 gives -1.
bool Interior(int32_t x, int32_t y, int32_t z) {
    const auto& d = dti::BenchDimensions;
    const auto region = dicom_fixtures::DtiPhantomRegion(d, x, y, z);
    if (region == dicom_fixtures::DtiRegion::Background)
        return false;
    for (int32_t dz = -2; dz <= 2; ++dz)
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx) {
                const int32_t a = x + dx, b = y + dy, c = z + dz;
                if (a < 0 || b < 0 || c < 0 || a >= d[0] || b >= d[1] || c >= d[2] ||
                    dicom_fixtures::DtiPhantomRegion(d, a, b, c) != region)
                    return false;
            }
    return true;
}

} // namespace

int main() {
    const std::string folder = bench::FixtureSet("bench-dti");
    // The process id keeps the folders of benchmarks running at the same time apart.
    const std::string work = (fs::temp_directory_path() / ("dti-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(work);
    const std::string program = work + "/program";

    std::printf("ImportDTISeries on %d x %d x %d, one B0 and 30 directions\n", dti::BenchDimensions[0],
                dti::BenchDimensions[1], dti::BenchDimensions[2]);
    // The order matters: nothing creates the program folder before the first import, so that one
    // has no cache to use, and the second relies on what the first left there.
    if (!RunImport("cold (DICOM -> tensors -> cache)", folder, program) ||
        !RunImport("warm (cache)", folder, program)) {
        std::printf("import failed\n");
        return 1;
    }

    // teem on the same smoothed group volumes.
    auto directory = FileFolder(folder);
    auto series = FirstSeries(*directory);
    // This import runs in the parent because the children's tensors ended with them; its result is
    // what the teem output is compared with.
    const DiffusionImportResult ours = ImportDTISeries(series, program);
    ImageList b0;
    GradientGroups groups;
    if (!ours.first || !GroupDiffusionImages(series, b0, groups, nullptr))
        return 1;
    // -incr joins the volumes along a new axis 0, the fastest one, so the values of one voxel lie
    // next to each other. The order of the inputs becomes the index on that axis: B0 first, then
    // the groups.
    std::vector<std::string> join = {"teem-unu", "join", "-a", "0", "-incr", "-o", work + "/dwi.nrrd", "-i"};
    SaveNrrdImage(LoadSmoothedVolume(b0), work + "/b0.nrrd");
    join.push_back(work + "/b0.nrrd");
    std::ostringstream pairs;
    // 17 significant digits carry a double through text without loss.
    pairs.precision(17);
    pairs << "modality:=DWMRI\nDWMRI_b-value:=1000\nDWMRI_gradient_0000:=0 0 0\n";
    int n = 0;
    for (const auto& [parameters, images] : groups) {
        const std::string path = work + "/g" + std::to_string(n++) + ".nrrd";
        SaveNrrdImage(LoadSmoothedVolume(images), path);
        join.push_back(path);
        // Directions are written at unit length, so that the one b-value of 1000 holds for each of
        // them; (0, 3, 4) has length 5 and becomes 0 0.6 0.8. A group's gradient must not be zero
        // here.
        const double length =
            std::sqrt(parameters.gradientX * parameters.gradientX + parameters.gradientY * parameters.gradientY +
                      parameters.gradientZ * parameters.gradientZ);
        char key[32];
        // n was already raised when the path was built, so g0.nrrd belongs to DWMRI_gradient_0001.
        // Number 0000 is the B0 volume, which matches the join order.
        std::snprintf(key, sizeof(key), "DWMRI_gradient_%04d:=", n);
        pairs << key << parameters.gradientX / length << " " << parameters.gradientY / length << " "
              << parameters.gradientZ / length << "\n";
    }
    // The kind "list" marks axis 0 as a set of measurements rather than a direction in space. The
    // result overwrites the joined file.
    if (RunProgram(join) != 0 || RunProgram({"teem-unu", "axinfo", "-i", work + "/dwi.nrrd", "-a", "0", "-k", "list",
                                             "-o", work + "/dwi.nrrd"}) != 0) {
        std::printf("teem-unu failed\n");
        return 1;
    }
    {
        std::ifstream in(work + "/dwi.nrrd", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string dwi = bytes.str();
        // Inserts between the two newlines that end the header, so the pairs become its last
        // lines. Their own final newline and the one left over form the blank line again, and the
        // data after it stay as they were.
        dwi.insert(dwi.find("\n\n") + 1, pairs.str());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // teem-tend opens it.
        std::ofstream(work + "/dwi.nrrd", std::ios::binary) << dwi;
    }
    // The teem times include starting the program and reading and writing its files, while our
    // colour stage works on tensors already in memory.
    auto start = Clock::now();
    // -B kvp: tend estim lower-cases its -B text in place, so a file path there could change.
    const int estim = RunProgram({"teem-tend", "estim", "-i", work + "/dwi.nrrd", "-B", "kvp", "-b", "1000", "-knownB0",
                                  "true", "-t", "1", "-o", work + "/ten.nrrd"});
    const double estimSeconds = SecondsSince(start);
    start = Clock::now();
    auto colour = TensorToRGBFloatImageFilter::New();
    colour->SetInput(ours.first);
    // ITK filters compute on demand; without Update nothing would run inside the timed span.
    colour->Update();
    const double colourSeconds = SecondsSince(start);
    start = Clock::now();
    const int anvol =
        RunProgram({"teem-tend", "anvol", "-a", "fa", "-t", "0.5", "-i", work + "/ten.nrrd", "-o", work + "/fa.nrrd"});
    const double anvolSeconds = SecondsSince(start);
    if (estim != 0 || anvol != 0) {
        std::printf("teem-tend failed\n");
        return 1;
    }
    const std::vector<double> tensors = NrrdValues(work + "/ten.nrrd");
    const std::vector<double> fa = NrrdValues(work + "/fa.nrrd");
    const auto& d = dti::BenchDimensions;
    double tensorDifference = 0.0;
    double faDifference = 0.0;
    const size_t voxels = static_cast<size_t>(d[0]) * d[1] * d[2];
    // tend estim writes seven values per voxel, a confidence and then the six tensor components.
    // 128 x 128 x 40 gives 655,360 voxels and 4,587,520 values. The check also keeps the indexing
    // below in range.
    if (tensors.size() != 7 * voxels || fa.size() != voxels) {
        std::printf("teem output of unexpected size\n");
        return 1;
    }
    for (int32_t z = 0; z < d[2]; ++z)
        for (int32_t y = 0; y < d[1]; ++y)
            for (int32_t x = 0; x < d[0]; ++x) {
                if (!Interior(x, y, z))
                    continue;
                // x runs fastest, as in the NRRD files: voxel (3, 2, 1) is (1 * 128 + 2) * 128 + 3
                // = 16,643.
                const size_t i = (static_cast<size_t>(z) * d[1] + y) * d[0] + x;
                const auto tensor = ours.first->GetPixel({{x, y, z}});
                // The 1 skips the confidence: for i = 2 it is at 14 and the components are at 15
                // to 20. Both sides hold the upper triangle row by row, so k means the same
                // component in each.
                for (unsigned k = 0; k < 6; ++k)
                    tensorDifference = std::max(tensorDifference, std::abs(tensor[k] - tensors[7 * i + 1 + k]));
                // The fourth channel of the colour output is compared as the FA value.
                faDifference = std::max(faDifference, std::abs(colour->GetOutput()->GetPixel({{x, y, z}})[3] - fa[i]));
            }
    std::printf("%-34s %8.2f s  (largest tensor difference in region interiors %.2e mm2/s)\n",
                "teem-tend estim, same volumes", estimSeconds, tensorDifference);
    std::printf("%-34s %8.2f s\n", "our colour and FA stage", colourSeconds);
    std::printf("%-34s %8.2f s  (largest FA difference in region interiors %.2e)\n", "teem-tend anvol -a fa",
                anvolSeconds, faDifference);
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed leaves
    // the exit status at 0.
    fs::remove_all(work, ignored);
    return 0;
}
