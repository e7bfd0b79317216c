// The volume tools' rows of the root document: the factories of their tool windows
// ("DTIImportForm", "LightingForm", "WindowForm", "ClipPlaneForm", "VolumeForm",
// "VolumeRegistrationForm"), registered beside the scan rows before the agreement is accepted.
#pragma once

void RegisterVolumeToolRows();
