// Stand-ins for the form frame pictures, one solid colour each; the corners (117, 134) are
// half red and half blue so that mirroring shows. Installed with SetResourceTable before the
// first form of a context loads the pictures.
#pragma once

#include <string>
#include <vector>

#include "StandardControlsGL.h"
#include "foundation/Resources.h"

// An uncompressed 32-bit TGA whose left half is one colour and right half another.
inline std::string MakeSplitTga(int width, int height, const ThemeColor& left, const ThemeColor& right) {
    std::string bytes = MakeTga(width, height, 0, 0, 0, 255);
    for (int i = 0; i < width * height; ++i) {
        const ThemeColor& c = (i % width) < width / 2 ? left : right;
        bytes[18 + 4 * i] = static_cast<char>(c.blue);
        bytes[18 + 4 * i + 1] = static_cast<char>(c.green);
        bytes[18 + 4 * i + 2] = static_cast<char>(c.red);
    }
    return bytes;
}

constexpr ThemeColor StandInRed{255, 0, 0};
constexpr ThemeColor StandInBlue{0, 0, 255};
constexpr ThemeColor TitleGreen{0, 255, 0};
constexpr ThemeColor FillGrey{128, 128, 128};
constexpr ThemeColor LineYellow{255, 255, 0};

class FramePictures {
  public:
    // Every frame picture but the ones left out.
    explicit FramePictures(const std::vector<uint16_t>& missing = {}) {
        Add(116, MakeTga(4, 32, TitleGreen.red, TitleGreen.green, TitleGreen.blue, 255), missing);
        Add(117, MakeSplitTga(32, 32, StandInRed, StandInBlue), missing);
        Add(132, MakeTga(4, 4, FillGrey.red, FillGrey.green, FillGrey.blue, 255), missing);
        Add(133, MakeTga(4, 4, LineYellow.red, LineYellow.green, LineYellow.blue, 255), missing);
        Add(134, MakeSplitTga(32, 32, StandInRed, StandInBlue), missing);
        std::vector<ResourceEntry> table;
        for (size_t i = 0; i < ids_.size(); ++i)
            table.push_back(ResourceEntry{"RCDATA", ids_[i], reinterpret_cast<const unsigned char*>(bytes_[i].data()),
                                          bytes_[i].size()});
        SetResourceTable(table);
    }
    // The program's pictures again.
    ~FramePictures() { RegisterProgramResources(); }
    FramePictures(const FramePictures&) = delete;
    FramePictures& operator=(const FramePictures&) = delete;

  private:
    void Add(uint16_t id, std::string bytes, const std::vector<uint16_t>& missing) {
        for (uint16_t m : missing) {
            if (m == id)
                return;
        }
        ids_.push_back(id);
        bytes_.push_back(std::move(bytes));
    }
    std::vector<uint16_t> ids_;
    std::vector<std::string> bytes_;
};
