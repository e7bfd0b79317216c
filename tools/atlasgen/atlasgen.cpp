// atlasgen <program-folder> [--force]: writes the sample atlas into the program folder.
// atlasgen --describe: prints the sample as JSON.
// Exit codes: 0 written or current, 1 a write failed, 2 usage, 3 installed data refused.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/atlasgen/SampleAtlas.h"

namespace {

constexpr char Usage[] = "usage: atlasgen <program-folder> [--force]\n"
                         "       atlasgen --describe\n";

int UsageError() {
    std::fputs(Usage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // A start without arguments leaves this empty, so the loop does nothing and the folder check
    // ends in the usage error.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments[0] == "--describe") {
        std::fputs(sample_atlas::DescribeSampleAtlas().c_str(), stdout);
        // The text may still sit in the stdio buffer, so the flush lets a failed write show up as
        // exit code 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::string folder;
    bool force = false;
    // A second --force fails the first test and, as it starts with a dash, the next one too, so it
    // ends in the usage error. A second folder, an empty argument and --describe beside other
    // arguments end there as well.
    for (const std::string& argument : arguments) {
        if (argument == "--force" && !force)
            force = true;
        else if (!argument.empty() && argument[0] != '-' && folder.empty())
            folder = argument;
        else
            return UsageError();
    }
    if (folder.empty())
        return UsageError();

    const sample_atlas::SampleAtlasOutcome outcome = sample_atlas::WriteSampleAtlas(folder, force);
    switch (outcome.result) {
    case sample_atlas::SampleAtlasResult::Written:
    case sample_atlas::SampleAtlasResult::Current:
        std::printf("atlasgen: %s\n", outcome.message.c_str());
        return 0;
    case sample_atlas::SampleAtlasResult::Refused:
        std::fprintf(stderr, "atlasgen: %s\n", outcome.message.c_str());
        return 3;
    // Leaves the switch to share the final return of 1.
    case sample_atlas::SampleAtlasResult::Failed:
        break;
    }
    std::fprintf(stderr, "atlasgen: %s\n", outcome.message.c_str());
    return 1;
}
