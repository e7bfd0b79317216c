// The report view drawn with the real GUI font and read back: heading titles in white right of
// the Up buttons, rows in their colours right of their check boxes, nothing outside the view,
// and a scroll offset that moves the pixels by exactly the offset.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "atlas/DiagnosticInfo.h"
#include "atlas/Element.h"
#include "atlas_ui/DiagnosticText.h"
#include "atlas_ui/ElementLink.h"
#include "gui/ArrowButtons.h"
#include "gui/CheckBox.h"
#include "gui/Slider.h"
#include "tests/gui/StandardControlsGL.h"

namespace {

// Draws the report view inside a root control, reads the back buffer and counts pixels of a given
// colour in rectangles around the expected places. Show() builds the headings, updates the view,
// clears the buffer and draws, and Frame() has to follow it to read that picture. The two sliders
// are not children of the root, so they add no pixels and serve only to set the scroll position.
// The fixture owns the groups and records, because the entries hold plain pointers to them.
constexpr int Size = 400;
// The view covers rows 50 to 249 and columns 30 to 329 of a 400 by 400 window, leaving a margin on
// all four sides in which stray pixels would show.
constexpr int ViewTop = 50;
constexpr int ViewLeft = 30;
constexpr int ViewWidth = 300;
constexpr int ViewHeight = 200;

class DiagnosticDrawingGLTest : public StandardControlsGLTest {
  protected:
    void SetUp() override {
        // The element table is shared by all tests in the process. It is reset here and in
        // TearDown() so that a colour or visibility set by one test does not reach the next.
        ResetElementTableForTesting();
        OpenGuiWindow(Size, Size);
        root_ = std::make_unique<TestRoot>(Size, Size);
        view_ = std::make_unique<DiagnosticText>(root_.get(), "DiagText", ViewTop, ViewLeft, ViewWidth, ViewHeight);
        root_->AddChild(view_.get());
        vertical_ = std::make_unique<Slider>(nullptr, "VerticalScrollbar", 0, 0, 16, 100, false);
        horizontal_ = std::make_unique<Slider>(nullptr, "HorizontalScrollbar", 0, 0, 100, 16, true);
        vertical_->SetPosition(0.0f);
        horizontal_->SetPosition(0.0f);
        view_->SetScrollbars(vertical_.get(), horizontal_.get());
    }
    void TearDown() override {
        // The root was given a plain pointer, so the view is taken out before it is destroyed.
        root_->RemoveChild(view_.get());
        view_.reset();
        root_.reset();
        ResetElementTableForTesting();
        StandardControlsGLTest::TearDown();
    }
    ReportEntry Entry(int32_t id, DiagnosticGroup* group, const std::string& text) {
        auto record = std::make_unique<DiagnosticRecord>();
        record->flag = 0;
        record->groupId = group->id;
        record->group = group;
        record->text = text;
        records_.push_back(std::move(record));
        // The entry points to the record itself, which stays where it is when the vector of
        // unique_ptr grows, so entries made earlier remain valid.
        return ReportEntry{id, Element::Lookup(id, true), records_.back().get(), 1, text};
    }
    void Show(std::vector<ReportEntry> entries) {
        view_->BuildHeadings(entries);
        view_->OnUpdate();
        ClearTo(0);
        root_->Draw();
    }
    // The back buffer as RGB triples, rows from the top.
    static std::vector<std::array<int, 3>> Frame() {
        std::vector<unsigned char> rgba(size_t(Size) * Size * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<std::array<int, 3>> pixels(size_t(Size) * Size);
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                // OpenGL delivers the bottom row first, so row y from the top is read from row
                // Size - 1 - y. The top row, y = 0, comes from row 399, at byte 399 * 400 * 4 =
                // 638400.
                const unsigned char* p = &rgba[(size_t(Size - 1 - y) * Size + x) * 4];
                pixels[size_t(y) * Size + x] = {p[0], p[1], p[2]};
            }
        return pixels;
    }
    // Counts the pixels within 1 of the wanted colour in each channel. Parts of the rectangle
    // outside the window are cut off, and glyph edges blended with the background do not count.
    static int Count(const std::vector<std::array<int, 3>>& frame, int left, int top, int width, int height, int red,
                     int green, int blue) {
        int count = 0;
        for (int y = std::max(top, 0); y < std::min(top + height, Size); ++y)
            for (int x = std::max(left, 0); x < std::min(left + width, Size); ++x) {
                const auto& p = frame[size_t(y) * Size + x];
                count += std::abs(p[0] - red) <= 1 && std::abs(p[1] - green) <= 1 && std::abs(p[2] - blue) <= 1;
            }
        return count;
    }

    std::unique_ptr<TestRoot> root_;
    std::unique_ptr<DiagnosticText> view_;
    std::unique_ptr<Slider> vertical_;
    std::unique_ptr<Slider> horizontal_;
    DiagnosticGroup organs_{10, "Organs"};
    DiagnosticGroup glands_{20, "Glands"};
    // TearDown() destroys the view before these records go. Left to the member order, the records
    // would be destroyed first.
    std::vector<std::unique_ptr<DiagnosticRecord>> records_;
};

TEST_F(DiagnosticDrawingGLTest, TitlesAndRowsAreDrawnInTheirColoursAtTheirPlaces) {
    // Entry() looks up the same element by its id 2, so this colour is the one the "Eye" row must
    // use.
    Element* shown = Element::Lookup(2, true);
    shown->shownLeft = true;
    shown->color = ColorRGBA{250, 20, 20, 255};
    Show({Entry(1, &organs_, "Cord"), Entry(2, &organs_, "Eye")});
    DiagnosticHeading& heading = *view_->GetHeadings().at(0);
    const int line = heading.GetHeight();
    const int rowHeight = heading.GetRows().at(0)->GetHeight();
    const int titleLeft = view_->GetTitleLeft();
    EXPECT_EQ(titleLeft, heading.GetUpButton()->GetRight() + 10);
    const int textLeft = view_->GetRowTextLeft();
    EXPECT_EQ(textLeft, heading.GetRows().at(0)->GetCheckBox()->GetWidth() + 28);
    const auto frame = Frame();

    // The title in white, nothing white between the Up button and the title.
    EXPECT_GT(Count(frame, ViewLeft + titleLeft, ViewTop + 1, 60, line - 2, 255, 255, 255), 10);
    // The title starts 10 pixels after the Up button, and this strip covers 8 of them. With the
    // button ending at 50, the title begins at 60 and columns 51 to 58 are checked.
    EXPECT_EQ(Count(frame, ViewLeft + heading.GetUpButton()->GetRight() + 1, ViewTop + 3, 8, line - 6, 255, 255, 255),
              0);
    // "Cord" in the link colour, "Eye" in its structure's colour, both from the text's left.
    const int cordTop = ViewTop + line;
    const int eyeTop = cordTop + rowHeight;
    EXPECT_GT(Count(frame, ViewLeft + textLeft, cordTop, 60, rowHeight, PageLinkColor.red, PageLinkColor.green,
                    PageLinkColor.blue),
              5);
    // The link colour may not appear left of the text, where the check box stands.
    EXPECT_EQ(Count(frame, ViewLeft + 1, cordTop, textLeft - 2, rowHeight, PageLinkColor.red, PageLinkColor.green,
                    PageLinkColor.blue),
              0);
    EXPECT_GT(Count(frame, ViewLeft + textLeft, eyeTop, 60, rowHeight, 250, 20, 20), 5);
    // The structure's colour must stay in its own row and not carry over into the row of "Cord".
    EXPECT_EQ(Count(frame, ViewLeft + textLeft, cordTop, 60, rowHeight, 250, 20, 20), 0);
}

TEST_F(DiagnosticDrawingGLTest, NothingIsDrawnOutsideTheViewAndScrollingShiftsByTheOffset) {
    std::vector<ReportEntry> entries;
    // Fifteen rows for each of two groups make the content higher than the view, without which
    // there would be nothing to scroll or to cut off.
    for (int32_t i = 0; i < 30; ++i)
        entries.push_back(Entry(100 + i, i < 15 ? &organs_ : &glands_, "Row " + std::to_string(100 + i)));
    Show(entries);
    ASSERT_GT(view_->GetContentHeight(), ViewHeight);
    const int below = ViewTop + ViewHeight + 2;
    const auto frame = Frame();
    EXPECT_EQ(Count(frame, 0, below, Size, Size - below, PageLinkColor.red, PageLinkColor.green, PageLinkColor.blue),
              0);
    EXPECT_EQ(Count(frame, 0, below, Size, Size - below, 255, 255, 255), 0);
    EXPECT_EQ(Count(frame, 0, 0, Size, ViewTop - 1, 255, 255, 255), 0);

    vertical_->SetPosition(0.05f);
    const int offset = view_->VerticalOffset();
    // The offset must move something but stay under 60, because the comparison below starts 60
    // rows into the view.
    ASSERT_GT(offset, 0);
    ASSERT_LT(offset, 60);
    ClearTo(0);
    root_->Draw();
    const auto scrolled = Frame();
    int differing = 0;
    int lit = 0;
    // With an offset of at most 59, y - offset is at least 110 - 59 = 51 and so still inside the
    // view. The two pixels left out at the other edges keep the view's border out of the
    // comparison.
    for (int y = ViewTop + 60; y < ViewTop + ViewHeight - 2; ++y)
        for (int x = ViewLeft + 2; x < ViewLeft + ViewWidth - 2; ++x) {
            // What stood at row y before must now stand at y - offset: with an offset of 30, old
            // row 150 is compared with new row 120.
            const auto& now = scrolled[size_t(y - offset) * Size + x];
            differing += now != frame[size_t(y) * Size + x] ? 1 : 0;
            lit += now[0] + now[1] + now[2] > 0 ? 1 : 0;
        }
    EXPECT_EQ(differing, 0);
    // Two black areas would also be equal, so enough lit pixels must have been compared.
    EXPECT_GT(lit, 100);
}

} // namespace
