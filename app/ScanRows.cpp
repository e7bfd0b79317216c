/*
 * Registers a factory that builds the browser over a document's directories and passes the new
 * form to SetPACSPreviewForm before returning it.
 */
#include "app/ScanRows.h"

#include "app/GLDocument.h"
#include "app/Globals.h"
#include "gui/ToolWindows.h"
#include "scans/views/PACSPreviewForm.h"

void RegisterScanRows() {
    RegisterToolForm("PACSPreviewForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* {
                         // A parent that is not a GLDocument falls back to the global
                         // RootDocument; with neither, the factory returns null.
                         auto* root = dynamic_cast<GLDocument*>(parent);
                         if (!root)
                             root = RootDocument;
                         if (!root)
                             return nullptr;
                         auto* browser =
                             new PACSPreviewForm(parent, name, top, left, width, height, root->Directories());
                         SetPACSPreviewForm(browser);
                         return browser;
                     });
}
