// The scan browser's row of the root document: the browser shows the root's patient
// directories.
#pragma once

void RegisterScanRows();
