// Loading a CT-sized volume file and preparing it on the GPU: a 512 x 512 x 300 CT-like float
// volume is written once, then each run happens in its own child process (so each reports its
// own peak RSS): LoadVolumeFile + Prepare with keep-voxels off and on, beside zlib's uncompress
// of the same block and a plain glTexImage3D of the same bytes and formats (each GL step ended
// by glFinish).
#include <GL/glew.h>
#include <zlib.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "BenchSummary.h"
#include "ForkedRuns.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "render/BasicVolumeTexture.h"

namespace {

// The raw GL upload and the tree build take their sizes from here and not from the file, so they
// must match what CtLikeVolume writes.
constexpr int32_t Width = 512, Height = 512, Depth = 300;

// Milliseconds the children measured, in memory shared with the parent for the summary row.
struct Figures {
    // Negative means not measured; main prints the summary row only when the children have
    // replaced these values.
    double load = -1.0;
    double prepare = -1.0;
    double uncompress = -1.0;
    double texImage = -1.0;
};
// Set in main before the children are forked, so each child inherits the pointer to the same
// shared page.
Figures* figures = nullptr;

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB. It is the highest value so far,
// not the current one.
long PeakRssMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Air around an elliptic body of soft tissue with a bony ring and some noise, scaled to 0..1.
std::shared_ptr<BasicVolumeTexture> CtLikeVolume() {
    auto volume = std::make_shared<BasicVolumeTexture>();
    volume->name = "Series";
    volume->width = Width;
    volume->height = Height;
    volume->depth = Depth;
    volume->spacing = {0.7, 0.7, 1.0};
    volume->internalFormat = GL_LUMINANCE16;
    volume->histogramBins = 4096;
    // The dimensions are set before this call, and the loops below write Width * Height * Depth
    // voxels.
    volume->AllocateVoxels();
    // A fixed seed repeats the same noise, so the compressed size and the times can be compared
    // between runs.
    std::mt19937 random(42);
    std::normal_distribution<float> noise(0.0f, 0.004f);
    for (int32_t z = 0; z < Depth; ++z)
        for (int32_t y = 0; y < Height; ++y)
            for (int32_t x = 0; x < Width; ++x) {
                // Distance from the centre in units of the ellipse's half axes, 200 voxels across
                // and 150 down: r is 1 on the edge. At x = 448, y = 256, u is 0.96 and v is 0, so
                // the voxel is in the ring and gets 0.8 plus noise.
                const double u = (x - 256.0) / 200.0, v = (y - 256.0) / 150.0;
                const double r = std::sqrt(u * u + v * v);
                float value = 0.0f;
                if (r < 1.0)
                    value = r > 0.9 ? 0.8f : 0.26f + 0.02f * static_cast<float>(std::sin(z * 0.05 + x * 0.02));
                // Only the body gets noise; the air around it stays exactly 0.
                value += r < 1.0 ? noise(random) : 0.0f;
                // x runs fastest, then y, then z, the order glTexImage3D reads. Voxel (1, 2, 3)
                // lands at 1 + (2 + 3 * 512) * 512 = 787457. The clamp is needed because noise can
                // push a value out of 0..1.
                volume->voxels[static_cast<size_t>(x) + (static_cast<size_t>(y) + static_cast<size_t>(z) * Height) *
                                                            Width] = std::clamp(value, 0.0f, 1.0f);
            }
    return volume;
}

// The second number in statm is the resident size in pages; the first is read only to get past it.
// Unlike the peak, this value falls when memory is given back.
long CurrentRssMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Runs in a child process. The window comes first because Prepare needs a current GL context; the
// return codes tell a missing window (1), a failed load (2) and a failed Prepare (3) apart.
int OculentRun(const std::string& path, bool keep) {
    if (!bench::OpenBenchWindow("Volume Upload"))
        return 1;
    auto volume = std::make_shared<BasicVolumeTexture>();
    volume->SetKeepVoxels(keep);
    auto start = std::chrono::steady_clock::now();
    if (!BasicVolumeTexture::LoadVolumeFile(path, volume))
        return 2;
    const double load = Milliseconds(start);
    start = std::chrono::steady_clock::now();
    const bool ready = volume->Prepare();
    // GL may return before an upload has finished; waiting here puts the whole upload into the
    // measured time.
    glFinish();
    const double prepare = Milliseconds(start);
    if (!ready)
        return 3;
    std::printf("oculent keep-voxels %-3s: LoadVolumeFile %8.1f ms, Prepare %8.1f ms, peak RSS %5ld MB, "
                "RSS after Prepare %5ld MB\n",
                keep ? "on" : "off", load, prepare, PeakRssMegabytes(), CurrentRssMegabytes());
    // Only this run fills the shared figures, and only here are the voxels still in memory after
    // Prepare to repeat its parts on.
    if (keep) {
        figures->load = load;
        figures->prepare = prepare;
        // Prepare's two parts again on the kept voxels: the upload, and tree + histogram.
        Texture texture;
        start = std::chrono::steady_clock::now();
        // Goes to a separate texture, so the one Prepare made is left alone.
        UploadTexture3D(texture, volume->voxels.data(), Width, Height, Depth, volume->pixelType, volume->pixelFormat,
                        volume->internalFormat);
        glFinish();
        const double upload = Milliseconds(start);
        texture.Release();
        auto tree = std::make_unique<BoxTreeNode>();
        start = std::chrono::steady_clock::now();
        tree->Build(BoxTreeVolume{volume->voxels.data(), Width, Height, Depth, 1}, BoxTreeDepth(Width, 8),
                    BoxTreeDepth(Height, 8), BoxTreeDepth(Depth, 4), 0, 1, 0, 1, 0, 1, 0, 0, 0);
        const auto channels =
            BuildHistogramChannels(volume->histogramBins, volume->voxels.data(), volume->voxels.size(), 1, true);
        const double cpu = Milliseconds(start);
        std::printf("  of which the upload %8.1f ms, tree + histogram %8.1f ms (%zu bins)\n", upload, cpu,
                    channels[0].bins.size());
    }
    // The volume goes before the window, while the GL context that its texture belongs to still
    // exists.
    volume.reset();
    bench::CloseBenchWindow();
    return 0;
}

// The voxel block of the file: the two lengths follow the two texts, three ints and 12 doubles.
bool ReadBlock(const std::string& path, std::vector<unsigned char>& block, uLong& uncompressed) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Assembles four bytes with the lowest first, whatever the byte order of the machine: 0, 2, 0,
    // 0 gives 512. The shifts are done unsigned to keep the top byte clear of signed overflow.
    const auto int32At = [&file](size_t at) {
        return static_cast<int32_t>(static_cast<uint32_t>(file[at]) | static_cast<uint32_t>(file[at + 1]) << 8 |
                                    static_cast<uint32_t>(file[at + 2]) << 16 |
                                    static_cast<uint32_t>(file[at + 3]) << 24);
    };
    // Points at the first text's length. Each round passes the 4-byte length, the text and 4 more
    // bytes. With texts of 6 and 0 characters it goes 4, 18, 26; the fixed part then leads to 134,
    // where the compressed length is, with the uncompressed one at 138 and the block at 142.
    size_t at = 4;
    for (int text = 0; text < 2; ++text)
        at += 8 + static_cast<size_t>(int32At(at));
    // Three 4-byte ints and twelve 8-byte doubles.
    at += 12 + 96;
    const auto compressed = static_cast<size_t>(int32At(at));
    uncompressed = static_cast<uLong>(int32At(at + 4));
    // A block that would run past the end of the file is refused; the 8 covers the two lengths in
    // front of it.
    if (at + 8 + compressed > file.size())
        return false;
    block.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                 file.begin() + static_cast<std::ptrdiff_t>(at + 8 + compressed));
    return true;
}

// Measures the decompression alone: reading the file and allocating the output happen before the
// clock starts.
int ZlibRun(const std::string& path) {
    std::vector<unsigned char> block;
    uLong size = 0;
    if (!ReadBlock(path, block, size))
        return 1;
    std::vector<unsigned char> output(size);
    const auto start = std::chrono::steady_clock::now();
    // uncompress takes the room in the output buffer through this variable and writes back the
    // number of bytes produced.
    uLongf length = size;
    if (uncompress(output.data(), &length, block.data(), block.size()) != Z_OK)
        return 2;
    figures->uncompress = Milliseconds(start);
    std::printf("zlib uncompress of the block      %8.1f ms, peak RSS %5ld MB\n", figures->uncompress,
                PeakRssMegabytes());
    return 0;
}

int TexImageRun(const std::string& path) {
    std::vector<unsigned char> block;
    uLong size = 0;
    if (!ReadBlock(path, block, size))
        return 1;
    std::vector<float> voxels(size / sizeof(float));
    uLongf length = size;
    if (uncompress(reinterpret_cast<Bytef*>(voxels.data()), &length, block.data(), block.size()) != Z_OK)
        return 2;
    // Swapping with an empty temporary frees the memory, which clear() would keep, so the
    // compressed block is not held during the upload.
    std::vector<unsigned char>().swap(block);
    if (!bench::OpenBenchWindow("Volume Upload"))
        return 3;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_3D, name);
    const auto start = std::chrono::steady_clock::now();
    // Uses the internal format CtLikeVolume stores in the file, so the driver does the same
    // conversion from float to 16 bits as for the program's own upload.
    glTexImage3D(GL_TEXTURE_3D, 0, GL_LUMINANCE16, Width, Height, Depth, 0, GL_LUMINANCE, GL_FLOAT, voxels.data());
    glFinish();
    figures->texImage = Milliseconds(start);
    std::printf("plain glTexImage3D of the voxels  %8.1f ms, peak RSS %5ld MB\n", figures->texImage,
                PeakRssMegabytes());
    glDeleteTextures(1, &name);
    bench::CloseBenchWindow();
    return 0;
}

} // namespace

int main() {
    // An anonymous shared mapping stays common to parent and children after a fork; in ordinary
    // memory the children's figures would be lost with their copies.
    void* shared = mmap(nullptr, sizeof(Figures), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return 1;
    // Constructing the struct in place writes the -1 markers. A fresh mapping is filled with
    // zeros, which the checks below would take for measured times of 0 ms.
    figures = new (shared) Figures;
    char folder[] = "/tmp/volume_upload_XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string path = std::string(folder) + "/Series.set";
    auto start = std::chrono::steady_clock::now();
    // The volume is a temporary built inside the timed call, so the printed time covers generating
    // it as well as writing it.
    if (!BasicVolumeTexture::SaveVolumeFile(path, CtLikeVolume()))
        return 2;
    std::printf("512 x 512 x 300 float volume written in %.0f ms\n", Milliseconds(start));
    // Each comparison adds 0 or 1, so this counts failed runs whatever their codes, and the
    // remaining runs still take place.
    int failures = 0;
    failures += bench::RunInChild([&] { return OculentRun(path, false); }) != 0;
    failures += bench::RunInChild([&] { return OculentRun(path, true); }) != 0;
    failures += bench::RunInChild([&] { return ZlibRun(path); }) != 0;
    failures += bench::RunInChild([&] { return TexImageRun(path); }) != 0;
    std::remove(path.c_str());
    rmdir(folder);
    // uncompress must be above zero, which keeps the divisor of the ratio positive. For example,
    // 900 + 300 ms against 700 + 300 ms gives 1.20, within the 1.30 goal.
    if (figures->load >= 0 && figures->prepare >= 0 && figures->uncompress > 0 && figures->texImage >= 0) {
        const double ours = figures->load + figures->prepare;
        const double floor = figures->uncompress + figures->texImage;
        PrintSummaryRow("512x512x300 volume file, load + prepare (keep-voxels on)", SummaryText("%.0f ms", ours),
                        SummaryText("zlib uncompress + glTexImage3D %.0f ms", floor), ours / floor, "<= 1.30",
                        ours <= 1.3 * floor);
    }
    return failures == 0 ? 0 : 3;
}
