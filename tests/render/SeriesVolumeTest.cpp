/*
 * Builds small ITK images with known voxels and checks what series and colour volumes make of them
 * without drawing anything. MakeImage supplies the input, SetImage turns it into float voxels, and
 * the tests then read the volume's public fields and matrices. Integer values are divided by a
 * maximum fixed by their type, while float values are rescaled by their own range where needed.
 * The last test depends on element hooks shared by the whole program, so it installs them first
 * and clears them before it ends.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <itkImage.h>
#include <itkRGBAPixel.h>

#include <vector>

#include "render/ElementHooks.h"
#include "render/RGBVolume.h"
#include "render/SeriesVolume.h"
#include "render/VolumePrograms.h"

// The atlas's record is opaque to the volumes; the tests give it an id.
struct Element {
    int32_t id = 0;
};

namespace {

// The values run with x fastest, then y, then z, and there must be no more of them than the size
// holds. The direction is left at ITK's default, the identity, unless a test sets it afterwards.
template <typename Pixel>
typename itk::Image<Pixel, 3>::Pointer MakeImage(const std::array<unsigned, 3>& size,
                                                 const std::vector<Pixel>& values) {
    using Image = itk::Image<Pixel, 3>;
    auto image = Image::New();
    typename Image::RegionType region;
    typename Image::SizeType extent;
    for (unsigned i = 0; i < 3; ++i)
        extent[i] = size[i];
    region.SetSize(extent);
    image->SetRegions(region);
    // The regions must be set before this, as they give the buffer its size.
    image->Allocate();
    typename Image::SpacingType spacing;
    spacing[0] = 0.5;
    spacing[1] = 0.75;
    spacing[2] = 2.0;
    image->SetSpacing(spacing);
    Pixel* buffer = image->GetBufferPointer();
    for (size_t i = 0; i < values.size(); ++i)
        buffer[i] = values[i];
    return image;
}

TEST(SeriesVolume, IntegerImagesGiveTheirTableValues) {
    {
        SeriesVolume volume;
        // Each byte is divided by 255, so 255 becomes 1. The threshold is the least value on the
        // same scale, here also 1, although the window still starts at 0.
        ASSERT_TRUE(volume.SetImage("eight", MakeImage<unsigned char>({2, 2, 2}, std::vector<unsigned char>(8, 255))));
        EXPECT_EQ(volume.voxels, std::vector<float>(8, 1.0f));
        EXPECT_EQ(volume.histogramBins, 256);
        EXPECT_EQ(volume.internalFormat, GL_LUMINANCE8);
        EXPECT_EQ(volume.threshold, 1.0f);
        EXPECT_EQ(volume.GetWindowMinimum(), 0.0f);
        EXPECT_EQ(volume.GetWindowMaximum(), 1.0f);
        EXPECT_EQ(volume.valueMaximum, 255.0);
        EXPECT_EQ(volume.name, "eight");
        // A SHA-1 digest has 20 bytes, written as 40 hex digits.
        EXPECT_EQ(volume.identity.size(), 40u);
        EXPECT_EQ(volume.spacing, glm::dvec3(0.5, 0.75, 2.0));
        EXPECT_EQ(volume.width, 2);
    }
    {
        SeriesVolume volume;
        // The divisor is 65535 and not 65536: the greatest value gives exactly 1, and 32768 lands
        // just above one half.
        ASSERT_TRUE(volume.SetImage("u16", MakeImage<unsigned short>({3, 1, 1}, {0, 65535, 32768})));
        EXPECT_EQ(volume.voxels[0], 0.0f);
        EXPECT_EQ(volume.voxels[1], 1.0f);
        EXPECT_FLOAT_EQ(volume.voxels[2], static_cast<float>(32768 / 65535.0));
        EXPECT_EQ(volume.GetWindowMinimum(), 0.0f);
        EXPECT_EQ(volume.GetWindowMaximum(), 1.0f);
        EXPECT_EQ(volume.threshold, 0.0f);
        EXPECT_EQ(volume.histogramBins, 65535);
        EXPECT_EQ(volume.internalFormat, GL_LUMINANCE16);
    }
    {
        SeriesVolume volume;
        // Signed values are divided by 32767, so -1000 becomes about -0.031. The voxel and the
        // threshold keep that negative value, and only the lower end of the window is raised to 0.
        ASSERT_TRUE(volume.SetImage("s16", MakeImage<short>({2, 1, 1}, {-1000, 3000})));
        EXPECT_EQ(volume.GetWindowMinimum(), 0.0f) << "clamped";
        EXPECT_FLOAT_EQ(volume.GetWindowMaximum(), static_cast<float>(3000 / 32767.0));
        EXPECT_FLOAT_EQ(volume.threshold, static_cast<float>(-1000 / 32767.0));
        EXPECT_FLOAT_EQ(volume.voxels[0], static_cast<float>(-1000 / 32767.0));
        EXPECT_EQ(volume.histogramBins, 32767);
    }
}

TEST(SeriesVolume, FloatImagesAreRescaledOutsideTheUnitRange) {
    struct Case {
        const char* what;
        std::vector<float> values;
        bool rescaled;
        // The bins depend on the width of the original range: 1 and 0.25 get 1000 per unit, 100
        // gets 100 per unit, and 4000 gets one per unit, as does the 600 checked at the end.
        int32_t bins;
    };
    const Case cases[] = {
        {"0..1", {0.0f, 0.25f, 1.0f}, false, 1000},
        {"-1000..3000", {-1000.0f, 1000.0f, 3000.0f}, true, 4000},
        {"0..100", {0.0f, 50.0f, 100.0f}, true, 10000},
        {"narrow 0.25..0.5", {0.25f, 0.3f, 0.5f}, true, 250},
    };
    for (const auto& c : cases) {
        for (bool inPlace : {false, true}) {
            SeriesVolume volume;
            // Made anew on each round, because a rescale in place uses the image up.
            auto image = MakeImage<float>({3, 1, 1}, c.values);
            ASSERT_TRUE(volume.SetImage(c.what, image, inPlace)) << c.what;
            EXPECT_EQ(volume.histogramBins, c.bins) << c.what;
            EXPECT_EQ(volume.internalFormat, GL_LUMINANCE16);
            EXPECT_EQ(volume.threshold, 0.01f);
            ASSERT_EQ(volume.voxels.size(), 3u);
            // Rescaled voxels are checked at the ends, which must reach 0 and 1. Values that are
            // kept must be equal throughout.
            if (c.rescaled) {
                EXPECT_FLOAT_EQ(volume.voxels[0], 0.0f) << c.what;
                EXPECT_FLOAT_EQ(volume.voxels[2], 1.0f) << c.what;
            } else {
                EXPECT_EQ(volume.voxels, c.values) << c.what;
            }
            // Only an in-place rescale takes the caller's image (ITK hands its buffer on).
            const float* buffer = image->GetBufferPointer();
            // The last value is a sure sign of a rescale, as none of the rescaled cases has 1
            // there: 3000, 100 and 0.5 would all become 1. The first would not do, since 0 in the
            // range 0 to 100 stays 0.
            const bool imageChanged = !buffer || buffer[2] != c.values[2];
            EXPECT_EQ(imageChanged, c.rescaled && inPlace) << c.what << " in place " << inPlace;
        }
    }
    EXPECT_EQ(FloatHistogramBins(600.0), 600);
}

TEST(SeriesVolume, EmptyImagesChangeNothing) {
    SeriesVolume volume;
    volume.name = "kept";
    // The null pointers are typed so that each call picks its own overload of SetImage. Each must
    // return false before it touches the volume, which the name set above shows.
    EXPECT_FALSE(volume.SetImage("x", FloatVolume::Pointer(), false));
    EXPECT_FALSE(volume.SetImage("x", itk::Image<unsigned short, 3>::Pointer()));
    EXPECT_FALSE(volume.SetImage("x", itk::Image<short, 3>::Pointer()));
    EXPECT_FALSE(volume.SetImage("x", itk::Image<unsigned char, 3>::Pointer()));
    RGBVolume colour;
    EXPECT_FALSE(colour.SetImage("x", itk::Image<itk::RGBAPixel<unsigned char>, 3>::Pointer()));
    EXPECT_FALSE(colour.SetImage("x", itk::Image<itk::RGBAPixel<float>, 3>::Pointer()));
    EXPECT_EQ(volume.name, "kept");
    EXPECT_TRUE(volume.voxels.empty());
    EXPECT_TRUE(volume.GetKeepVoxels()) << "series volumes keep their voxels after Prepare";
    EXPECT_EQ(volume.GetTypeName(), "SeriesVolume");
    EXPECT_EQ(colour.GetTypeName(), "RGBVolume");
}

TEST(SeriesVolume, DirectionRowsBecomeTextureMatrixColumnsWithTheHeadUp) {
    auto image = MakeImage<unsigned char>({1, 1, 1}, {7});
    itk::Image<unsigned char, 3>::DirectionType direction;
    // A quarter turn with opposite signs off the diagonal, so the matrix differs from its
    // transpose and rows taken for columns would be noticed.
    direction.Fill(0.0);
    direction(0, 1) = 1.0;
    direction(1, 0) = -1.0;
    direction(2, 2) = 1.0;
    image->SetDirection(direction);
    itk::Image<unsigned char, 3>::PointType origin;
    origin[0] = 1;
    origin[1] = 2;
    origin[2] = 3;
    image->SetOrigin(origin);
    SeriesVolume volume;
    ASSERT_TRUE(volume.SetImage("turned", image));
    const glm::dmat4 texture = volume.GetTextureMatrix();
    // glm indexes the column first. Row 0 of the direction is (0, 1, 0) and appears here as column
    // 0; the transpose would have given (0, -1, 0).
    EXPECT_EQ(texture[0], glm::dvec4(0, 1, 0, 0));
    EXPECT_EQ(texture[1], glm::dvec4(-1, 0, 0, 0));
    // The body's depth runs toward the head, with the patient's +z.
    EXPECT_EQ(texture[2], glm::dvec4(0, 0, 1, 0));
    // The volume matrix must undo the texture matrix, so their product is the identity within
    // rounding.
    const glm::dmat4 product = volume.GetVolumeMatrix() * texture;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(product[c][r], c == r ? 1.0 : 0.0, 1e-12);
    EXPECT_EQ(volume.origin, glm::dvec4(1, 2, 3, 1));
    EXPECT_EQ(volume.GetPlacementMatrix(), texture);
    // Replaces the placement with another matrix first, so that the reset has something to undo.
    volume.SetTextureMatrix(glm::dmat4(1.0));
    volume.ResetTransform();
    EXPECT_EQ(volume.GetTextureMatrix(), texture) << "a reset returns to the image's placement";
}

TEST(SeriesVolume, RgbaImagesGiveFourFloatsPerVoxel) {
    using Pixel = itk::RGBAPixel<unsigned char>;
    std::vector<Pixel> pixels(6);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Red carries the voxel's index, so a voxel out of place is noticed. The others are fixed:
        // 51 / 255 is 0.2, 102 / 255 is 0.4 and 255 gives 1.
        const unsigned char bytes[4] = {static_cast<unsigned char>(i), 51, 102, 255};
        pixels[i].Set(bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    RGBVolume volume;
    ASSERT_TRUE(volume.SetImage("colour", MakeImage<Pixel>({3, 2, 1}, pixels)));
    ASSERT_EQ(volume.voxels.size(), 4u * 6u);
    // Voxel 5 is the last of the 3 x 2 image, at x 2 and y 1. Its four floats start at 4 x 5 = 20,
    // in the order red, green, blue, alpha.
    EXPECT_FLOAT_EQ(volume.voxels[4 * 5 + 0], 5 / 255.0f);
    EXPECT_FLOAT_EQ(volume.voxels[4 * 5 + 1], 0.2f);
    EXPECT_FLOAT_EQ(volume.voxels[4 * 5 + 2], 0.4f);
    EXPECT_FLOAT_EQ(volume.voxels[4 * 5 + 3], 1.0f);
    EXPECT_EQ(volume.pixelFormat, static_cast<uint32_t>(GL_RGBA));
    EXPECT_EQ(volume.internalFormat, GL_RGBA8);
    EXPECT_EQ(volume.programIndex, DtiVolumeProgram);

    using FloatPixel = itk::RGBAPixel<float>;
    FloatPixel one;
    // Float components are taken as they are, without a division, so the voxels must equal these
    // numbers exactly.
    one.Set(0.1f, 0.2f, 0.3f, 0.4f);
    RGBVolume floats;
    ASSERT_TRUE(floats.SetImage("floats", MakeImage<FloatPixel>({1, 1, 1}, {one})));
    EXPECT_EQ(floats.voxels, std::vector<float>({0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(floats.internalFormat, GL_RGBA16F);
    EXPECT_EQ(floats.histogramBins, 255);
}

TEST(SeriesVolume, RemoveElementDropsEveryEntryOfThatStructure) {
    ElementHooks hooks;
    hooks.structureId = [](const Element& element) { return element.id; };
    SetElementHooks(hooks);
    // twin is another object with the id of a, so removing it shows that entries are matched by
    // the hook's id and not by address.
    Element a{7}, b{8}, twin{7};
    SeriesVolume volume;
    // The cast gives the null entry the type of the others, without which the list's type could
    // not be deduced.
    for (Element* element : {&a, &b, static_cast<Element*>(nullptr), &a, &twin})
        volume.AddElement(element);
    volume.RemoveElement(&twin);
    // Both entries of a and the twin are gone, and the rest keep their order. The null entry stays
    // and must not reach the hook, which takes a reference.
    EXPECT_EQ(volume.GetElements(), (std::vector<Element*>{&b, nullptr}));
    // Removing null is only required to do no harm here, as the list is cleared right after it.
    volume.RemoveElement(nullptr);
    volume.ClearElements();
    EXPECT_TRUE(volume.GetElements().empty());
    // The hooks outlive this test, so they are emptied to keep the id lambda from serving later
    // ones.
    SetElementHooks({});
    EXPECT_EQ(LookupElement(7, true), nullptr) << "without the atlas nothing is found";
}

} // namespace
