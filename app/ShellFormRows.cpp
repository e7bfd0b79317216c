/*
 * Ties window names to factories for the general forms; no form is built here, since each factory
 * creates its form only when it is called.
 */
#include "app/ShellFormRows.h"

#include "app/CaptureForms.h"
#include "app/ConfigForm.h"
#include "app/LoadFileForm.h"
#include "app/OverlayImportForm.h"
#include "app/ShaderEditorForm.h"
#include "app/VuzodaRadForm.h"
#include "atlas_ui/BodyAreaTextureForm.h"
#include "atlas_ui/DrawToolsForm.h"
#include "gui/ToolWindows.h"

namespace {

// The lambda captures nothing and gets its class from the template argument, so one template
// yields a separate factory per form. A form class used here needs a constructor taking these six
// arguments. The name registers the factory, while the form itself is named by the formName passed
// in later.
template <class FormClass> void RegisterHidden(const char* name) {
    RegisterToolForm(name,
                     [](Control* parent, const std::string& formName, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* { return new FormClass(parent, formName, top, left, width, height); });
}

} // namespace

void RegisterShellFormRows() {
    RegisterHidden<ConfigForm>("ConfigForm");
    RegisterHidden<ShaderEditorForm>("ShaderEditorForm");
    RegisterHidden<LoadFileForm>("LoadFileForm");
    RegisterHidden<OverlayImportForm>("OverlayImportForm");
    RegisterHidden<VuzodaRadForm>("VuzodaRadForm");
    RegisterHidden<CaptureForm>("CaptureForm");
    RegisterHidden<CaptureModeForm>("CaptureModeForm");
    RegisterHidden<BodyAreaTextureForm>("BodyAreaTextureForm");
    RegisterHidden<DrawToolsForm>("DrawToolsForm");
}
