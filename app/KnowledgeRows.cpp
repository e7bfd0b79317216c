#include "app/KnowledgeRows.h"

#include "atlas_ui/BodyAreaSelectionForm.h"
#include "atlas_ui/HTMLForm.h"
#include "gui/ToolWindows.h"

void RegisterKnowledgeRows() {
    RegisterToolForm("BodyAreaSelectionForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* {
                         BodyAreaSelectionCalls calls;
                         // TODO(integration): calls.goToSelection = GoToSelection and
                         // calls.isBodyAreaAvailable = IsBodyAreaAvailable, once the root document
                         // has them. Until then Finish only hides the wizard and no body area is
                         // offered.
                         return new BodyAreaSelectionForm(parent, name, top, left, width, height, std::move(calls));
                     });
    RegisterToolForm("HTMLForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* { return new HTMLForm(parent, name, top, left, width, height); });
}
