// The compiled-in pictures decode at their sizes; text resources come from the same table.
#include <gtest/gtest.h>

#include <SOIL/SOIL.h>

#include <cstring>

#include "foundation/Resources.h"
#include "foundation/StringHelpers.h"
#include "resources/ProgramResources.h"

namespace {

// The array holds eleven bytes, the ten digits and the literal's terminator, but the entry below
// registers only ten. The zero that the text test finds is therefore not part of the resource's
// stated size.
const unsigned char TestText[] = "0123456789";

class ResourcesTest : public ::testing::Test {
  protected:
    // The test entry goes into a local copy of the program's table, so ProgramResourceTable()
    // itself still lists only the built-in entries when the picture test counts them.
    void SetUp() override {
        auto table = ProgramResourceTable();
        table.push_back(ResourceEntry{"TEXT", 4000, TestText, 10});
        SetResourceTable(table);
    }
    // The lookup table is shared by the whole process, so it is emptied again after each test.
    void TearDown() override { SetResourceTable({}); }
};

TEST_F(ResourcesTest, EveryPictureDecodesAtItsSize) {
    struct Size {
        uint16_t id;
        int width, height;
    };
    const Size sizes[] = {{100, 64, 64}, {110, 16, 16}, {111, 16, 16}, {114, 16, 16}, {115, 16, 16},
                          {116, 4, 32},  {117, 32, 32}, {119, 16, 16}, {120, 8, 16},  {121, 16, 8},
                          {122, 16, 16}, {123, 16, 16}, {124, 16, 16}, {125, 16, 16}, {127, 16, 16},
                          {129, 12, 12}, {131, 12, 12}, {132, 4, 4},   {133, 4, 4},   {134, 32, 32},
                          {149, 64, 48}, {150, 32, 32}, {151, 32, 32}, {152, 32, 32}, {155, 64, 48},
                          {156, 64, 48}, {160, 64, 48}, {161, 64, 48}, {162, 64, 48}, {163, 64, 48},
                          {164, 64, 48}, {165, 64, 48}, {166, 64, 48}, {182, 64, 48}, {183, 64, 48},
                          {184, 64, 48}, {185, 64, 48},
                          {186, 64, 48}, {187, 64, 48}, {188, 64, 48}, {189, 64, 48}, {190, 64, 48},
                          {205, 64, 48}, {157, 32, 32}, {158, 32, 32}, {159, 32, 32}, {170, 32, 32}, {171, 32, 32},
                          {172, 32, 32}, {173, 32, 32}, {174, 32, 32}, {175, 32, 32}, {176, 64, 48},
                          {177, 64, 48}, {178, 64, 48}, {179, 32, 32}, {200, 48, 48}, {201, 48, 48},
                          {202, 48, 48}, {203, 48, 48}, {210, 96, 48}, {211, 96, 48}, {212, 96, 48},
                          {213, 96, 48}, {214, 96, 48}, {215, 96, 48}, {216, 96, 48}, {217, 96, 48},
                          {218, 96, 48}, {219, 96, 48}, {225, 64, 48}, {230, 64, 48},
                          {231, 64, 48}, {235, 64, 48}, {236, 64, 48}, {240, 64, 48}, {245, 64, 48},
                          {250, 64, 48}, {255, 64, 48}, {260, 64, 48}, {265, 64, 48}, {266, 64, 48},
                          {270, 32, 32}, {271, 32, 32}, {272, 32, 32}, {273, 32, 32}, {274, 32, 32},
                          {275, 32, 32}, {280, 16, 16}, {281, 16, 16}, {300, 150, 164}, {128, 64, 48}, {136, 64, 48},
                          {137, 64, 48}, {141, 64, 48}, {169, 64, 48}, {194, 64, 48}, {195, 64, 48}};
    size_t pictures = 0;
    for (const auto& entry : ProgramResourceTable())
        pictures += entry.type == "RCDATA" ? 1 : 0;
    // This compares counts, not ids: a picture added to the table without a row above fails here,
    // while a wrong id fails at the lookup in the loop.
    EXPECT_EQ(pictures, std::size(sizes)) << "every picture has its size here";
    for (const auto& size : sizes) {
        const ResourceBytes bytes = FindResource("RCDATA", size.id);
        ASSERT_TRUE(bytes) << size.id;
        int width = 0, height = 0, channels = 0;
        // SOIL_LOAD_RGBA forces four channels in the returned pixels, while channels receives the
        // count stored in the picture. Width and height come from the encoded data, which makes
        // them a real check against the list.
        unsigned char* pixels = SOIL_load_image_from_memory(bytes.data, static_cast<int>(bytes.size), &width, &height,
                                                            &channels, SOIL_LOAD_RGBA);
        // A null result means the decoding failed, so the test stops before comparing sizes that
        // were never filled in.
        ASSERT_NE(pixels, nullptr) << size.id;
        EXPECT_EQ(width, size.width) << size.id;
        EXPECT_EQ(height, size.height) << size.id;
        // The buffer belongs to the caller. The size checks above are EXPECTs, so a mismatch still
        // reaches this call.
        SOIL_free_image_data(pixels);
    }
}

TEST_F(ResourcesTest, TextResourceEndsInOneZero) {
    const std::string text = LoadTextResource(4000);
    // Ten bytes of text plus one zero that counts towards size(), so callers can't take size() as
    // the text length.
    ASSERT_EQ(text.size(), 11u);
    EXPECT_EQ(text.substr(0, 10), "0123456789");
    EXPECT_EQ(text[10], '\0');
    // A missing id gives a truly empty string, without the added zero.
    EXPECT_EQ(LoadTextResource(4001), "");
    // Type and id must both match: 4000 exists, but only under TEXT.
    EXPECT_FALSE(FindResource("RCDATA", 4000));
    EXPECT_FALSE(FindResource("RCDATA", 1));
}

} // namespace
