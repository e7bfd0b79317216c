// The display-list holders with a real context: when a list must be recorded again, and where
// its deletion happens (at once with a context, in the next draw pass without one, never for
// a name of an earlier main context).
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "GLTestWindow.h"
#include "foundation/TaskQueue.h"
#include "gui/DisplayList.h"

namespace {

class DisplayListTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(64, 64);
        RunDrawPassTasks(true);
    }
    static void Record(glDisplayListSimple& list) {
        ASSERT_TRUE(list.BeginRecording());
        glBegin(GL_POINTS);
        glVertex2i(1, 1);
        glEnd();
        list.EndRecording();
    }
};

TEST_F(DisplayListTest, AListIsRecordedAgainOnlyAfterAWatchedValueChanged) {
    glDisplayList<int> list;
    int width = 10;
    int height = 20;
    EXPECT_TRUE(list.NeedsRebuild());
    Record(list);
    EXPECT_NE(list.GetName(), 0u);
    // Nothing watched.
    EXPECT_FALSE(list.NeedsRebuild());
    list.Watch(&width);
    list.Watch(&height);
    list.Watch(&width);
    list.Watch(nullptr);
    EXPECT_EQ(list.WatchedCount(), 2u);
    EXPECT_FALSE(list.NeedsRebuild());
    height = 21;
    EXPECT_TRUE(list.NeedsRebuild());
    EXPECT_FALSE(list.NeedsRebuild());

    glDisplayListSimple simple;
    EXPECT_TRUE(simple.NeedsRebuild());
    Record(simple);
    EXPECT_FALSE(simple.NeedsRebuild());
    const uint32_t name = simple.GetName();
    simple.Reset();
    EXPECT_EQ(simple.GetName(), 0u);
    EXPECT_FALSE(glIsList(name));
    EXPECT_TRUE(simple.NeedsRebuild());
    list.Reset();
    EXPECT_EQ(list.WatchedCount(), 0u);
    EXPECT_TRUE(list.NeedsRebuild());
}

TEST_F(DisplayListTest, AHolderWithTheContextCurrentDeletesAtOnce) {
    uint32_t name = 0;
    {
        glDisplayList<int> list;
        Record(list);
        name = list.GetName();
        // A new recording makes a new name and deletes the old list.
        Record(list);
        EXPECT_NE(list.GetName(), name);
        EXPECT_FALSE(glIsList(name));
        name = list.GetName();
        EXPECT_TRUE(glIsList(name));
    }
    EXPECT_FALSE(glIsList(name));
    EXPECT_EQ(GLTaskQueue().Size(), 0u);
}

TEST_F(DisplayListTest, AHolderDroppedOnAThreadWithoutAContextLeavesTheDeletionToTheDrawPass) {
    auto destroyed = std::make_unique<glDisplayList<int>>();
    glDisplayListSimple reset;
    Record(*destroyed);
    Record(reset);
    const uint32_t destroyedName = destroyed->GetName();
    const uint32_t resetName = reset.GetName();
    std::thread loader([&] {
        destroyed.reset();
        reset.Reset();
    });
    loader.join();
    EXPECT_EQ(reset.GetName(), 0u);
    // No GL call ran there: both lists still exist until the draw pass.
    EXPECT_TRUE(glIsList(destroyedName));
    EXPECT_TRUE(glIsList(resetName));
    EXPECT_EQ(GLTaskQueue().Size(), 2u);
    RunDrawPassTasks(true);
    EXPECT_FALSE(glIsList(destroyedName));
    EXPECT_FALSE(glIsList(resetName));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DisplayListTest, ANameOfAnEarlierMainContextIsOnlyForgotten) {
    glDisplayList<int> list;
    auto dropped = std::make_unique<glDisplayListSimple>();
    Record(list);
    Record(*dropped);
    const uint32_t oldName = list.GetName();
    GL::DeleteMainContext();
    GL::KillGLWindow();
    OpenWindow(64, 64);
    // The new context's lists may take the old numbers.
    std::vector<GLuint> fresh;
    for (int i = 0; i < 4; ++i) {
        fresh.push_back(glGenLists(1));
        glNewList(fresh.back(), GL_COMPILE);
        glEndList();
    }
    ASSERT_NE(std::find(fresh.begin(), fresh.end(), oldName), fresh.end());
    list.Reset();
    dropped.reset();
    RunDrawPassTasks(true);
    for (GLuint name : fresh)
        EXPECT_TRUE(glIsList(name)) << name;
    // It records again in the new context.
    EXPECT_TRUE(list.NeedsRebuild());
    for (GLuint name : fresh)
        glDeleteLists(name, 1);
}

} // namespace
