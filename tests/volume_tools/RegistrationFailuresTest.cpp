// How the pipelines and the installed stages end when they cannot work: no volume set, a
// registration run that throws, images the initialisers or the metric refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ItkOverrides.h"
#include "RegistrationRuns.h"
#include "TestLog.h"
#include "TestRoot.h"
#include "foundation/TaskQueue.h"
#include "gui/ProgressBarForm.h"
#include "render/RegistrationStages.h"
#include "volume_tools/RegistrationInternals.h"

namespace {

using namespace registration;
using namespace phantom_volumes;
using itk_overrides::ScopedOverride;
using itk_overrides::ThrowingMetric;
using testing_support::TestLog;

using Pipeline = RegistrationResult (*)(const FloatVolumePointer&, const FloatVolumePointer&,
                                        const std::shared_ptr<BasicVolumeTexture>&);

// The pipelines are brought to their bad ends in two ways: called directly, and through the volume
// set's own driver on a worker thread with the stages installed. The direct tests look at the
// result, the log, the console stream and the number of volumes in the set. The driver tests look
// at the worker's log and at the progress form, which is read only after the worker has joined.
// The throwing metric counts its calls in a static member, so the tests that use it zero the
// counter before a run.
const PhantomGrid SmallGrid{{24, 24, 16}, {4.0, 4.0, 4.0}};

// A matrix is printed over four lines but is looked for in the log on a single line, so the line
// breaks become spaces before the comparison.
std::string Logged(const std::string& message) {
    std::string text = message;
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

TEST(RegistrationFailures, AMovingVolumeInNoSetEndsEveryPipelineAtOnce) {
    auto fixed = PhantomVolume(SmallGrid);
    // Unlike the volumes of MakePair, this one is never added to a set, so a pipeline has nowhere
    // to put its results.
    auto moving = PhantomVolume(SmallGrid, registration_runs::TranslationMap());
    const Pipeline pipelines[] = {RegisterTranslation, RegisterVersorRigid, RegisterAffineMultiResolution};
    for (Pipeline pipeline : pipelines) {
        TestLog log;
        const RegistrationResult result = pipeline(VolumeToImage(fixed), VolumeToImage(moving), moving);
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.parameters.empty());
        // The empty log and the identity matrix show that the pipeline stopped before an observer
        // reported an iteration.
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(moving->GetTextureMatrix(), glm::dmat4(1.0));
    }
}

TEST(RegistrationFailures, AThrowingRunEndsTranslationAndAffineEmptyAndRigidGoesOn) {
    ScopedOverride<Metric, ThrowingMetric> throwing;
    struct Case {
        const char* name;
        Pipeline pipeline;
        bool toStdout;
        size_t volumesAdded;
        bool success;
    };
    // The rigid stage keeps the failure text and still reports success with its two volumes added,
    // whereas the other two add nothing. Only the affine stage writes the exception to standard
    // output.
    const Case cases[] = {{"translation", RegisterTranslation, false, 0, false},
                          {"rigid", RegisterVersorRigid, false, 2, true},
                          {"affine", RegisterAffineMultiResolution, true, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pair = MakePair(SmallGrid, registration_runs::TranslationMap());
        // The counter outlives a case. Left alone, it would make the next pipeline throw at
        // another evaluation than the third, or not as expected.
        ThrowingMetric::calls = 0;
        TestLog log;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const RegistrationResult result =
            c.pipeline(VolumeToImage(pair.fixed), VolumeToImage(pair.moving), pair.moving);
        // Both streams are taken back before the first check, so a failure message is not
        // swallowed by the capture.
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string& stream = c.toStdout ? out : err;
        // Searching backwards from position 0 can only match at the start, so this asks whether
        // the stream begins with the text.
        EXPECT_EQ(stream.rfind("ExceptionObject caught !\n", 0), 0u) << stream;
        EXPECT_NE(stream.find("Metric broke on purpose"), std::string::npos);
        EXPECT_EQ((c.toStdout ? err : out).find("ExceptionObject caught !"), std::string::npos);
        EXPECT_EQ(out.find("Optimizer stop condition"), std::string::npos);
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.failure, "Metric broke on purpose");
        EXPECT_EQ(pair.set->GetVolumes().size(), 2u + c.volumesAdded);
        const std::string text = log.Text();
        EXPECT_NE(text.find("ExceptionObject caught !"), std::string::npos);
        EXPECT_NE(text.find("Metric broke on purpose"), std::string::npos);
        // This holds for translation and affine. The rigid stage is left out because it goes on
        // after the exception.
        if (c.toStdout || !c.success) {
            // The observers ran twice before the third value threw; the end step wrote nothing.
            const std::string written =
                Logged(MatrixToString(TextureMatrixToRowMajor(pair.moving->GetTextureMatrix())));
            // The last bracket in the log opens the last matrix an observer wrote, which must be
            // the one the moving volume still holds.
            const size_t last = text.rfind('[');
            ASSERT_NE(last, std::string::npos);
            EXPECT_EQ(text.substr(last, written.size()), written);
            EXPECT_NE(pair.moving->GetTextureMatrix(), glm::dmat4(1.0));
        }
    }
}

// Gives the driver what it needs around it: a fresh GUI state, a root for the progress form to
// hang on, and the installed stages. On the way down the stages are taken out first, and the
// queued tasks run while the root and its forms still exist.
class RegistrationDriverFailures : public testing::Test {
  protected:
    void SetUp() override {
        ResetGuiState();
        root_ = std::make_unique<TestRoot>(1280, 1024);
        InstallRegistrationStages();
    }
    void TearDown() override {
        SetRegistrationStages({});
        MainTaskQueue().RunAll();
        root_.reset();
    }

    // Looks the form up by name among the root's children. The result is null when there is none
    // or when the child is of another type, so callers check it before use.
    ProgressBarForm* Form() {
        for (Control* child : root_->GetChildren())
            if (child->GetName() == "FileProgressBarForm")
                return dynamic_cast<ProgressBarForm*>(child);
        return nullptr;
    }

    // The driver on a worker thread, as the forms run it; its log is read back from the worker.
    bool RegisterOnWorker(VolumeTexture& set, std::string& text) {
        // The worker writes both the flag and the text, and the join orders those writes before
        // the reads, so no lock is needed.
        bool done = false;
        std::thread worker([&] {
            TestLog log;
            done = set.RegisterAffine(0, 1);
            text = log.Text();
        });
        worker.join();
        return done;
    }

    std::unique_ptr<TestRoot> root_;
};

TEST_F(RegistrationDriverFailures, AThrowingRunThroughTheDriverIsReportedAsFailed) {
    ScopedOverride<Metric, ThrowingMetric> throwing;
    ThrowingMetric::calls = 0;
    auto pair = MakePair(SmallGrid, registration_runs::TranslationMap());
    std::string text;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RegisterOnWorker(*pair.set, text));
    testing::internal::GetCapturedStderr();
    ProgressBarForm* form = Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetBar()->GetText(), "Registration Failed");
    EXPECT_NE(text.find("Translation registration failed: Metric broke on purpose"), std::string::npos);
    EXPECT_NE(text.find("MESSAGE = The registration failed. See the log for details."), std::string::npos);
    // The closing line has to appear after a failure too, which shows that the driver ends what it
    // opened.
    EXPECT_NE(text.find("Stopping Rigid registration"), std::string::npos);
    EXPECT_EQ(pair.set->GetVolumes().size(), 2u);
}

// Whether such images count as registered is left open. Required are a start line followed by a
// stop line, a hidden form, and a bar text that agrees with the returned value.
TEST_F(RegistrationDriverFailures, ImagesTheStagesCannotRegisterEndTheRunBalanced) {
    struct Case {
        const char* name;
        PhantomGrid movingGrid;
        bool zero;
    };
    const Case cases[] = {{"all-zero moving image", SmallGrid, true},
                          {"2 x 2 x 2 moving volume", {{2, 2, 2}, {4.0, 4.0, 4.0}}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pair = MakePair(SmallGrid, AffineMap(), c.movingGrid);
        // The voxels are cleared before the driver starts, since it works from what the volume
        // holds at that time.
        if (c.zero)
            std::fill(pair.moving->voxels.begin(), pair.moving->voxels.end(), 0.0f);
        std::string text;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool done = RegisterOnWorker(*pair.set, text);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        const size_t opened = text.find("Starting Rigid registration");
        const size_t closed = text.find("Stopping Rigid registration");
        ASSERT_NE(opened, std::string::npos);
        // A missing text gives npos, the largest value, which would pass the order check below, so
        // the closing line must be found first.
        ASSERT_NE(closed, std::string::npos);
        EXPECT_LT(opened, closed);
        ProgressBarForm* form = Form();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->IsHidden());
        EXPECT_EQ(form->GetBar()->GetText(), done ? "Done" : "Registration Failed");
        std::printf("%s: %s\n", c.name, done ? "Done" : "Registration Failed");
        // Tasks left by one case are run here, so they cannot act on the form while the next case
        // is being checked.
        MainTaskQueue().RunAll();
    }
}

} // namespace
