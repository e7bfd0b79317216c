// make_navigation_session <program folder> [--name Sample]: writes the sample navigation
// session into <program folder>/Images/<name>/. Exit 0 when written, 1 on a failure, 2 for
// wrong arguments.
#include <cstdio>
#include <string>

#include "tools/navigation_session/SampleNavigationSession.h"

int main(int argc, char** argv) {
    std::string folder;
    std::string name = "Sample";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Needs a value after it: a trailing "--name" fails this test, is then refused as a folder
        // because it begins with "--", and so ends in the usage message. A second folder ends
        // there too, since only the first is accepted.
        if (argument == "--name" && i + 1 < argc)
            name = argv[++i];
        else if (folder.empty() && argument.rfind("--", 0) != 0)
            folder = argument;
        else {
            std::fprintf(stderr, "usage: make_navigation_session <program folder> [--name Sample]\n");
            return 2;
        }
    }
    // Reached with no folder when the arguments were empty or held just a "--name" pair, which the
    // loop itself accepts.
    if (folder.empty()) {
        std::fprintf(stderr, "usage: make_navigation_session <program folder> [--name Sample]\n");
        return 2;
    }
    if (!WriteSampleNavigationSession(folder, name)) {
        std::fprintf(stderr, "make_navigation_session: could not write %s/Images/%s/Manifest.xml\n", folder.c_str(),
                     name.c_str());
        return 1;
    }
    std::printf("%s/Images/%s/Manifest.xml\n", folder.c_str(), name.c_str());
    return 0;
}
