#include "app/VolumeToolRows.h"

#include "gui/ToolWindows.h"
#include "volume_tools/ClipPlaneForm.h"
#include "volume_tools/DTIImportForm.h"
#include "volume_tools/LightingForm.h"
#include "volume_tools/SegmentForm.h"
#include "volume_tools/WindowingForm.h"

namespace {

template <class T> void RegisterRow(const char* name) {
    RegisterToolForm(name,
                     [](Control* parent, const std::string& formName, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* { return new T(parent, formName, top, left, width, height); });
}

} // namespace

void RegisterVolumeToolRows() {
    RegisterRow<DTIImportForm>("DTIImportForm");
    RegisterRow<LightingForm>("LightingForm");
    RegisterRow<WindowingForm>("WindowForm");
    RegisterRow<ClipPlaneForm>("ClipPlaneForm");
    RegisterRow<SegmentForm>("SegmentForm");
}
