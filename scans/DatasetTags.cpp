/*
 * Reads tag texts from a DICOM data set and rounds geometry values.
 */
#include "scans/DatasetTags.h"

#include <dcmtk/dcmdata/dcdatset.h>

#include <cmath>

std::string GetDatasetTagText(const std::shared_ptr<DcmDataset>& dataset, const DcmTagKey& tag) {
    if (!dataset)
        return {};
    OFString text;
    if (dataset->findAndGetOFStringArray(tag, text, OFFalse).bad())
        return {};
    // The explicit length keeps a null byte inside the value from cutting the text short.
    return std::string(text.c_str(), text.length());
}

double RoundToFourDecimals(double value) {
    // 1.23456 becomes 12346.1 before the floor, and so 1.2346.
    return std::floor(value * 10000.0 + 0.5) / 10000.0;
}

void RoundToFourDecimals(std::array<double, 3>& values) {
    for (double& value : values)
        value = RoundToFourDecimals(value);
}
