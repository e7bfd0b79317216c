/*
 * Turns a GL texture into a BMP file and a pixel buffer into a JPEG file, building the content in
 * memory before the path is touched. The BMP path reads the texture back and puts a 54-byte header
 * before its rows. The JPEG path gives libjpeg callbacks that collect its output in a string, all
 * working on one JpegJob that the caller owns. A fatal libjpeg error jumps back into EncodeJpeg,
 * which cleans up and returns false, so nothing is written then.
 */
#include "gui/ImageFiles.h"

#include <GL/glew.h>

#include <csetjmp>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "gui/AttribStack.h"
#include "gui/GLWindow.h"

namespace {

// Stores the low byte first, as BMP fields need on any host: 0x1234 becomes 34 12. The vector must
// already reach past the last byte written.
void PutU16(std::vector<unsigned char>& out, size_t at, uint32_t value) {
    out[at] = static_cast<unsigned char>(value & 0xFF);
    out[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

void PutU32(std::vector<unsigned char>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

// base must stay the first member: the callback gets a pointer to it and casts that back to the
// whole struct.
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

// The texture's level 0 as BGRA rows; false without a context or an image. Name 0 is the
// empty image.
bool ReadTextureImage(uint32_t textureName, int32_t& width, int32_t& height, std::vector<unsigned char>& pixels) {
    // Cleared before any exit, so a false return leaves no stale size or pixels.
    width = height = 0;
    pixels.clear();
    if (textureName == 0)
        return true;
    if (!GL::HasCurrentContext())
        return false;
    GL::PushAttrib(GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_2D, textureName);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (w > 0 && h > 0) {
        width = w;
        height = h;
        pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        // Pack alignment is client state, which the texture attribute push does not cover, so it
        // is saved and restored separately.
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        glPopClientAttrib();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    GL::PopAttrib();
    return !pixels.empty();
}

// libjpeg's destination into memory: the file is written only once the whole picture is.
struct JpegBytesDestination {
    jpeg_destination_mgr base;
    std::string* bytes;
    JOCTET block[4096];
};

extern "C" void StartJpegBytes(j_compress_ptr info) {
    auto* destination = reinterpret_cast<JpegBytesDestination*>(info->dest);
    destination->base.next_output_byte = destination->block;
    destination->base.free_in_buffer = sizeof(destination->block);
}

// libjpeg calls this when the block is full and does not keep free_in_buffer exact for it, so all
// 4096 bytes are taken; the block is then offered again from its start. TRUE tells libjpeg to
// carry on.
extern "C" boolean FlushJpegBytes(j_compress_ptr info) {
    auto* destination = reinterpret_cast<JpegBytesDestination*>(info->dest);
    destination->bytes->append(reinterpret_cast<const char*>(destination->block), sizeof(destination->block));
    StartJpegBytes(info);
    return TRUE;
}

// The last block is usually part full: with 1000 bytes still free, 4096 - 1000 = 3096 are
// appended.
extern "C" void EndJpegBytes(j_compress_ptr info) {
    auto* destination = reinterpret_cast<JpegBytesDestination*>(info->dest);
    destination->bytes->append(reinterpret_cast<const char*>(destination->block),
                               sizeof(destination->block) - destination->base.free_in_buffer);
}

// What the encoder touches, owned by the caller so that nothing the jump skips over lives in
// the function that sets the jump.
struct JpegJob {
    const unsigned char* pixels;
    int32_t width, height, channels;
    jpeg_compress_struct info;
    JpegErrorManager errors;
    JpegBytesDestination destination;
    std::vector<unsigned char> row;
};

bool EncodeJpeg(JpegJob& job) {
    jpeg_compress_struct& info = job.info;
    // Set before jpeg_create_compress, because creation itself can report an error through it.
    info.err = jpeg_std_error(&job.errors.base);
    job.errors.base.error_exit = OnJpegError;
    job.errors.base.output_message = OnJpegMessage;
    // A fatal error in a libjpeg call below comes back here with a non-zero value. The caller
    // zeroed the job, so the destroy call finds null pointers rather than garbage even if creation
    // failed early.
    if (setjmp(job.errors.exit)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    job.destination.base.init_destination = StartJpegBytes;
    job.destination.base.empty_output_buffer = FlushJpegBytes;
    job.destination.base.term_destination = EndJpegBytes;
    info.dest = &job.destination.base;
    info.image_width = static_cast<JDIMENSION>(job.width);
    info.image_height = static_cast<JDIMENSION>(job.height);
    const bool colour = job.channels > 2;
    info.input_components = colour ? 3 : 1;
    info.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The source stride counts all the channels, the row only those kept: 10 four-channel pixels
    // span 40 bytes in the buffer and 30 in the row.
    const size_t stride = static_cast<size_t>(job.width) * static_cast<size_t>(job.channels);
    const size_t components = static_cast<size_t>(info.input_components);
    job.row.resize(static_cast<size_t>(job.width) * components);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (info.next_scanline < info.image_height) {
        const unsigned char* source = job.pixels + static_cast<size_t>(info.next_scanline) * stride;
        // Pixels with more components than the file takes give their leading ones.
        for (size_t x = 0; x < static_cast<size_t>(job.width); ++x)
            for (size_t c = 0; c < components; ++c)
                job.row[x * components + c] = source[x * static_cast<size_t>(job.channels) + c];
        JSAMPROW rows[1] = {job.row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

// Both savers check everything before the path is touched and write through WriteFileReplacing,
// so a save that fails leaves the file an earlier save wrote.
bool SaveTextureAsBmp(const std::string& path, uint32_t textureName) {
    int32_t width = 0, height = 0;
    std::vector<unsigned char> pixels;
    if (!ReadTextureImage(textureName, width, height, pixels))
        return false;
    std::vector<unsigned char> header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    // The total covers header and pixels: a 2 x 2 texture has 16 pixel bytes and gives 70.
    PutU32(header, 2, static_cast<uint32_t>(54 + pixels.size()));
    PutU32(header, 10, 54);
    PutU32(header, 14, 40);
    PutU32(header, 18, static_cast<uint32_t>(width));
    // A positive height declares bottom-up rows, the order glGetTexImage delivers, so no rows are
    // swapped.
    PutU32(header, 22, static_cast<uint32_t>(height));
    PutU16(header, 26, 1);
    // Four bytes a pixel keep each row a multiple of four, so the rows need no padding.
    PutU16(header, 28, 32);
    PutU32(header, 34, static_cast<uint32_t>(pixels.size()));
    return WriteFileReplacing(path, [&](std::ostream& out) {
        out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
        out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
        return static_cast<bool>(out);
    });
}

bool SaveJpegFile(const std::string& path, const unsigned char* pixels, int32_t width, int32_t height,
                  int32_t channels) {
    if (!pixels || width <= 0 || height <= 0 || channels < 1 || channels > 4)
        return false;
    std::string bytes;
    JpegJob job{};
    job.pixels = pixels;
    job.width = width;
    job.height = height;
    job.channels = channels;
    // The string receives each finished block, so it must be set before EncodeJpeg runs.
    job.destination.bytes = &bytes;
    if (!EncodeJpeg(job))
        return false;
    if (!SaveFileReplacing(path, bytes)) {
        Log("Unable to open/save file!");
        return false;
    }
    return true;
}
