// ImportDicomImage::GetDiffusionParameters: the b-value and gradient direction from the
// standard tags, else from the private tags of the scanner's maker.
#include "scans/ImportDicomImage.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <sstream>
#include <vector>

#include "foundation/StringHelpers.h"
#include "scans/ImportDicomDataset.h"

namespace {

struct TagValue {
    DcmTagKey tag;
    uint32_t position;
};

// Reads b-value, x, y, z in that order, stopping at the first value that cannot be read.
// Values read before a failure stay in the result for the next rule to overwrite.
bool ReadFour(ImportDicomDataset& dataset, const TagValue (&values)[4], ImportDiffusionParameters& result) {
    double* targets[4] = {&result.bValue, &result.gradientX, &result.gradientY, &result.gradientZ};
    for (int i = 0; i < 4; ++i) {
        if (!dataset.GetDouble(values[i].tag, values[i].position, *targets[i]))
            return false;
    }
    return true;
}

const DcmTagKey GEBValue(0x0043, 0x1039);
const DcmTagKey GEGradientX(0x0019, 0x10BB);
const DcmTagKey GEGradientY(0x0019, 0x10BC);
const DcmTagKey GEGradientZ(0x0019, 0x10BD);
const DcmTagKey SiemensBValue(0x0019, 0x100C);
const DcmTagKey SiemensGradient(0x0019, 0x100E);
const DcmTagKey PhilipsBValue(0x2001, 0x1003);
const DcmTagKey PhilipsGradient(0x2001, 0x1004);
const DcmTagKey PhilipsGradientX(0x2005, 0x10B0);
const DcmTagKey PhilipsGradientY(0x2005, 0x10B1);
const DcmTagKey PhilipsGradientZ(0x2005, 0x10B2);

std::string FirstWord(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    words >> word;
    return word;
}

bool ReadGE(ImportDicomDataset& dataset, ImportDiffusionParameters& result) {
    const TagValue values[4] = {{GEBValue, 0}, {GEGradientX, 0}, {GEGradientY, 0}, {GEGradientZ, 0}};
    return ReadFour(dataset, values, result);
}

bool ReadSiemens(ImportDicomDataset& dataset, ImportDiffusionParameters& result) {
    const TagValue values[4] = {{SiemensBValue, 0}, {SiemensGradient, 0}, {SiemensGradient, 1}, {SiemensGradient, 2}};
    return ReadFour(dataset, values, result);
}

// Philips scanners write a direction letter into (2001,1004); the numeric direction is then in
// the (2005,10B0-B2) block.
bool ReadPhilips(ImportDicomDataset& dataset, ImportDiffusionParameters& result) {
    const TagValue values[4] = {{PhilipsBValue, 0}, {PhilipsGradient, 0}, {PhilipsGradient, 1}, {PhilipsGradient, 2}};
    if (ReadFour(dataset, values, result))
        return true;
    const TagValue fallback[4] = {
        {PhilipsBValue, 0}, {PhilipsGradientX, 0}, {PhilipsGradientY, 0}, {PhilipsGradientZ, 0}};
    return ReadFour(dataset, fallback, result);
}

} // namespace

bool ImportDicomImage::GetDiffusionParameters(ImportDiffusionParameters& parameters) {
    if (!Load())
        return false;
    std::shared_ptr<ImportDicomDataset> dataset = GetDataset();
    if (!dataset)
        return false;

    if (dataset->GetDouble(DCM_DiffusionBValue, 0, parameters.bValue) &&
        dataset->GetDouble(DCM_DiffusionGradientOrientation, 0, parameters.gradientX) &&
        dataset->GetDouble(DCM_DiffusionGradientOrientation, 1, parameters.gradientY) &&
        dataset->GetDouble(DCM_DiffusionGradientOrientation, 2, parameters.gradientZ))
        return true;

    // Makers write their names in many spellings; "GE" counts only as the first word so names
    // that merely contain the letters are not taken for it.
    const std::string manufacturer = ToUpper(TrimWhitespace(dataset->GetString(DCM_Manufacturer)));
    if (FirstWord(manufacturer) == "GE" && ReadGE(*dataset, parameters))
        return true;
    if ((manufacturer.find("SIEMENS") != std::string::npos || manufacturer.find("SEIMENS") != std::string::npos) &&
        ReadSiemens(*dataset, parameters))
        return true;
    if (manufacturer.find("PHILIPS") != std::string::npos && ReadPhilips(*dataset, parameters))
        return true;

    parameters = ImportDiffusionParameters();
    return false;
}
