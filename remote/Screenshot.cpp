/*
 * Reads pixels from the back buffer, turns them the right way up and hands them to the JPEG writer
 * under a name made of time and counter. The call belongs after drawing and before the buffers are
 * swapped, because a swap leaves the back buffer's contents undefined.
 */
#include "remote/Screenshot.h"

#include <GL/glew.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "gui/AttribStack.h"
#include "gui/ImageFiles.h"

std::atomic<int32_t> ScreenshotCounter{0};

std::string ScreenshotFileStem(int64_t utcSeconds, int32_t counter) {
    const std::time_t time = static_cast<std::time_t>(utcSeconds);
    std::tm fields{};
    gmtime_r(&time, &fields);
    char stamp[32] = {};
    std::strftime(stamp, sizeof(stamp), "%Y%m%d %H%M%S", &fields);
    const std::string text = ToString(counter);
    // A counter of 7 has one digit and gets 5 - 1 = 4 zeros, giving "00007".
    return std::string("Screen ") + stamp + " " + PadWithZeros(text, 5 - static_cast<int32_t>(text.size()));
}

int32_t SaveScreenshot(const char* folder, int32_t width, int32_t height, bool* written) {
    if (written)
        *written = false;
    std::string directory = folder ? std::string(folder) : WorkingDirectory;
    if (!directory.empty() && directory.back() != '/' && directory.back() != '\\')
        directory += "/";
    const int32_t counter = ScreenshotCounter.load();
    const std::string path = NativePath(directory + ScreenshotFileStem(std::time(nullptr), counter) + ".jpg");
    // A width of 1022 becomes 1024. Rows of 1024 * 3 = 3072 bytes are then a multiple of 4, so the
    // pack alignment of 4 adds no padding and the rows lie rowBytes apart in the buffer.
    width = (width + 3) / 4 * 4;
    if (width > 0 && height > 0) {
        const size_t rowBytes = static_cast<size_t>(width) * 3;
        std::vector<unsigned char> read(rowBytes * static_cast<size_t>(height));
        std::vector<unsigned char> image(read.size());
        // The two pushes save the pack alignment and the read buffer, which are changed below, so
        // the caller's GL state is restored by the matching pops.
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        GL::PushAttrib(GL_PIXEL_MODE_BIT);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, read.data());
        GL::PopAttrib();
        glPopClientAttrib();
        // The read delivers the bottom row first.
        for (int32_t row = 0; row < height; ++row)
            std::copy_n(read.data() + rowBytes * static_cast<size_t>(height - 1 - row), rowBytes,
                        image.data() + rowBytes * static_cast<size_t>(row));
        const bool saved = SaveJpegFile(path, image.data(), width, height, 3);
        if (written)
            *written = saved;
    }
    // fetch_add returns the old value, hence the + 1 for the counter after the shot.
    return ScreenshotCounter.fetch_add(1) + 1;
}
