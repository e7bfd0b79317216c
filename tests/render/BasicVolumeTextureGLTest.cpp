/*
 * Checks volumes against a live OpenGL context: upload and release of the voxels, slice images,
 * normalising, binding and the deletion of GL names. The tests build small volumes through
 * GreyVolume, call Prepare where a 3-D texture is needed, then read textures and GL state back and
 * compare them with the voxels. Two subclasses stand in for the plain volume, one counting the
 * axial hooks, the other replacing the voxels from inside a hook. The fixture opens a window
 * before each test and empties the shader list after it.
 */
#include <GL/glew.h>

#include <itkImportImageFilter.h>
#include <itkRescaleIntensityImageFilter.h>

#include <random>
#include <thread>

#include "RenderGLTest.h"
#include "foundation/TaskQueue.h"
#include "render/BasicVolumeTexture.h"
#include "render/VolumePrograms.h"

namespace {

// Counts the hooks the drawings run.
class CountingVolume : public BasicVolumeTexture {
  public:
    // DrawImage adds to these counts as well as DrawAxialSlice; the coronal and sagittal draws do
    // not.
    void BeginAxialSlice(SliceArguments) override { ++begins; }
    void EndAxialSlice(SliceArguments) override { ++ends; }
    int begins = 0;
    int ends = 0;
};

// A volume whose image hook runs a volume file load on a thread of its own, as a loader may
// commit new voxels at any moment the drawing thread does not hold the volume lock.
class LoadingVolume : public BasicVolumeTexture {
  public:
    // The join lets the hook return only after the load has ended, so the new voxels land at a
    // fixed point of the draw. This relies on the hook being run without the volume lock;
    // otherwise the loader and the draw would wait for each other.
    void BeginAxialSlice(SliceArguments) override {
        if (loadPath.empty())
            return;
        std::thread loader([this] { loaded = LoadVolumeFile(loadPath, shared_from_this()); });
        loader.join();
        // Emptied only after the join, as the loader reads the path. Later draws find it empty and
        // load nothing.
        loadPath.clear();
    }
    std::string loadPath;
    // Written on the loader thread and read by the test after the join, so it needs no lock.
    bool loaded = false;
};

// The values climb from 0 to 1 in sixths and start again every seven voxels, so index 8 holds 1/6.
// The dimensions must be set before AllocateVoxels, which sizes the voxels from them.
template <class Volume = CountingVolume>
std::shared_ptr<Volume> GreyVolume(int32_t w, int32_t h, int32_t d, bool keep) {
    auto volume = std::make_shared<Volume>();
    volume->name = "Series";
    volume->width = w;
    volume->height = h;
    volume->depth = d;
    volume->spacing = {1.0, 1.0, 2.0};
    volume->histogramBins = 16;
    volume->AllocateVoxels();
    for (size_t i = 0; i < volume->voxels.size(); ++i)
        volume->voxels[i] = static_cast<float>(i % 7) / 6.0f;
    volume->SetKeepVoxels(keep);
    // The hash is taken while the voxels are there, so a test can still ask for it after Prepare
    // has released them.
    volume->GetIdentity();
    return volume;
}

// The search moves on by one character after a hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The 3-D texture's single channel as floats.
std::vector<float> ReadVolumeTexture(const BasicVolumeTexture& volume) {
    std::vector<float> values(static_cast<size_t>(volume.width * volume.height * volume.depth));
    glBindTexture(GL_TEXTURE_3D, volume.volumeTexture.name);
    // Rows of floats are multiples of four bytes, so the default pack alignment adds no padding
    // and the vector is filled without gaps.
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_FLOAT, values.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    return values;
}

// The image library's rescaling to 0..1 of a copy of the values.
std::vector<float> ItkRescaled(const std::vector<float>& values) {
    using Image = itk::Image<float, 3>;
    // The values go in as one row of N x 1 x 1, since the rescaling depends on their minimum and
    // maximum and not on the shape.
    auto import = itk::ImportImageFilter<float, 3>::New();
    Image::SizeType size;
    size[0] = static_cast<itk::SizeValueType>(values.size());
    size[1] = 1;
    size[2] = 1;
    Image::RegionType region;
    region.SetSize(size);
    import->SetRegion(region);
    // The import filter uses this buffer without owning it, which the false below says, so the
    // copy must live until Update has run. The result is copied out before the filters go.
    std::vector<float> copy = values;
    import->SetImportPointer(copy.data(), copy.size(), false);
    auto rescale = itk::RescaleIntensityImageFilter<Image, Image>::New();
    rescale->SetInput(import->GetOutput());
    rescale->SetOutputMinimum(0.0f);
    rescale->SetOutputMaximum(1.0f);
    rescale->Update();
    const float* out = rescale->GetOutput()->GetBufferPointer();
    return std::vector<float>(out, out + values.size());
}

class BasicVolumeTextureGLTest : public RenderGLTest {
  protected:
    void SetUp() override {
        RenderGLTest::SetUp();
        OpenWindow(64, 64);
    }
    void TearDown() override {
        // Emptied before the base class tears down, so that no program of this test reaches the
        // next one.
        VolumeShaders.clear();
        RenderGLTest::TearDown();
    }
};

// Two halves: a volume that gives up its voxels in Prepare and then refuses the operations that
// need them, and one that keeps them and goes on working.
TEST_F(BasicVolumeTextureGLTest, PrepareReleasesTheVoxelsUnlessKept) {
    testing_support::TestLog log;
    auto released = GreyVolume(8, 8, 4, false);
    const std::string identity = released->identity;
    ASSERT_TRUE(released->Prepare());
    EXPECT_TRUE(released->voxels.empty());
    EXPECT_TRUE(released->VoxelsReleased());
    EXPECT_EQ(released->GetIdentity(), identity);
    EXPECT_EQ(released->histogram.GetBinCount(), 16);
    // A copy, to show later that the refused BuildHistogram left the bins as Prepare made them.
    const auto histogramBefore = released->histogram.GetChannels()[0].bins;
    EXPECT_TRUE(released->Prepare()) << "a second Prepare is a no-op";
    // Every operation is refused twice but must log its message once, which the count of 1 after
    // the loop checks.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(BasicVolumeTexture::SaveVolumeFile(folder_ / "released.set", released));
        SliceArguments arguments;
        arguments.sliceIndex = 0;
        released->DrawImage(arguments);
        released->NormalizeVoxels();
        released->BuildHistogram();
    }
    EXPECT_EQ(released->begins, 0);
    EXPECT_EQ(released->ends, 0);
    EXPECT_EQ(released->histogram.GetChannels()[0].bins, histogramBefore);
    EXPECT_FALSE(testing_support::PathExists(folder_ / "released.set"));
    const std::string text = log.Text();
    for (const char* operation : {"SaveVolumeFile", "DrawImage", "NormalizeVoxels", "BuildHistogram"})
        EXPECT_EQ(Occurrences(text, std::string("BasicVolumeTexture::") + operation + " Voxels released"), 1u)
            << operation << "\n"
            << text;

    auto kept = GreyVolume(8, 8, 4, true);
    ASSERT_TRUE(kept->Prepare());
    EXPECT_EQ(kept->voxels.size(), 256u);
    EXPECT_FALSE(kept->VoxelsReleased());
    EXPECT_TRUE(BasicVolumeTexture::SaveVolumeFile(folder_ / "kept.set", kept));
    SliceArguments arguments;
    // The last of the four slices, voxels 192 to 255. Slices 4 and -1 further down are the nearest
    // ones outside.
    arguments.sliceIndex = 3;
    arguments.opacity = 255;
    arguments.x1 = 8;
    arguments.y1 = 8;
    kept->DrawImage(arguments);
    EXPECT_EQ(kept->begins, 1);
    EXPECT_EQ(kept->ends, 1);
    EXPECT_EQ(kept->cachedSlice, 3);
    ASSERT_NE(kept->sliceTexture.name, 0u);
    // The same slice again is not uploaded again: the texture keeps the old pixels.
    const float first = kept->voxels[3 * 64];
    // Voxel 192 held (192 % 7) / 6 = 3 / 6 = 0.5. If the second draw uploaded the slice again, the
    // texel would read 0.75.
    kept->voxels[3 * 64] = 0.75f;
    kept->DrawImage(arguments);
    float texel = -1.0f;
    std::vector<float> slice(64);
    glBindTexture(GL_TEXTURE_2D, kept->sliceTexture.name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, slice.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    texel = slice[0];
    // The tolerance is one step of a 16-bit channel.
    EXPECT_NEAR(texel, first, 1.0 / 65535);
    // Outside the voxels: nothing, no hooks.
    arguments.sliceIndex = 4;
    kept->DrawImage(arguments);
    arguments.sliceIndex = -1;
    kept->DrawImage(arguments);
    // Both draws of slice 3 ran the hook, including the one that reused the texture; the two draws
    // out of range did not.
    EXPECT_EQ(kept->begins, 2);
}

// A load that gives fewer slices, committed while the last slice is drawn, lands after the
// slice was checked and read: the image holds that slice as it was, never bytes past the new
// voxels; the next draw of it finds it gone.
TEST_F(BasicVolumeTextureGLTest, ImageIsTheSliceItsBoundsWereCheckedOn) {
    // The file's 16 x 16 x 1 differs from the 8 x 8 x 4 volume on every axis, so the width of an
    // image tells which voxels it came from.
    ASSERT_TRUE(BasicVolumeTexture::SaveVolumeFile(folder_ / "one-slice.set", GreyVolume(16, 16, 1, true)));
    auto volume = GreyVolume<LoadingVolume>(8, 8, 4, true);
    // No two voxels are equal: slice s starts at s / 4 and climbs by 1/256 a voxel. Slice 3 runs
    // from 0.75 to 0.75 + 63/256 = 0.996, so its image cannot be mistaken for that of another
    // slice.
    for (size_t i = 0; i < volume->voxels.size(); ++i)
        volume->voxels[i] = static_cast<float>(i % 64) / 256.0f + static_cast<float>(i / 64) / 4.0f;
    // Copied before the draw, because the load replaces the voxels.
    const std::vector<float> lastSlice(volume->voxels.begin() + 3 * 64, volume->voxels.end());
    volume->loadPath = folder_ / "one-slice.set";
    SliceArguments arguments;
    arguments.sliceIndex = 3;
    arguments.opacity = 255;
    arguments.x1 = 8;
    arguments.y1 = 8;
    volume->DrawImage(arguments);
    ASSERT_TRUE(volume->loaded);
    // Depth 1 shows that the load did land during the draw, while the 8 x 8 texture shows that the
    // image was still made from the earlier voxels.
    ASSERT_EQ(volume->depth, 1);
    ASSERT_EQ(volume->sliceTexture.width, 8);
    ASSERT_EQ(volume->sliceTexture.height, 8);
    std::vector<float> image(64);
    glBindTexture(GL_TEXTURE_2D, volume->sliceTexture.name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, image.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    for (size_t i = 0; i < image.size(); ++i)
        EXPECT_NEAR(image[i], lastSlice[i], 1.0 / 65535) << i;
    // The load path is empty by now, so this draw only meets the new bounds: slice 3 does not
    // exist at depth 1, and the cached slice goes back to -1.
    volume->DrawImage(arguments);
    EXPECT_EQ(volume->cachedSlice, -1) << "slice 3 is no longer there";
    arguments.sliceIndex = 0;
    volume->DrawImage(arguments);
    EXPECT_EQ(volume->cachedSlice, 0);
    EXPECT_EQ(volume->sliceTexture.width, 16);
}

TEST_F(BasicVolumeTextureGLTest, RgbaImageOfTheLastSliceStaysInside) {
    auto volume = GreyVolume(4, 4, 3, true);
    volume->pixelFormat = GL_RGBA;
    volume->internalFormat = GL_RGBA16F;
    // GreyVolume allocated one float a voxel. The format now has four components, so the voxels
    // are allocated again: 4 * 4 * 3 * 4 = 192 floats.
    volume->AllocateVoxels();
    ASSERT_EQ(volume->voxels.size(), 4u * 4 * 3 * 4);
    ASSERT_TRUE(volume->Prepare());
    EXPECT_EQ(volume->histogram.GetChannels().size(), 4u);
    SliceArguments arguments;
    // Slice 2 covers floats 128 to 191, the very end of the voxels, so an offset or length that is
    // too large would read past them.
    arguments.sliceIndex = 2;
    arguments.x1 = 4;
    arguments.y1 = 4;
    volume->DrawImage(arguments);
    EXPECT_EQ(volume->cachedSlice, 2);
    EXPECT_EQ(volume->begins, 1);
}

TEST_F(BasicVolumeTextureGLTest, NormalizeUploadsTheRescaledValues) {
    // The fixed seed gives the same noise on every run.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-1000.0f, 3000.0f);
    std::vector<float> noise(4 * 4 * 2);
    for (float& v : noise)
        v = value(random);
    // The two constant cases have no range to divide by; what the image library makes of them is
    // the expected result.
    const struct {
        const char* name;
        std::vector<float> values;
    } cases[] = {
        {"random", noise},
        {"all 5", std::vector<float>(32, 5.0f)},
        {"all 0", std::vector<float>(32, 0.0f)},
    };
    for (const auto& c : cases) {
        auto volume = GreyVolume(4, 4, 2, true);
        // A float texture takes values outside 0..1 without clamping and is fine enough for the
        // 1e-6 below; a 16-bit channel has steps of about 1.5e-5.
        volume->internalFormat = GL_LUMINANCE32F_ARB;
        volume->voxels = c.values;
        // Prepare comes first so that NormalizeVoxels has a texture to bring up to date, and
        // textureReady must still hold afterwards.
        ASSERT_TRUE(volume->Prepare()) << c.name;
        volume->NormalizeVoxels();
        EXPECT_TRUE(volume->textureReady) << c.name;
        const std::vector<float> expected = ItkRescaled(c.values);
        const std::vector<float> texture = ReadVolumeTexture(*volume);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(volume->voxels[i], expected[i], 1e-6) << c.name << " " << i;
            EXPECT_NEAR(texture[i], expected[i], 1e-6) << c.name << " " << i;
        }
        // Input with a range ends with 1 bin, constant input with 2048.
        EXPECT_EQ(volume->histogramBins, c.values == noise ? 1 : 2048) << c.name;
    }
}

TEST_F(BasicVolumeTextureGLTest, TooWideForA3DTextureIsRefused) {
    testing_support::TestLog log;
    const int32_t maximum = GetMax3DTextureSize();
    ASSERT_GT(maximum, 0);
    // One over the limit in width alone, which keeps the volume down to maximum + 1 floats.
    auto volume = GreyVolume(maximum + 1, 1, 1, false);
    EXPECT_FALSE(volume->Prepare());
    EXPECT_FALSE(volume->textureReady);
    EXPECT_NE(log.Text().find("Maximum Texture Dimension Exceeded (" + std::to_string(maximum) + ")"),
              std::string::npos)
        << log.Text();
    // A refused volume gets no histogram, yet voxels that were not to be kept are released all the
    // same.
    EXPECT_EQ(volume->histogram.GetBinCount(), 0);
    EXPECT_TRUE(volume->voxels.empty());
}

TEST_F(BasicVolumeTextureGLTest, GLNamesOfAVolumeDestroyedOnAWorkerGoInTheNextDrawPass) {
    auto volume = GreyVolume(8, 8, 4, true);
    ASSERT_TRUE(volume->Prepare());
    SliceArguments arguments;
    arguments.x1 = 8;
    arguments.y1 = 8;
    // This draw and the calls after it make the slice texture, the lookup texture and the
    // histogram's two lists, so there is more to delete than the volume texture.
    volume->DrawImage(arguments);
    volume->BuildDefaultLookupTable();
    volume->histogram.Draw(volume->GetLookupTexture());
    volume->histogram.DrawCurve();
    // The names are copied out as plain numbers, because the volume is gone when they are checked.
    const GLuint textures[3] = {volume->volumeTexture.name, volume->sliceTexture.name, volume->GetLookupTexture().name};
    const GLuint lists[3] = {volume->histogram.GetBarList().GetName(), volume->histogram.GetCurveList().GetName(),
                             volume->boxTree.displayList};
    for (GLuint name : textures)
        ASSERT_TRUE(glIsTexture(name)) << name;
    for (GLuint name : lists)
        ASSERT_TRUE(glIsList(name)) << name;
    // Moving the pointer into the thread makes the worker the last owner, so the destructor runs
    // there, where no GL context is current.
    std::thread worker([moved = std::move(volume)]() mutable { moved.reset(); });
    worker.join();
    for (GLuint name : textures)
        EXPECT_TRUE(glIsTexture(name)) << "deleted without the context " << name;
    // The deletions left waiting by the destructor run here, on the thread that has the context.
    RunDrawPassTasks(true);
    for (GLuint name : textures)
        EXPECT_FALSE(glIsTexture(name)) << name;
    for (GLuint name : lists)
        EXPECT_FALSE(glIsList(name)) << name;
}

TEST_F(BasicVolumeTextureGLTest, BindSendsTheOpacityOfTheProgram) {
    ASSERT_TRUE(LoadShaders());
    auto volume = GreyVolume(8, 8, 4, false);
    volume->threshold = 0.25f;
    ASSERT_TRUE(volume->Prepare());
    ASSERT_EQ(VolumeShaders.size(), 3u);
    for (int32_t index : {0, 1}) {
        // The uniform locations read below belong to the program chosen here, so this must come
        // before Bind.
        volume->SetShaderUniforms(index);
        const Shader& program = *VolumeShaders[static_cast<size_t>(index)];
        volume->Bind(0.3, glm::dmat4(1.0), true);
        EXPECT_TRUE(volume->boundWithShader);
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(static_cast<GLuint>(current), program.program);
        float opacity = -1.0f;
        glGetUniformfv(program.program, volume->uniformLocations[BasicVolumeTexture::Opacity], &opacity);
        // Program 0 receives the 0.3 passed to Bind; program 1 receives 1.0 although 0.3 was
        // passed.
        EXPECT_FLOAT_EQ(opacity, index == 1 ? 1.0f : 0.3f) << index;
        float depthScale = 0.0f;
        glGetUniformfv(program.program, volume->uniformLocations[BasicVolumeTexture::DepthScale], &depthScale);
        EXPECT_FLOAT_EQ(depthScale, 1.0f / 16384);
        volume->Unbind();
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, 0);
    }
    // The transfer table follows the histogram's bins.
    EXPECT_EQ(volume->GetTable().size(), 16u);
}

TEST_F(BasicVolumeTextureGLTest, ClosedGateBindsFixedFunction) {
    // The gate must be closed before LoadShaders runs, which then leaves ShadersEnabled false.
    SetShaderGateOverride(false);
    LoadShaders();
    ASSERT_FALSE(ShadersEnabled);
    auto volume = GreyVolume(8, 8, 4, false);
    ASSERT_TRUE(volume->Prepare());
    volume->Bind(0.5, glm::dmat4(1.0), true);
    EXPECT_FALSE(volume->boundWithShader);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_3D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), volume->volumeTexture.name);
    float color[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, color);
    // The opacity passes through a byte: 0.5 * 255 = 127.5 is cut to 127, so the alpha is 127/255,
    // about 0.498, and not 0.5.
    EXPECT_NEAR(color[3], 127.0f / 255, 1e-6);
    EXPECT_FLOAT_EQ(color[0], 1.0f);
    volume->Unbind();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_3D));
}

TEST_F(BasicVolumeTextureGLTest, SlicesRunTheirHooksAndRestoreTheState) {
    auto volume = GreyVolume(8, 8, 4, false);
    ASSERT_TRUE(volume->Prepare());
    SliceArguments arguments;
    arguments.slicePosition = 0.5;
    arguments.x1 = 1;
    arguments.y1 = 1;
    // A draw that pushed a matrix without popping it would leave the stack deeper than it is here.
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    volume->DrawAxialSlice(arguments);
    volume->DrawCoronalSlice(arguments);
    volume->DrawSagittalSlice(arguments);
    // Three draws but one count, since only the axial draw runs the axial hooks.
    EXPECT_EQ(volume->begins, 1);
    EXPECT_EQ(volume->ends, 1);
    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_3D));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A hidden volume must not even run its hook, so the count stays at 1.
    volume->hidden = true;
    volume->DrawAxialSlice(arguments);
    EXPECT_EQ(volume->begins, 1);
}

} // namespace
