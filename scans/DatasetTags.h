// Tag texts as the patient tree keeps them, and the four-decimal rounding of geometry values.
#pragma once

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dctagkey.h>

#include <array>
#include <memory>
#include <string>

class DcmDataset;

// Every value of a top-level tag joined by backslashes; empty when the tag is absent or empty.
// Takes no lock: the caller owns the data set.
std::string GetDatasetTagText(const std::shared_ptr<DcmDataset>& dataset, const DcmTagKey& tag);

// floor(v * 10000 + 0.5) / 10000.
double RoundToFourDecimals(double value);
void RoundToFourDecimals(std::array<double, 3>& values);
