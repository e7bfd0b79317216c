/*
 * Checks the two holders that keep a volume or an object for a row without owning it. An item goes
 * in through the constructor or the setter and comes out as a shared pointer, which is null once
 * the last owner has let go. A subclass that counts setter calls shows that destroying a holder
 * doesn't reach an override.
 */
#include <gtest/gtest.h>

#include <memory>

#include "render/BasicVolumeTexture.h"
#include "render/VolumeTextureObject.h"
#include "volume_tools/BasicVolumeTextureProtector.h"
#include "volume_tools/VolumeObjectProtector.h"

namespace {

// Counts the overrides that run: the base destructor must clear through its own setter.
class CountingVolumeHolder : public BasicVolumeTextureProtector {
  public:
    using BasicVolumeTextureProtector::BasicVolumeTextureProtector;
    // Passes the call on after counting, so the holder still changes its item as usual.
    void SetVolume(const std::shared_ptr<BasicVolumeTexture>& volume) override {
        ++overrideCalls;
        BasicVolumeTextureProtector::SetVolume(volume);
    }
    int overrideCalls = 0;
};

TEST(VolumeProtectors, HoldTheirItemWeaklyAndGiveNothingOnceItIsGone) {
    auto volume = std::make_shared<BasicVolumeTexture>();
    auto object = std::make_shared<VolumeTextureObject>();
    BasicVolumeTextureProtector volumeHolder(volume);
    VolumeObjectProtector objectHolder(object);
    EXPECT_EQ(volumeHolder.GetVolume(), volume);
    EXPECT_EQ(objectHolder.GetObject(), object);
    EXPECT_EQ(volume.use_count(), 1);  // the holder keeps no count

    // The test held the only owning pointers, so these resets destroy both items while the holders
    // live on.
    volume.reset();
    object.reset();
    EXPECT_EQ(volumeHolder.GetVolume(), nullptr);
    EXPECT_EQ(objectHolder.GetObject(), nullptr);
}

TEST(VolumeProtectors, SettersReplaceAndClearAndTheDestructorCallsNoOverride) {
    auto first = std::make_shared<BasicVolumeTexture>();
    auto second = std::make_shared<BasicVolumeTexture>();
    auto holder = std::make_unique<CountingVolumeHolder>(first);
    holder->SetVolume(second);
    EXPECT_EQ(holder->GetVolume(), second);
    holder->SetVolume(nullptr);
    EXPECT_EQ(holder->GetVolume(), nullptr);
    // One call replaced the item and one cleared it. The constructor's item isn't counted, since a
    // base constructor can't reach this override.
    EXPECT_EQ(holder->overrideCalls, 2);
    holder.reset();  // would touch a destroyed member if the override ran here (ASan)

    VolumeObjectProtector objectHolder;
    EXPECT_EQ(objectHolder.GetObject(), nullptr);
    auto object = std::make_shared<VolumeTextureObject>();
    objectHolder.SetObject(object);
    EXPECT_EQ(objectHolder.GetObject(), object);
}

}  // namespace
