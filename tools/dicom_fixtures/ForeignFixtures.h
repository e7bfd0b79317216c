// The "foreign" fixture set: files as other writers make them, each hostile value written by
// DCMTK itself (its API or dcmodify) or by a byte edit, so the bytes are what such a writer
// puts there.
#pragma once

#include <string>

namespace dicom_fixtures {

// Throws std::runtime_error when a file or a DCMTK tool fails.
void WriteForeignSet(const std::string& folder);

} // namespace dicom_fixtures
