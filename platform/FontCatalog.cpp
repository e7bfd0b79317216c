#include "platform/FontCatalog.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/Log.h"

namespace {

struct Alias {
    const char* face;
    const char* family;
};

// The Windows faces the system asks for and the installed families that stand in for them.
constexpr Alias Aliases[] = {
    {"Arial", "Liberation Sans"},       {"Helvetica", "Liberation Sans"}, {"Consolas", "Liberation Mono"},
    {"Courier New", "Liberation Mono"}, {"Courier", "Liberation Mono"},
};

constexpr const char BoldSuffix[] = " Bold";

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool HasFamily(FcPattern* pattern, const std::string& family) {
    FcChar8* value = nullptr;
    for (int index = 0; FcPatternGetString(pattern, FC_FAMILY, index, &value) == FcResultMatch; ++index) {
        if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(family.c_str())) == 0)
            return true;
    }
    return false;
}

// The installed font of exactly that family and weight, if any.
bool MatchFamily(const std::string& family, bool bold, std::string& valueName, std::string& fileName) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    bool found = false;
    FcChar8* file = nullptr;
    FcChar8* matchFamily = nullptr;
    FcChar8* style = nullptr;
    int weight = 0;
    // Fontconfig always answers with something; only the family asked for counts, and a
    // bold face must really be bold.
    const bool weightFits = FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
                            (bold ? weight >= FC_WEIGHT_DEMIBOLD : weight < FC_WEIGHT_DEMIBOLD);
    if (result == FcResultMatch && HasFamily(match, family) && weightFits &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match, FC_FAMILY, 0, &matchFamily) == FcResultMatch) {
        valueName = reinterpret_cast<const char*>(matchFamily);
        if (FcPatternGetString(match, FC_STYLE, 0, &style) == FcResultMatch)
            valueName += std::string(" ") + reinterpret_cast<const char*>(style);
        fileName = reinterpret_cast<const char*>(file);
        found = true;
    }
    FcPatternDestroy(match);
    return found;
}

} // namespace

bool FindFontFile(const std::string& face, std::string& valueName, std::string& fileName) {
    valueName.clear();
    fileName.clear();
    if (face.empty())
        return false;
    if (!FcInit()) {
        Log("ERROR: font catalog unavailable");
        return false;
    }
    std::string family = face;
    bool bold = false;
    if (EndsWith(family, BoldSuffix)) {
        family.resize(family.size() - (sizeof BoldSuffix - 1));
        bold = true;
    }
    // The face's own family first (installed when the real font is), then its stand-in.
    // Fontconfig's catalog is read once per process (FcInit), so a face found stays found:
    // later loads of the same face skip the match, which costs as much as rendering a font.
    static std::mutex foundLock;
    static std::map<std::string, std::pair<std::string, std::string>> found;
    {
        std::lock_guard hold(foundLock);
        if (const auto known = found.find(face); known != found.end()) {
            valueName = known->second.first;
            fileName = known->second.second;
            return true;
        }
    }
    std::vector<std::string> candidates{family};
    for (const Alias& alias : Aliases) {
        if (family == alias.face)
            candidates.emplace_back(alias.family);
    }
    for (const std::string& candidate : candidates) {
        if (MatchFamily(candidate, bold, valueName, fileName)) {
            std::lock_guard hold(foundLock);
            found.emplace(face, std::make_pair(valueName, fileName));
            return true;
        }
    }
    return false;
}
