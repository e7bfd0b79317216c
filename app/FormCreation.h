// The tool windows the root document creates: the core forms at start and, after the
// agreement is accepted, every other tool window, each once, in a fixed order with a fixed
// name and first placement. A row whose form is not built yet makes a stand-in: an empty,
// hidden Form with the row's name and placement, so placements and showing treat it as a form.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/ToolWindows.h"

class Control;
class Form;
class ProgressBarForm;

// The atlas view's factory (row 1 of the tool windows); none until the atlas exists.
using AtlasViewFactory = std::function<Control*()>;
void SetAtlasViewFactory(AtlasViewFactory factory);

// The progress form of long jobs (core row 1).
extern std::shared_ptr<ProgressBarForm> ProgressForm;

// The names of the core rows and of the tool rows after the atlas view, in creation order.
std::vector<std::string> CoreFormNames();
std::vector<std::string> ToolFormNames();
