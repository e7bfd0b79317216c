// One frame of a 2,000-row properties grid scrolled to the middle (a long DICOM attribute list)
// beside a 30-row grid of the same size, in the same run: drawing only the rows in view keeps
// the long list as cheap as the short one.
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
#include "gui/PropertiesGrid.h"
#include "gui/RootControl.h"
#include "gui/Slider.h"

namespace {

constexpr int Frames = 200;

// The median time of one frame of the grid, finished on the GPU.
double MedianFrame(int rows) {
    RootControl root("Root", 0, 0, 640, 480);
    PropertiesGrid grid(&root, "PropertiesGrid", 10, 10, 600, 400);
    root.AddChild(&grid);
    Slider vertical(&root, "VerticalScrollbar", 10, 612, 16, 400, false);
    Slider horizontal(&root, "HorizontalScrollbar", 412, 10, 600, 16, true);
    grid.LinkScrollBars(&vertical, &horizontal);
    for (int i = 0; i < rows; ++i)
        grid.AddRow("(0008," + std::to_string(1000 + i) + ") Attribute " + std::to_string(i),
                    "Value of attribute " + std::to_string(i));
    grid.OnUpdate();
    vertical.MoveTo(0.5f);
    const double median = MedianDrawMilliseconds(grid, Frames);
    root.RemoveChild(&grid);
    return median;
}

} // namespace

int main() {
    if (!OpenGuiBenchWindow("Properties Grid"))
        return 1;
    const double longList = MedianFrame(2000);
    const double shortList = MedianFrame(30);
    std::printf("properties_grid (median of %d frames, 600 x 400 grid):\n", Frames);
    std::printf("  2,000 rows scrolled to the middle: %8.3f ms\n", longList);
    std::printf("  30 rows:                           %8.3f ms\n", shortList);
    TextFont.reset();
    GL::DeleteMainContext();
    GL::KillGLWindow();
    return 0;
}
