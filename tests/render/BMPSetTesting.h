// Body-area fixtures for the slice-picture sets: the area's ".tiny" volume written with the
// volume-file writer, solid PNG pictures (written here with zlib), and atlas elements behind
// fake element hooks whose side flags the tests switch.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "render/BasicVolumeTexture.h"
#include "render/ElementHooks.h"

// The tests' own structure record: the render layer only sees it through the hooks.
struct Element {
    int32_t id = 0;
    bool left = false;
    bool right = false;
};

namespace bmp_set_testing {

// Writes "S<area>.tiny" below the scans folder of the program folder.
inline void WriteTinyVolume(const std::string& scansFolder, int32_t area, int32_t width, int32_t height, int32_t depth,
                            const glm::dvec3& spacing) {
    auto volume = std::make_shared<BasicVolumeTexture>();
    volume->name = "S" + std::to_string(area);
    volume->width = width;
    volume->height = height;
    volume->depth = depth;
    volume->spacing = spacing;
    volume->pixelType = GL_FLOAT;
    volume->pixelFormat = GL_LUMINANCE;
    volume->internalFormat = GL_LUMINANCE8;
    volume->histogramBins = 256;
    volume->voxels.assign(static_cast<size_t>(width) * height * depth, 0.5f);
    std::filesystem::create_directories(scansFolder);
    EXPECT_TRUE(BasicVolumeTexture::SaveVolumeFile(scansFolder + "/S" + std::to_string(area) + ".tiny", volume));
}

inline std::string PngChunk(const char* type, const std::string& data) {
    std::string chunk;
    const auto length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>((length >> shift) & 0xFF);
    const std::string body = std::string(type, 4) + data;
    chunk += body;
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>((crc >> shift) & 0xFF);
    return chunk;
}

// A side x side RGBA picture of one colour.
inline std::string SolidPng(int side, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::string header;
    for (int i = 0; i < 2; ++i)
        header += std::string{0, 0, 0, static_cast<char>(side)};
    header += std::string{8, 6, 0, 0, 0};
    std::string rows;
    for (int y = 0; y < side; ++y) {
        rows += '\0';
        for (int x = 0; x < side; ++x)
            rows += std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), static_cast<char>(a)};
    }
    uLongf length = compressBound(rows.size());
    std::string packed(length, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(rows.data()),
              rows.size(), 9);
    packed.resize(length);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", packed) +
           PngChunk("IEND", "");
}

// Elements made on look-up, their flags read by the hooks; the hooks are reset when it goes.
class FakeElements {
  public:
    FakeElements() {
        ElementHooks hooks;
        hooks.structureId = [](const Element& e) { return e.id; };
        hooks.leftVisible = [](const Element& e) { return e.left; };
        hooks.rightVisible = [](const Element& e) { return e.right; };
        hooks.lookup = [this](int32_t id, bool create) -> Element* {
            auto found = elements_.find(id);
            if (found != elements_.end())
                return found->second.get();
            if (!create)
                return nullptr;
            auto& made = elements_[id];
            made = std::make_unique<Element>();
            made->id = id;
            return made.get();
        };
        SetElementHooks(hooks);
    }
    ~FakeElements() { SetElementHooks(ElementHooks{}); }
    FakeElements(const FakeElements&) = delete;
    FakeElements& operator=(const FakeElements&) = delete;

    Element& operator[](int32_t id) { return *LookupElement(id, true); }
    size_t Count() const { return elements_.size(); }

  private:
    std::map<int32_t, std::unique_ptr<Element>> elements_;
};

} // namespace bmp_set_testing
