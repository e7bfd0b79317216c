/*
 * Checks that a chosen mouse cursor index is kept, that an index out of range gives 0, and that
 * cursors work again once video is stopped and a new window made.
 */
#include "PlatformWindow.h"
#include "platform/Cursors.h"

namespace {

using CursorsTest = PlatformWindowTest;

TEST_F(CursorsTest, EveryIndexSetsAndOthersFallBackToTheArrow) {
    LoadMouseCursors();
    for (int32_t index = 0; index < MouseCursorCount; ++index) {
        SetMouseCursor(index);
        EXPECT_EQ(GetMouseCursorIndex(), index);
        EXPECT_NE(SDL_GetCursor(), nullptr);
    }
    SetMouseCursor(3);
    SDL_Cursor* cross = SDL_GetCursor();
    SetMouseCursor(3);
    // Choosing the same index again must leave the same SDL cursor object in place.
    EXPECT_EQ(SDL_GetCursor(), cross);
    for (int32_t outside : {12, -1, 1000}) {
        SetMouseCursor(outside);
        EXPECT_EQ(GetMouseCursorIndex(), 0) << outside;
    }
}

TEST_F(CursorsTest, CursorsComeBackAfterTheWindowIsRemade) {
    LoadMouseCursors();
    SetMouseCursor(1);
    StopVideo();
    ASSERT_TRUE(CreateMainWindow("Again", 64, 64, false, false)) << LastVideoError();
    // Loaded anew for the new window before an index is set.
    LoadMouseCursors();
    SetMouseCursor(1);
    EXPECT_EQ(GetMouseCursorIndex(), 1);
    EXPECT_NE(SDL_GetCursor(), nullptr);
}

} // namespace
