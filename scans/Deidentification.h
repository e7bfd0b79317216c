// De-identification of a study's data sets for the archive: the new patient identity replaces
// the old one, identifying elements go at every depth, private elements go except the
// diffusion block the import reads. UIDs and the image stay.
#pragma once

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dctagkey.h>

#include <string>
#include <vector>

class DcmDataset;

// Works on the given data set (callers pass a copy).
void DeidentifyDataset(DcmDataset& dataset, const std::string& newPatientId, const std::string& newPatientName);

// Whether a top-level element with this tag (and its dictionary VR) is removed.
bool IsRemovedByDeidentification(const DcmTagKey& tag);

// The top-level private elements kept: the diffusion tags and their private creators.
const std::vector<DcmTagKey>& KeptPrivateTags();
