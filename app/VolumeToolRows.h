// The volume tools' rows of the root document: the factories of their tool windows
// ("DTIImportForm", "LightingForm", "WindowForm", "ClipPlaneForm", "VolumeForm",
// "VolumeRegistrationForm", "DrillForm", "DisplacementForm", "SegmentForm"), registered beside
// the scan rows before the agreement is accepted, and the navigation pages' links to the drill
// window.
#pragma once

void RegisterVolumeToolRows();
