#include "app/VolumeToolRows.h"

#include "gui/ToolWindows.h"
#include "volume_tools/DTIImportForm.h"

void RegisterVolumeToolRows() {
    RegisterToolForm("DTIImportForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* { return new DTIImportForm(parent, name, top, left, width, height); });
}
