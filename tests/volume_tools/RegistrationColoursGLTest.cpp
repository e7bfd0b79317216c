// Manual registration's colours read back from the volumes' lookup textures in a GL window
// (Xvfb and Mesa): the fixed volume through the yellow table, the moving one through the blue
// table, and their own tables back after the close box.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include "VolumeToolFormTestSupport.h"
#include "tests/atlas/AtlasGLWindow.h"
#include "gui/PictureButton.h"
#include "volume_tools/VolumeRegistrationForm.h"

namespace {

// One GL window serves the whole suite, and the fixture gives the view a set of three small
// volumes, coloured red, green and magenta. The test first keeps a copy of the three lookup
// textures, then starts an alignment through the form and compares what GL holds with tables built
// on the CPU. Pressing the close box is followed by a second reading against the kept copies. All
// readings come from the textures themselves, so the volumes have to be uploaded before the first
// one.
constexpr int WindowSize = 64;

// The lookup texture as floats, four per entry.
std::vector<float> ReadLookup(const BasicVolumeTexture& volume) {
    // A name of 0 means that no texture has been made. The empty result then fails the size checks
    // of the callers.
    const uint32_t name = volume.GetLookupTexture().name;
    if (name == 0)
        return {};
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    // The buffer has room for one row of RGBA floats, while glGetTexImage writes the whole level,
    // so the lookup texture must be one texel high.
    std::vector<float> values(static_cast<size_t>(width) * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, values.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return values;
}

// Whether the texture holds the table, entry by entry, within 10^-3.
::testing::AssertionResult Holds(const std::vector<float>& texture, const TransferFunctionTable& table) {
    // Comparing the lengths first keeps the indexing below in range and also turns down the empty
    // vector that ReadLookup gives for a volume without a texture.
    if (texture.size() != table.size() * 4)
        return ::testing::AssertionFailure() << texture.size() / 4 << " entries, not " << table.size();
    for (size_t i = 0; i < table.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            if (std::abs(texture[i * 4 + c] - table[i][c]) > 1e-3)
                return ::testing::AssertionFailure()
                       << "entry " << i << " channel " << c << ": " << texture[i * 4 + c] << " not " << table[i][c];
    return ::testing::AssertionSuccess();
}

// The opacity comes from the second argument of each point, not from the colour's fourth byte:
// yellow {255, 255, 0, 255} at 0.25 begins with red 1, green 1 and alpha 0.25.
TransferFunctionTable TwoPointTable(std::array<uint8_t, 4> low) {
    return BuildPresetTable(4096, {MakeTransferFunctionPreset(0.0f, 0.25f, low),
                                   MakeTransferFunctionPreset(1.0f, 0.75f, {255, 255, 255, 255})});
}

class RegistrationColoursGLTest : public VolumeToolFormTest {
  protected:
    static void SetUpTestSuite() { atlas_gl::OpenSuiteWindow("Registration colours", WindowSize); }
    static void TearDownTestSuite() { atlas_gl::CloseSuiteWindow(); }
    void SetUp() override {
        VolumeToolFormTest::SetUp();
        // A fatal failure here keeps the test body from running without a GL context.
        ASSERT_TRUE(atlas_gl::SuiteWindow().open);
        set_ = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
        const std::array<std::array<uint8_t, 4>, 3> colours{{{255, 0, 0, 255}, {0, 255, 0, 255}, {255, 0, 255, 255}}};
        for (const auto& colour : colours) {
            auto volume = std::make_shared<BasicVolumeTexture>();
            volume->width = volume->height = volume->depth = 4;
            volume->spacing = {1.0, 1.0, 1.0};
            volume->histogramBins = 256;
            volume->AllocateVoxels();
            volume->SetColor(colour);
            set_->AddVolume(volume);
            ASSERT_TRUE(volume->textureReady);
            volumes_.push_back(volume);
        }
        set_->ShowVolumes();
        view_->SetVolume(set_);
        view_->AdoptPendingVolume();
        // The current volume is the third, which is neither the fixed nor the moving one, so the
        // checks after closing can tell the two restored tables apart.
        set_->SetCurrentVolumeIndex(2);
    }
    void TearDown() override {
        // The fixture lets go of its volumes before the base class tears down. The window is still
        // open then, as it closes only after the suite's last test.
        volumes_.clear();
        set_.reset();
        VolumeToolFormTest::TearDown();
    }

    std::shared_ptr<VolumeTexture> set_;
    std::vector<std::shared_ptr<BasicVolumeTexture>> volumes_;
};

TEST_F(RegistrationColoursGLTest, AligningPaintsTheFixedYellowAndTheMovingBlueUntilTheCloseBox) {
    std::vector<std::vector<float>> own;
    for (const auto& volume : volumes_) {
        own.push_back(ReadLookup(*volume));
        // Without this check two empty readings would compare equal later and the restoring would
        // seem to work.
        ASSERT_EQ(own.back().size(), size_t{256} * 4);
    }
    const TransferFunctionTable yellow = TwoPointTable({255, 255, 0, 255});
    const TransferFunctionTable blue = TwoPointTable({0, 0, 255, 255});

    VolumeRegistrationForm form(nullptr, "VolumeRegistrationForm", 0, 0, 600, 300);
    // Only the moving volume is passed. The form takes the first volume of the set as the fixed
    // one and hides the third.
    form.AlignVolume(volumes_[1]);
    EXPECT_TRUE(Holds(ReadLookup(*volumes_[0]), yellow)) << "the first volume";
    EXPECT_TRUE(Holds(ReadLookup(*volumes_[1]), blue)) << "the moving volume";
    // Not darkened by its opacity: the low end is full yellow at a quarter opacity.
    const std::vector<float> fixed = ReadLookup(*volumes_[0]);
    EXPECT_NEAR(fixed[0], 1.0f, 1e-3f);
    EXPECT_NEAR(fixed[1], 1.0f, 1e-3f);
    EXPECT_NEAR(fixed[3], 0.25f, 1e-3f);
    EXPECT_EQ(ReadLookup(*volumes_[2]), own[2]) << "the third keeps its own table";
    EXPECT_TRUE(volumes_[2]->hidden);

    form.EventOccured(form.GetCloseBox());
    EXPECT_TRUE(form.IsHidden());
    EXPECT_EQ(ReadLookup(*volumes_[0]), own[0]) << "the first volume's own table";
    EXPECT_EQ(ReadLookup(*volumes_[2]), own[2]) << "the current volume's own table";
    EXPECT_TRUE(Holds(ReadLookup(*volumes_[1]), blue)) << "the moving volume keeps blue until its next rebuild";
    EXPECT_TRUE(volumes_[2]->hidden) << "the third stays hidden";
    EXPECT_FALSE(volumes_[0]->hidden);
    EXPECT_FALSE(volumes_[1]->hidden);
    // GL keeps an error until it is asked for, so one query at the end covers the uploads and
    // readings before it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
