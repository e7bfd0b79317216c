/*
 * Generates the sample atlas once per process in a fresh temporary folder, shares it read-only
 * through Get, and removes it when the static instance is destroyed at exit.
 */
#include "tools/atlasgen/SampleAtlasFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "foundation/DataKeys.h"

namespace sample_atlas {

namespace fs = std::filesystem;

SampleAtlasFixture::SampleAtlasFixture() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/oculent-sample-atlas-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "SampleAtlasFixture: cannot make a temporary folder\n");
        std::exit(1);
    }
    folder_ = pattern;
    SetDataKeys({});
    const SampleAtlasOutcome outcome = WriteSampleAtlas(folder_, false);
    // The folder is new and empty, so any result but Written is a failure.
    if (outcome.result != SampleAtlasResult::Written) {
        std::fprintf(stderr, "SampleAtlasFixture: %s\n", outcome.message.c_str());
        std::exit(1);
    }
}

SampleAtlasFixture::~SampleAtlasFixture() {
    std::error_code error;
    fs::remove_all(folder_, error);
}

const SampleAtlasFixture& SampleAtlasFixture::Get() {
    static const SampleAtlasFixture fixture;
    return fixture;
}

bool SampleAtlasFixture::CopyTo(const std::string& folder) const {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return false;
    // The stamp is copied too, so an unforced WriteSampleAtlas on the copy reports it as current.
    fs::copy(folder_, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    return !error;
}

} // namespace sample_atlas
