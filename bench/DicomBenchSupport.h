// Helpers of the DICOM benchmarks: their fixture data, kept between runs, and the peak memory
// of a process.
#pragma once

#include <string>
#include <vector>

namespace bench {

// The folder of a fixture set below $OCULENT_BENCH_DATA (default: "bench-data" beside the
// executable), written on first use and reused by later runs. Exits when it cannot be written.
std::string FixtureSet(const std::string& set);

std::vector<std::string> FilesBelow(const std::string& folder);

// Peak resident memory of this process so far, and of the largest child it waited for.
double PeakResidentMiB();
double PeakChildResidentMiB();

} // namespace bench
