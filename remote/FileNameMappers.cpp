/*
 * Builds the receiver's file names by joining a fixed folder, a caller's folder and the last part
 * of the local path. Separators may double at the joins, because ToWireName collapses them at the
 * end.
 */
#include "remote/FileNameMappers.h"

#include <algorithm>

namespace {

// The last component with its leading separator; the whole text when it has none.
std::string NamePartWithSeparator(const std::string& wireName) {
    size_t at = wireName.rfind('\\');
    return at == std::string::npos ? wireName : wireName.substr(at);
}

// The search resumes at the start of the replacement, so three separators shrink to one in a
// single call. A replacement containing the search text would loop forever.
std::string ReplaceEvery(std::string text, const std::string& search, const std::string& replacement) {
    size_t at = 0;
    while ((at = text.find(search, at)) != std::string::npos)
        text.replace(at, search.size(), replacement);
    return text;
}

} // namespace

std::string ToWireName(const std::string& name) {
    std::string wire = name;
    std::replace(wire.begin(), wire.end(), '/', '\\');
    // Repeated until stable, so runs of separators collapse as well.
    std::string previous;
    do {
        previous = wire;
        wire = ReplaceEvery(wire, "\\\\", "\\");
        wire = ReplaceEvery(wire, "\\.\\", "\\");
    } while (wire != previous);
    return wire;
}

std::string MapLogFilePath(const std::string& path, const std::string& subFolder, const std::string&) {
    const std::string namePart = NamePartWithSeparator(ToWireName(path));
    const std::string wireSubFolder = ToWireName(subFolder);
    // The name is not repeated when both texts agree: "a.log" with sub-folder "a.log" gives
    // "Oculent\Logs\a.log".
    if (wireSubFolder == namePart)
        return ToWireName("Oculent\\Logs\\" + wireSubFolder);
    return ToWireName("Oculent\\Logs\\" + wireSubFolder + "\\" + namePart);
}

// An empty folder leaves only extra separators, so "/tmp/a.bin" becomes "Oculent\Tess\a.bin".
std::string MapTessFilePath(const std::string& path, const std::string&, const std::string& folder) {
    return ToWireName("Oculent\\Tess\\" + ToWireName(folder) + "\\" + NamePartWithSeparator(ToWireName(path)));
}
