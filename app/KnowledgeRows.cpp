/*
 * Registers the factories of the home screen and the content windows. The home screen's factory
 * also hands over two callbacks, so that a selection made there reaches GoToSelection and its
 * availability check reaches IsBodyAreaAvailable; the other three forms take just their parent,
 * name and rectangle.
 */
#include "app/KnowledgeRows.h"

#include "app/SelectionHelpers.h"
#include "atlas_ui/BodyAreaSelectionForm.h"
#include "atlas_ui/HTMLForm.h"
#include "atlas_ui/InfoForm.h"
#include "atlas_ui/LogicForm.h"
#include "gui/ToolWindows.h"

void RegisterKnowledgeRows() {
    RegisterToolForm("BodyAreaSelectionForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* {
                         BodyAreaSelectionCalls calls;
                         calls.goToSelection = [](int32_t area, int32_t sex, int32_t target, int32_t orientation,
                                                  int32_t risk) {
                             // The order changes here: the form reports area, sex, target,
                             // orientation, risk, while GoToSelection wants risk and area first
                             // and the other three after two texts, empty here. All five are
                             // int32_t, so the compiler would not notice a swap.
                             GoToSelection(risk, area, "", "", sex, target, orientation);
                         };
                         calls.isBodyAreaAvailable = [](int32_t area) { return IsBodyAreaAvailable(area); };
                         return new BodyAreaSelectionForm(parent, name, top, left, width, height, std::move(calls));
                     });
    RegisterToolForm("HTMLForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* { return new HTMLForm(parent, name, top, left, width, height); });
    RegisterToolForm("InfoForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* { return new InfoForm(parent, name, top, left, width, height); });
    RegisterToolForm("LogicForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* { return new LogicForm(parent, name, top, left, width, height); });
}
