// One frame of a 2,000-row scroll view (labels, 300 x 200, scrolled to the middle) beside the
// same visible rows drawn as plain children of a control without clips, in the same run.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GuiFrameBench.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GLWindow.h"
#include "gui/Label.h"
#include "gui/Projection.h"
#include "gui/RootControl.h"
#include "gui/Slider.h"
#include "gui/SubView.h"

namespace {

constexpr int Rows = 2000;
constexpr int Frames = 200;

std::string RowText(int i) {
    return "Series " + std::to_string(i) + "  CT  512 x 512";
}

} // namespace

int main() {
    if (!OpenGuiBenchWindow("SubView Rows"))
        return 1;
    double scrolled = 0.0;
    double plain = 0.0;
    size_t visible = 0;
    {
        RootControl root("Root", 0, 0, 640, 480);
        SubView view(&root, "Rows", 10, 10, 300, 200, false, 0, 0);
        root.AddChild(&view);
        for (int i = 0; i < Rows; ++i)
            view.AddControl(new Label(&view, "Row", 0, 0, 280, RowText(i), LabelAlignLeft));
        // Half of the scroll range, so rows lie hidden both above and below the visible ones.
        view.GetVerticalScrollbar()->ChooseValue(0.5f);
        scrolled = MedianDrawMilliseconds(root, Frames);

        // The rows the view shows, as plain children at the same places.
        const int offset = static_cast<int>(view.VerticalOffset());
        // A second root, so the plain rows are timed without the scroll view in the same tree.
        RootControl flat("Flat", 0, 0, 640, 480);
        Control area(&flat, "Area", 10, 10, 300, 200);
        flat.AddChild(&area);
        std::vector<std::unique_ptr<Label>> rows;
        for (Control* row : view.GetChildren()) {
            // Turns the row's place in the scrolled content into one relative to the view's top
            // edge.
            const int top = row->GetTop() - offset;
            // Drops rows wholly outside the 200 pixel height. A row 16 high is skipped at top -16
            // but kept at -15, where one pixel line still shows; rows cut by an edge are drawn
            // whole here, as nothing clips them.
            if (top + row->GetHeight() <= 0 || top >= 200)
                continue;
            // Label takes top before left, so the two must not be swapped to look like x and y.
            rows.push_back(
                std::make_unique<Label>(&area, "Row", top, row->GetLeft(), 280, row->GetText(), LabelAlignLeft));
            area.AddChild(rows.back().get());
        }
        visible = rows.size();
        plain = MedianDrawMilliseconds(flat, Frames);
        // The area holds raw pointers to these labels, and the vector is destroyed before the
        // area, so they are taken out first.
        for (auto& row : rows)
            area.RemoveChild(row.get());
    }
    std::printf("subview_rows (median of %d frames, %d label rows, 300 x 200 view scrolled to the middle):\n", Frames,
                Rows);
    std::printf("  SubView frame (offsets, stencil clip per row): %8.3f ms\n", scrolled);
    std::printf("  the %zu visible rows as plain children:         %8.3f ms\n", visible, plain);
    // The block above has ended, so the controls are gone before the font they draw with; the font
    // in turn is dropped while the GL context still exists.
    TextFont.reset();
    GL::DeleteMainContext();
    GL::KillGLWindow();
    return 0;
}
