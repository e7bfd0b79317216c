/*
 * Calls each group's registration function once, in a fixed sequence, and holds no state; a new
 * group of tool windows has to be added to this list for its factories to be registered.
 */
#include "app/ToolRows.h"

#include "app/CaptureRows.h"
#include "app/KeyFormRows.h"
#include "app/KnowledgeRows.h"
#include "app/NavigationRows.h"
#include "app/ReportRows.h"
#include "app/ScanRows.h"
#include "app/SearchForm.h"
#include "app/ShellFormRows.h"
#include "app/VolumeToolRows.h"
#include "scans/views/RTForm.h"

void RegisterToolRows() {
    RegisterNavigationRows();
    RegisterSearchFormRow();
    RegisterRTForm();
    RegisterKnowledgeRows();
    RegisterReportRows();
    RegisterKeyFormRows();
    RegisterScanRows();
    RegisterVolumeToolRows();
    RegisterCaptureRows();
    RegisterShellFormRows();
}
