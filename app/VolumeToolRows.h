// The volume tools' rows of the root document: the factories of their tool windows
// ("DTIImportForm", "LightingForm", "WindowForm", "ClipPlaneForm", "SegmentForm"), registered beside the scan
// rows before the agreement is accepted.
#pragma once

void RegisterVolumeToolRows();
