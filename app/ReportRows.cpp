/*
 * Binds three window names to functions that construct the matching form with new, so registration
 * itself builds no window. The lambdas capture nothing and pass their arguments through unchanged;
 * whoever calls a factory receives the raw pointer and must supply the parent, name and placement.
 */
#include "app/ReportRows.h"

#include "atlas_ui/AreaOfInterestForm.h"
#include "atlas_ui/DiagnosticForm.h"
#include "gui/ToolWindows.h"

void RegisterReportRows() {
    RegisterToolForm(
        "AreaOfInterestPreviewForm",
        [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
           int32_t height) -> Form* { return new AreaOfInterestPreviewForm(parent, name, top, left, width, height); });
    RegisterToolForm(
        "AreaOfInterestForm",
        [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
           int32_t height) -> Form* { return new AreaOfInterestForm(parent, name, top, left, width, height); });
    RegisterToolForm(
        "DiagnosticForm",
        [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
           int32_t height) -> Form* { return new DiagnosticForm(parent, name, top, left, width, height); });
}
