// make_dicom_fixtures <set> <folder>: writes one named set of synthetic DICOM files.
#include <cstdio>
#include <string>

#include "tools/dicom_fixtures/FixtureSets.h"

namespace {

void PrintUsage() {
    std::printf("usage: make_dicom_fixtures <set> <folder>\n       make_dicom_fixtures --list\n\nsets:\n");
    for (const dicom_fixtures::FixtureSetInfo& set : dicom_fixtures::FixtureSets())
        std::printf("  %-18s %s\n", set.name.c_str(), set.description.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        // Prints bare names, one to a line, so another program can read the list without parsing
        // the descriptions.
        for (const dicom_fixtures::FixtureSetInfo& set : dicom_fixtures::FixtureSets())
            std::printf("%s\n", set.name.c_str());
        return 0;
    }
    // Any other argument count, even a set name without a folder, gets the usage text and exit
    // code 2; a failed write exits with 1, so a caller can tell the two apart.
    if (argc != 3) {
        PrintUsage();
        return 2;
    }
    std::string error;
    if (!dicom_fixtures::WriteFixtureSet(argv[1], argv[2], &error)) {
        std::fprintf(stderr, "make_dicom_fixtures: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
