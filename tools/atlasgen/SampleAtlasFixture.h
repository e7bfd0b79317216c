// SampleAtlasFixture: the sample atlas for test binaries. The first call of Get generates it
// into a temporary program folder under the built-in data keys (the process's data keys are set
// back to the built-in values) and it is removed when the process ends. Tests read it in place;
// tests that write use a copy. The content tables it was written from are those of
// SampleAnatomy.h and SampleShapes.h, so tests compare what a reader found with what was
// written.
#pragma once

#include <string>

#include "tools/atlasgen/SampleAnatomy.h"
#include "tools/atlasgen/SampleAtlas.h"
#include "tools/atlasgen/SampleShapes.h"

namespace sample_atlas {

class SampleAtlasFixture {
  public:
    // Generates on first use; a failure to generate ends the process with a message, since no
    // test of the binary could run.
    static const SampleAtlasFixture& Get();

    const std::string& ProgramFolder() const { return folder_; }
    // ProgramFolder() + "/" + relative.
    std::string Path(const std::string& relative) const { return folder_ + "/" + relative; }
    // Copies the whole program folder into folder (created when missing); false on failure.
    bool CopyTo(const std::string& folder) const;

    ~SampleAtlasFixture();
    SampleAtlasFixture(const SampleAtlasFixture&) = delete;
    SampleAtlasFixture& operator=(const SampleAtlasFixture&) = delete;

  private:
    SampleAtlasFixture();

    std::string folder_;
};

} // namespace sample_atlas
