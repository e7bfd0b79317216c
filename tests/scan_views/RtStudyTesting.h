// Loads one study folder of the "rt-study" fixture set: its directory and the CT's study.
#pragma once

#include <memory>
#include <string>

#include "../scans/ScansTestSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "tools/dicom_fixtures/FixtureSets.h"

namespace rt_study_testing {

struct Study {
    std::shared_ptr<DicomDirectory> directory;
    std::shared_ptr<ImportDicomStudy> study;
};

inline Study LoadStudy(const std::string& folder) {
    Study loaded;
    loaded.directory = scans_test::LoadFolder(scans_test::FixtureSet("rt-study") + "/" + folder);
    if (auto ct = scans_test::FindSeriesByDescription(*loaded.directory, dicom_fixtures::series::RtStudyCt))
        loaded.study = ct->GetParent();
    return loaded;
}

} // namespace rt_study_testing
