// The atlas view as owner of the segment list: one list, AtlasView's, made on first request
// and released with the view.
#include <gtest/gtest.h>

#include <thread>

#include "BodyAreaTestSupport.h"
#include "render/SegmentManager.h"

TEST_F(AtlasViewTest, TheSegmentListIsAtlasViewsMadeOnceAndReleasedWithIt) {
    EXPECT_EQ(view_->ExistingSegmentManager(), nullptr);
    std::weak_ptr<SegmentManager> weak;
    {
        DataSynk other;
        const auto first = other.GetSegmentManager();
        ASSERT_NE(first, nullptr);
        weak = first;
        EXPECT_EQ(view_->ExistingSegmentManager(), first) << "always the list of the view in AtlasView";
        EXPECT_EQ(other.ExistingSegmentManager(), first);

        // Two threads asking at once still get one list.
        std::shared_ptr<SegmentManager> fromWorker;
        std::thread worker([&fromWorker, &other] { fromWorker = other.GetSegmentManager(); });
        const auto fromHere = view_->GetSegmentManager();
        worker.join();
        EXPECT_EQ(fromWorker, first);
        EXPECT_EQ(fromHere, first);

        AtlasView = nullptr;
        EXPECT_EQ(other.GetSegmentManager(), nullptr) << "no atlas view, no list";
        AtlasView = view_;
    }
    EXPECT_FALSE(weak.expired()) << "the view keeps its list";
    delete view_;
    view_ = new DataSynk;
    AtlasView = view_;
    EXPECT_TRUE(weak.expired()) << "the view's destructor released it";
}
