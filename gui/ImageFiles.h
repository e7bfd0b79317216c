// Image files written from textures and pixel buffers: 32-bit BMP and JPEG at quality 100.
// A save writes beside the path and renames over it: one that fails leaves the file as it was.
#pragma once

#include <cstdint>
#include <string>

// The texture's level 0 as a bottom-up 32-bit BGRA BMP; name 0 writes a 0 x 0 image.
// Needs a current context for a non-zero name.
bool SaveTextureAsBmp(const std::string& path, uint32_t textureName);
// Rows from the buffer's start (its first row is the image's top row); 1 or 2 channels are
// written as grey (the first channel), 3 or more as RGB. No GL needed.
bool SaveJpegFile(const std::string& path, const unsigned char* pixels, int32_t width, int32_t height,
                  int32_t channels);
