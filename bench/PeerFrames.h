// The frame times a benchmark's peer program (built beside the benchmark) prints as
// "<median> <p90>" in ms.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "RaycastPhantom.h"
#include "platform/Process.h"

namespace bench {

inline bool PeerFrames(const std::string& peerName, const std::vector<std::string>& arguments,
                       raycast_phantom::FrameTimes& result) {
    const auto peer = std::filesystem::read_symlink("/proc/self/exe").parent_path() / peerName;
    std::vector<std::string> command{peer.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess child;
    if (!child.Start(command, true))
        return false;
    std::string line;
    // The peer renders 55 frames on the CPU rasteriser: minutes at worst.
    const bool read = child.ReadOutputLine(line, 30 * 60 * 1000);
    int status = 1;
    if (!child.Wait(60 * 1000, status) || status != 0 || !read)
        return false;
    std::istringstream in(line);
    return static_cast<bool>(in >> result.median >> result.p90);
}

} // namespace bench
