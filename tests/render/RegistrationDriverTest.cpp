// The set's registration drivers on a worker thread, with stages that record what they get:
// request checks, the run's frame (form, log scope, failure report) however a stage ends, the
// images wrapped over the volumes' own voxels, and a set changed by another thread mid-run.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <itkImage.h>
#include <itkMacro.h>

#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "TestLog.h"
#include "TestRoot.h"
#include "TestSupport.h"
#include "VolumeSetTesting.h"
#include "foundation/TaskQueue.h"
#include "gui/ProgressBarForm.h"
#include "render/RegistrationStages.h"
#include "render/SaveDirectory.h"

namespace {

using namespace volume_set_testing;
using testing_support::PathExists;
using testing_support::TempFolder;
using testing_support::TestLog;

// Looked for as a substring of the log, so the time, level and source in front of it do not
// matter.
constexpr const char* FailureMessage = "MESSAGE = The registration failed. See the log for details.";

// What one stage saw at the moment it was called. The buffer pointers are only compared, not
// owned, while movingVolume keeps its volume alive for as long as the record exists.
struct StageCall {
    std::string stage;
    const float* fixedBuffer = nullptr;
    const float* movingBuffer = nullptr;
    std::shared_ptr<BasicVolumeTexture> movingVolume;
    std::string formText;
    bool formShown = false;
};

// Builds a volume whose extent matches its spacing: {4, 3, 2} voxels at 0.5 give {2, 1.5, 1}. The
// voxels must be allocated before the fill, which writes only to elements that already exist.
std::shared_ptr<HeadlessVolume> FilledVolume(float value, const glm::ivec3& dimensions = {4, 3, 2}) {
    auto volume = MakeHeadlessVolume(dimensions, glm::dvec3(dimensions) * 0.5);
    volume->spacing = {0.5, 0.5, 0.5};
    volume->AllocateVoxels();
    std::fill(volume->voxels.begin(), volume->voxels.end(), value);
    return volume;
}

// Gives each test a root for the progress form, an empty set and three recording stages. The
// stages are registered globally rather than in the set, so tests replace them freely and TearDown
// clears them.
class RegistrationDriver : public testing::Test {
  protected:
    void SetUp() override {
        ResetGuiState();
        root_ = std::make_unique<TestRoot>(1280, 1024);
        set_ = MakeSet();
        // The slots are positional: translation, versor, affine.
        SetRegistrationStages({Recorder("translation"), Recorder("versor"), Recorder("affine")});
    }
    void TearDown() override {
        // The recorders hold a pointer to this fixture, so they must go before it does.
        SetRegistrationStages({});
        set_.reset();
        // The forms a worker dropped are deleted here, on the main thread.
        MainTaskQueue().RunAll();
        root_.reset();
    }

    // Makes a stage that notes its arguments and the form's state, then returns normally, which
    // the driver counts as success. The name is captured by value because the stage outlives this
    // call.
    RegistrationStages::Stage Recorder(const std::string& name) {
        return [this, name](FloatVolumePointer fixed, FloatVolumePointer moving,
                            std::shared_ptr<BasicVolumeTexture> movingVolume) {
            StageCall call{name, fixed->GetBufferPointer(), moving->GetBufferPointer(), movingVolume, {}, false};
            // This reads the control tree from the worker. In the tests that use recorders, the
            // main thread is waiting in join meanwhile, so nothing else changes the tree.
            if (ProgressBarForm* form = Form()) {
                call.formText = form->GetBar()->GetText();
                call.formShown = !form->IsHidden();
            }
            std::lock_guard<std::mutex> lock(callsMutex_);
            calls_.push_back(call);
        };
    }

    // The driver on a worker thread, as the forms run it.
    bool OnWorker(const std::function<bool()>& driver) {
        // The join comes before the return, so drivers may capture the test's locals by reference,
        // and the result and the recorded calls can be read afterwards without a lock.
        bool result = false;
        std::thread worker([&] { result = driver(); });
        worker.join();
        return result;
    }

    // Finds the progress form among the root's direct children, or returns null if no run has
    // opened one. A finished run's form is still found, hidden, until the main task queue has run.
    ProgressBarForm* Form() {
        for (Control* child : root_->GetChildren())
            if (child->GetName() == "FileProgressBarForm")
                return dynamic_cast<ProgressBarForm*>(child);
        return nullptr;
    }

    // Takes no lock, so call it only after the worker has been joined.
    std::vector<std::string> StageNames() {
        std::vector<std::string> names;
        for (const auto& call : calls_)
            names.push_back(call.stage);
        return names;
    }

    std::unique_ptr<TestRoot> root_;
    std::shared_ptr<VolumeTexture> set_;
    // Guards the recorders' writes to calls_; the tests read it once the worker is done.
    std::mutex callsMutex_;
    std::vector<StageCall> calls_;
};

TEST_F(RegistrationDriver, InvalidRequestsOpenNothingLogNothingAndRunNoStage) {
    auto first = FilledVolume(1.0f);
    auto second = FilledVolume(2.0f);
    struct Case {
        const char* name;
        int volumes;
        std::function<bool(VolumeTexture&)> driver;
    };
    // Rigid always takes volume 0 as fixed, so that volume is refused as moving. The affine cases
    // fail on the count or the index range: -1 becomes 4294967295 as a uint32_t, which is out of
    // range like 7.
    const Case cases[] = {
        {"rigid with one volume", 1, [&](VolumeTexture& set) { return set.RegisterRigid(first); }},
        {"rigid with the first as moving", 2, [&](VolumeTexture& set) { return set.RegisterRigid(first); }},
        {"rigid with no moving volume", 2, [](VolumeTexture& set) { return set.RegisterRigid(nullptr); }},
        {"affine with one volume", 1, [](VolumeTexture& set) { return set.RegisterAffine(0, 0); }},
        {"affine fixed out of range", 2, [](VolumeTexture& set) { return set.RegisterAffine(2, 1); }},
        {"affine moving out of range", 2, [](VolumeTexture& set) { return set.RegisterAffine(0, 7); }},
        {"affine negative index", 2,
         [](VolumeTexture& set) { return set.RegisterAffine(0, static_cast<uint32_t>(-1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new set for each case, so that it holds exactly one or two volumes.
        auto set = MakeSet();
        set->AddVolume(first);
        if (c.volumes > 1)
            set->AddVolume(second);
        TestLog log;
        EXPECT_FALSE(OnWorker([&] { return c.driver(*set); }));
        // A refused request must return before the form is created, not open it and then hide it.
        EXPECT_EQ(Form(), nullptr);
        EXPECT_EQ(log.Text(), "");
        EXPECT_TRUE(calls_.empty());
    }
}

TEST_F(RegistrationDriver, RigidResetsTransformsBeforeItsStageAndEndsWithDone) {
    auto first = FilledVolume(1.0f);
    auto moving = FilledVolume(2.0f);
    set_->AddVolume(first);
    set_->AddVolume(moving);
    const glm::dmat4 shifted = glm::translate(glm::dmat4(1.0), glm::dvec3(3, 4, 5));
    // The set and both volumes start off shifted, so a transform the driver failed to reset would
    // show up in the stage.
    set_->SetInverseTransform(shifted);
    first->SetTextureMatrix(shifted);
    moving->SetTextureMatrix(shifted);
    // Zero matrices equal no expected value, so the checks below also fail if the stage never ran.
    glm::dmat4 seenTransform{0.0}, seenFirst{0.0}, seenMoving{0.0};
    // Rigid runs only the versor slot. The null neighbours show that it does not need the other
    // two stages.
    SetRegistrationStages({nullptr,
                           [&](FloatVolumePointer, FloatVolumePointer, std::shared_ptr<BasicVolumeTexture>) {
                               // Read inside the stage, because the reset has to be complete
                               // before the registration starts, not merely by the end of the run.
                               seenTransform = set_->GetTransform();
                               seenFirst = first->GetTextureMatrix();
                               seenMoving = moving->GetVolumeMatrix();
                           },
                           nullptr});
    TestLog log;
    EXPECT_TRUE(OnWorker([&] { return set_->RegisterRigid(moving); }));
    EXPECT_EQ(seenTransform, glm::dmat4(1.0));
    EXPECT_EQ(seenFirst, glm::dmat4(1.0));
    EXPECT_EQ(seenMoving, glm::dmat4(1.0));
    ProgressBarForm* form = Form();
    ASSERT_NE(form, nullptr);
    // The form is hidden but not yet deleted when the driver returns, which is why its last text
    // can still be read.
    EXPECT_TRUE(form->IsHidden());
    EXPECT_EQ(form->GetBar()->GetText(), "Done");
    const std::string text = log.Text();
    EXPECT_NE(text.find("Starting Rigid registration"), std::string::npos);
    EXPECT_NE(text.find("Stopping Rigid registration"), std::string::npos);
    EXPECT_EQ(text.find("Registration Failed"), std::string::npos);
}

// A fixed scan placed by its patient geometry (here an RAS image's: right and anterior turned
// round) keeps that placement; the moving volume starts there, and the stages find it as the
// frame to draw from.
TEST_F(RegistrationDriver, BothDriversRegisterFromTheFixedVolumesPlacement) {
    // The diagonal (-1, -1, 1) turns x and y round and leaves z. It differs from identity, so a
    // driver that reset the fixed volume to identity would be caught.
    const glm::dmat4 placement = glm::scale(glm::dmat4(1.0), glm::dvec3(-1, -1, 1));
    const struct {
        const char* name;
        std::function<bool(VolumeTexture&)> driver;
        bool startsAtThePlacement;
    } cases[] = {{"rigid", [](VolumeTexture& set) { return set.RegisterRigid(set.GetVolumes()[1]); }, true},
                 {"affine", [](VolumeTexture& set) { return set.RegisterAffine(0, 1); }, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The set is shared by both cases. Emptying it makes this case's volumes number 0 and 1
        // again, the indices both drivers use.
        set_->ClearVolumes(false);
        auto first = FilledVolume(1.0f);
        auto moving = FilledVolume(2.0f);
        first->SetPlacementMatrix(placement);
        set_->AddVolume(first);
        set_->AddVolume(moving);
        glm::dmat4 seenFirst{0.0}, seenMoving{0.0}, seenPlacement{0.0};
        const auto record = [&](FloatVolumePointer, FloatVolumePointer, std::shared_ptr<BasicVolumeTexture>) {
            seenFirst = first->GetTextureMatrix();
            seenMoving = moving->GetTextureMatrix();
            seenPlacement = set_->GetRegistrationPlacement();
        };
        // The same recorder fills each slot. Rigid calls it once; affine calls it three times, so
        // the values checked are those the last stage saw.
        SetRegistrationStages({record, record, record});
        TestLog log;
        EXPECT_TRUE(OnWorker([&] { return c.driver(*set_); }));
        EXPECT_EQ(seenPlacement, placement);
        EXPECT_EQ(seenFirst, placement);
        // Only rigid is held to start the moving volume at the placement; for affine its start is
        // left unchecked.
        if (c.startsAtThePlacement) {
            EXPECT_EQ(seenMoving, placement);
        }
    }
}

TEST_F(RegistrationDriver, AffineRunsThreeStagesInOrderOverTheVolumesOwnVoxels) {
    auto first = FilledVolume(1.0f);
    auto second = FilledVolume(2.0f);
    set_->AddVolume(first);
    set_->AddVolume(second);
    // The same volume may be fixed and moving.
    EXPECT_TRUE(OnWorker([&] { return set_->RegisterAffine(1, 1); }));
    ASSERT_EQ(StageNames(), (std::vector<std::string>{"translation", "versor", "affine"}));
    const char* const texts[] = {"Registering Translation", "Registering Versor", "Affine Registering"};
    for (size_t i = 0; i < calls_.size(); ++i) {
        // Equal addresses prove that the images read the volume's own voxels and not a copy. With
        // 1 as both indices, fixed and moving share one buffer.
        EXPECT_EQ(calls_[i].fixedBuffer, second->voxels.data());
        EXPECT_EQ(calls_[i].movingBuffer, second->voxels.data());
        EXPECT_EQ(calls_[i].movingVolume, second);
        // The form's text must already name the stage when that stage begins.
        EXPECT_EQ(calls_[i].formText, texts[i]);
        EXPECT_TRUE(calls_[i].formShown);
    }
    ASSERT_NE(Form(), nullptr);
    EXPECT_EQ(Form()->GetBar()->GetText(), "Done");
    EXPECT_TRUE(Form()->IsHidden());
    // Recorders append, so the first run's three calls must go before the second run is counted.
    calls_.clear();
    EXPECT_TRUE(OnWorker([&] { return set_->RegisterAffine(0, 1); }));
    ASSERT_EQ(calls_.size(), 3u);
    // Different indices now, which shows that the first argument picks the fixed volume and the
    // second the moving one.
    EXPECT_EQ(calls_[0].fixedBuffer, first->voxels.data());
    EXPECT_EQ(calls_[0].movingBuffer, second->voxels.data());
}

TEST_F(RegistrationDriver, AThrowingStageEndsTheRunAsAReportedFailure) {
    // The int does not derive from std::exception, so only a catch-all handler stops it. An
    // exception that left the worker's function would end the whole program through
    // std::terminate.
    const std::vector<std::pair<const char*, std::function<void()>>> throwers = {
        {"std::runtime_error", [] { throw std::runtime_error("stage broke"); }},
        {"itk::ExceptionObject", [] { throw itk::ExceptionObject(__FILE__, __LINE__, "stage broke", "Stage"); }},
        {"int", [] { throw 7; }},
    };
    auto first = FilledVolume(1.0f);
    auto second = FilledVolume(2.0f);
    set_->AddVolume(first);
    set_->AddVolume(second);
    TestLog opened;
    // The log depth before any run; each failed run must leave the same value behind.
    const int32_t depth = GetThreadLogger()->depth;
    for (const auto& [name, thrower] : throwers) {
        for (const bool rigid : {true, false}) {
            SCOPED_TRACE(std::string(name) + (rigid ? " rigid" : " affine"));
            auto throwing = [&thrower](FloatVolumePointer, FloatVolumePointer, std::shared_ptr<BasicVolumeTexture>) {
                thrower();
            };
            // All slots throw, so each driver fails at the first stage it runs: versor for rigid,
            // translation for affine.
            SetRegistrationStages({throwing, throwing, throwing});
            TestLog log;
            EXPECT_FALSE(OnWorker([&] { return rigid ? set_->RegisterRigid(second) : set_->RegisterAffine(0, 1); }));
            ProgressBarForm* form = Form();
            ASSERT_NE(form, nullptr);
            EXPECT_TRUE(form->IsHidden());
            EXPECT_EQ(form->GetBar()->GetText(), "Registration Failed");
            EXPECT_EQ(GetThreadLogger()->depth, depth);
            const std::string text = log.Text();
            // Both drivers log this same text, so the opening and closing lines are expected for
            // affine too. The source name checked below tells the two apart.
            EXPECT_NE(text.find("Starting Rigid registration"), std::string::npos);
            EXPECT_NE(text.find("Stopping Rigid registration"), std::string::npos);
            EXPECT_NE(text.find(rigid ? "|VolumeTexture::RegisterRigid " : "|VolumeTexture::RegisterAffine "),
                      std::string::npos);
            EXPECT_NE(text.find(FailureMessage), std::string::npos);
            // Deletes the form this run dropped; otherwise the next Form() could return the old
            // one, which already reads "Registration Failed".
            MainTaskQueue().RunAll();
        }
    }
}

TEST_F(RegistrationDriver, AMissingStageOrAnUnwrappableVolumeFailsBeforeAnyStage) {
    auto first = FilledVolume(1.0f);
    // 2 x 2 x 1 voxels with four floats each cannot be wrapped as an image of one float per voxel.
    // The array is allocated again because the format changed after the first allocation.
    auto colour = FilledVolume(0.5f, {2, 2, 1});
    colour->pixelFormat = 0x1908; // GL_RGBA
    colour->AllocateVoxels();
    set_->AddVolume(first);
    set_->AddVolume(colour);
    TestLog log;
    // The moving volume cannot be wrapped, and the run ends before the first stage even though all
    // three are set.
    EXPECT_FALSE(OnWorker([&] { return set_->RegisterAffine(0, 1); }));
    EXPECT_TRUE(calls_.empty());
    EXPECT_NE(log.Text().find("|VolumeToImage Volume has no voxels"), std::string::npos);
    EXPECT_NE(log.Text().find(FailureMessage), std::string::npos);
    // Clears the first run's form so that the last check sees the second run's.
    MainTaskQueue().RunAll();

    auto plain = FilledVolume(2.0f);
    // Becomes volume 2, after the colour one, hence the (0, 2) below.
    set_->AddVolume(plain);
    SetRegistrationStages({Recorder("translation"), nullptr, Recorder("affine")});
    TestLog missing;
    EXPECT_FALSE(OnWorker([&] { return set_->RegisterAffine(0, 2); }));
    // The translation stage exists but was not called: the driver checks that all its stages are
    // there before it runs the first.
    EXPECT_TRUE(calls_.empty());
    EXPECT_NE(missing.Text().find("|VolumeTexture::RegisterAffine Registration stage not available"),
              std::string::npos);
    EXPECT_EQ(Form()->GetBar()->GetText(), "Registration Failed");
}

TEST_F(RegistrationDriver, ARunKeepsItsVolumesWhileAnotherThreadClearsTheSet) {
    auto first = FilledVolume(1.0f, {8, 8, 8});
    auto second = FilledVolume(2.0f, {8, 8, 8});
    set_->AddVolume(first);
    set_->AddVolume(second);
    // Taken while the test still holds the volume, to compare addresses later without keeping it
    // alive.
    const float* fixedData = first->voxels.data();
    std::weak_ptr<BasicVolumeTexture> weakFirst = first, weakSecond = second;
    // With the local pointers gone, the set is left as owner, so clearing it would free the voxels
    // unless the run holds the volumes itself.
    first.reset();
    second.reset();
    // The two promises fix the order: the stage starts, the other thread clears the set, and only
    // then does the stage read the voxels. Without them the clearing could fall before or after
    // the run and prove nothing.
    std::promise<void> entered, cleared;
    auto clearedFuture = cleared.get_future();
    float fixedSum = 0.0f, movingSum = 0.0f;
    // 99 can be neither the full list (2) nor the cleared one (0), so it shows if the stage never
    // wrote to it.
    size_t listSeen = 99;
    SetRegistrationStages(
        {[&](FloatVolumePointer fixed, FloatVolumePointer moving, std::shared_ptr<BasicVolumeTexture>) {
             // A promise can be set only once and a second call throws, so just the first stage
             // signals and the other two do nothing.
             entered.set_value();
             clearedFuture.wait();
             listSeen = set_->GetVolumes().size();
             const size_t count = fixed->GetPixelContainer()->Size();
             // Reads every voxel after the set was cleared, so the sums depend on the buffers
             // still being alive.
             for (size_t i = 0; i < count; ++i) {
                 fixedSum += fixed->GetBufferPointer()[i];
                 movingSum += moving->GetBufferPointer()[i];
             }
             EXPECT_EQ(fixed->GetBufferPointer(), fixedData);
         },
         [](FloatVolumePointer, FloatVolumePointer, std::shared_ptr<BasicVolumeTexture>) {},
         [](FloatVolumePointer, FloatVolumePointer, std::shared_ptr<BasicVolumeTexture>) {}});
    bool result = false;
    std::thread worker([&] { result = set_->RegisterAffine(0, 1); });
    std::thread clearer([&] {
        entered.get_future().wait();
        set_->ClearVolumes(false);
        cleared.set_value();
    });
    clearer.join();
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(listSeen, 0u);
    // 8 x 8 x 8 = 512 voxels of 1 and of 2 give 512 and 1024. Whole numbers this small are exact
    // in a float, so plain equality holds.
    EXPECT_EQ(fixedSum, 512.0f);
    EXPECT_EQ(movingSum, 1024.0f);
    // The run let go of both volumes when it ended.
    EXPECT_TRUE(weakFirst.expired());
    EXPECT_TRUE(weakSecond.expired());
}

TEST(VolumeToImage, WrapsTheVoxelsInPlaceWithTheVolumesGeometry) {
    auto volume = FilledVolume(0.25f, {4, 3, 2});
    // Spacing and size differ on each axis but agree with each other: 4 x 0.5 = 2, 3 x 0.75 =
    // 2.25, 2 x 2 = 4.
    volume->spacing = {0.5, 0.75, 2.0};
    volume->size = {2.0, 2.25, 4.0};
    for (size_t i = 0; i < volume->voxels.size(); ++i)
        volume->voxels[i] = static_cast<float>(i);
    {
        FloatVolumePointer image = VolumeToImage(volume);
        ASSERT_TRUE(image);
        const auto region = image->GetLargestPossibleRegion();
        EXPECT_EQ(region.GetIndex(), (FloatVolume::IndexType{{0, 0, 0}}));
        EXPECT_EQ(region.GetSize(), (FloatVolume::SizeType{{4, 3, 2}}));
        // ITK works out pixel offsets from the buffered region, so it must match the full region
        // for GetPixel to find the right voxel.
        EXPECT_EQ(image->GetBufferedRegion(), region);
        EXPECT_EQ(image->GetRequestedRegion(), region);
        EXPECT_DOUBLE_EQ(image->GetSpacing()[0], 0.5);
        EXPECT_DOUBLE_EQ(image->GetSpacing()[1], 0.75);
        EXPECT_DOUBLE_EQ(image->GetSpacing()[2], 2.0);
        // The origin is half the extent on each axis: 2 / 2 = 1, 2.25 / 2 = 1.125, 4 / 2 = 2.
        EXPECT_DOUBLE_EQ(image->GetOrigin()[0], 1.0);
        EXPECT_DOUBLE_EQ(image->GetOrigin()[1], 1.125);
        EXPECT_DOUBLE_EQ(image->GetOrigin()[2], 2.0);
        EXPECT_EQ(image->GetBufferPointer(), volume->voxels.data());
        // x runs fastest, then y, then z: (1 * 3 + 2) * 4 + 3 = 23, the last voxel, which holds
        // its own index.
        EXPECT_EQ(image->GetPixel({{3, 2, 1}}), 23.0f);
    }
    // The image is gone; the voxels are the volume's still.
    EXPECT_EQ(volume->voxels[23], 23.0f);
}

TEST(VolumeToImage, RefusesVolumesWithoutOneFloatPerVoxel) {
    auto colour = FilledVolume(0.5f, {2, 2, 1});
    colour->pixelFormat = 0x1908; // GL_RGBA: four floats per voxel
    colour->AllocateVoxels();
    // Never allocated, so it has dimensions but no voxels.
    auto unfilled = MakeHeadlessVolume({4, 4, 4});
    auto flat = FilledVolume(1.0f, {4, 4, 1});
    // The array still holds 16 floats, but a depth of 0 makes the voxel count 0.
    flat->depth = 0;
    auto shortArray = FilledVolume(1.0f, {4, 4, 4});
    // 10 floats where 4 x 4 x 4 = 64 are needed; an image over them would read past the end.
    shortArray->voxels.resize(10);
    for (const auto& volume : {colour, unfilled, flat, shortArray}) {
        TestLog log;
        EXPECT_FALSE(VolumeToImage(volume));
        EXPECT_NE(log.Text().find("|VolumeToImage Volume has no voxels"), std::string::npos);
    }
    // A null volume also gives a null image; it stands apart from the loop because nothing is
    // asserted about the log here.
    EXPECT_FALSE(VolumeToImage(nullptr));
}

TEST(VolumeSetAlignment, SavesAndLoadsEveryVolumesFile) {
    TempFolder folder;
    // The save directory is global, so the test sets it before saving and resets it at the end;
    // later tests would otherwise point at the deleted folder.
    SetSaveDirectory(folder.Path());
    auto set = MakeSet();
    std::vector<std::shared_ptr<HeadlessVolume>> volumes;
    for (int i = 0; i < 3; ++i) {
        auto volume = FilledVolume(static_cast<float>(i + 1));
        volume->name = "Series " + std::to_string(i);
        // Translations of 1, 2 and 3 along x, so a file loaded into the wrong volume would be
        // noticed.
        volume->userTranslation = glm::dvec3(i + 1.0, 0.0, 0.0);
        volumes.push_back(volume);
        set->AddVolume(volume);
    }
    set->SaveAlignment();
    for (const auto& volume : volumes) {
        EXPECT_TRUE(PathExists(folder.Path() + "/Alignment." + volume->GetIdentity() + ".xml"));
        // Wiped after saving, so the values checked below can only come from the files.
        volume->userTranslation = glm::dvec3(0.0);
    }
    set->LoadAlignment();
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(volumes[static_cast<size_t>(i)]->userTranslation.x, i + 1.0);
    SetSaveDirectory("");
}

} // namespace
