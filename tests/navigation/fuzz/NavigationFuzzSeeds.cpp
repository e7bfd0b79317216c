// navigation_fuzz_seeds <folder>: writes the seed inputs of the navigation record fuzzer, one
// valid input per record kind, into an existing folder (tools/fuzz.sh's seed corpus).
#include <cstdio>
#include <fstream>
#include <string>

#include "../NavigationRecordFuzz.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: navigation_fuzz_seeds <folder>\n");
        return 2;
    }
    for (int kind = 0; kind < navigation_fuzz::KindCount; ++kind) {
        const std::string path = std::string(argv[1]) + "/kind-" + std::to_string(kind);
        const std::string bytes = navigation_fuzz::SeedInput(kind);
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) {
            std::fprintf(stderr, "navigation_fuzz_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
