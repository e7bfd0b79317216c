#include "gui/ImageFiles.h"

#include <GL/glew.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "foundation/Log.h"
#include "gui/GLWindow.h"

namespace {

void PutU16(std::vector<unsigned char>& out, size_t at, uint32_t value) {
    out[at] = static_cast<unsigned char>(value & 0xFF);
    out[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

void PutU32(std::vector<unsigned char>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf exit;
};

// libjpeg's default fatal-error exit ends the process; ours returns to the writer.
extern "C" void OnJpegError(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    std::longjmp(manager->exit, 1);
}

extern "C" void OnJpegMessage(j_common_ptr) {}

} // namespace

bool SaveTextureAsBmp(const std::string& path, uint32_t textureName) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    int32_t width = 0, height = 0;
    std::vector<unsigned char> pixels;
    if (textureName != 0) {
        if (!GL::HasCurrentContext()) {
            std::fclose(file);
            return false;
        }
        glPushAttrib(GL_TEXTURE_BIT);
        glBindTexture(GL_TEXTURE_2D, textureName);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        if (w > 0 && h > 0) {
            width = w;
            height = h;
            pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
            glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
            glPopClientAttrib();
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glPopAttrib();
        if (pixels.empty()) {
            std::fclose(file);
            return false;
        }
    }
    std::vector<unsigned char> header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    PutU32(header, 2, static_cast<uint32_t>(54 + pixels.size()));
    PutU32(header, 10, 54);
    PutU32(header, 14, 40);
    PutU32(header, 18, static_cast<uint32_t>(width));
    PutU32(header, 22, static_cast<uint32_t>(height));
    PutU16(header, 26, 1);
    PutU16(header, 28, 32);
    PutU32(header, 34, static_cast<uint32_t>(pixels.size()));
    bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    if (written && !pixels.empty())
        written = std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    written = std::fclose(file) == 0 && written;
    return written;
}

bool SaveJpegFile(const std::string& path, const unsigned char* pixels, int32_t width, int32_t height,
                  int32_t channels) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        Log("Unable to open/save file!");
        return false;
    }
    if (!pixels || width <= 0 || height <= 0 || channels < 1 || channels > 4) {
        std::fclose(file);
        return false;
    }
    jpeg_compress_struct info{};
    JpegErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.output_message = OnJpegMessage;
    // Lives across the jump; nothing after setjmp is read on the error path.
    std::vector<unsigned char> row;
    if (setjmp(errors.exit)) {
        jpeg_destroy_compress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    const bool colour = channels > 2;
    info.input_components = colour ? 3 : 1;
    info.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    row.resize(static_cast<size_t>(width) * static_cast<size_t>(info.input_components));
    while (info.next_scanline < info.image_height) {
        const unsigned char* source = pixels + static_cast<size_t>(info.next_scanline) * stride;
        // Pixels with more components than the file takes give their leading ones.
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < info.input_components; ++c)
                row[static_cast<size_t>(x) * static_cast<size_t>(info.input_components) + c] =
                    source[static_cast<size_t>(x) * static_cast<size_t>(channels) + c];
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}
