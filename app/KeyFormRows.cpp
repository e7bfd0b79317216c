/*
 * Registers the factories that build KeyForm, KeyAlignForm and OpacityForm from the parent, name
 * and rectangle passed in. Two of them hide the new form before returning it, so the window exists
 * but stays off the screen until something shows it.
 */
#include "app/KeyFormRows.h"

#include "atlas_ui/KeyAlignForm.h"
#include "atlas_ui/KeyForm.h"
#include "atlas_ui/OpacityForm.h"
#include "gui/ToolWindows.h"

void RegisterKeyFormRows() {
    RegisterToolForm("KeyForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* {
                         auto* form = new KeyForm(parent, name, top, left, width, height);
                         // Shown by GoToSelection.
                         form->Control::Hide();
                         return form;
                     });
    RegisterToolForm("KeyAlignForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* { return new KeyAlignForm(parent, name, top, left, width, height); });
    RegisterToolForm("OpacityForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* {
                         auto* form = new OpacityForm(parent, name, top, left, width, height);
                         // The qualified call runs Control's own Hide and bypasses any override in
                         // the derived classes.
                         form->Control::Hide();
                         return form;
                     });
}
