/*
 * Turns the text of a page into typed line items and checks the addresses and picture names such a
 * text holds. PreparePageText has to run first because it makes the line feeds at which
 * SplitPageLines cuts; ParsePageLine then takes one line at a time. ParsePageLine copies addresses
 * and picture names as they stand, so IsOpenableWebAddress and ConfinedPicturePath are separate
 * calls to make before using them. No state is kept between calls.
 */
#include "atlas_ui/PageMarkup.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "foundation/Paths.h"

namespace {

// The search goes on behind each replacement, so replaced text is not scanned again: nine tabs
// become three in PreparePageText, not one. The searched text must not be empty, or the loop would
// not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// The content between the mark and the first closing character after it (the rest of the line
// when none follows).
std::string ContentAfter(const std::string& line, const std::string& mark, const char* closers) {
    // The mark must be in the line, which ParsePageLine tests before each call; otherwise find
    // gives npos and the start is meaningless.
    const size_t start = line.find(mark) + mark.size();
    // Any single character of closers ends the content, not the whole sequence, so a caption is
    // cut at its first "}" or ">".
    const size_t end = line.find_first_of(closers, start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Splits "value, caption": the one character after the comma is skipped.
void SplitCaption(const std::string& content, std::string& value, std::string& caption, bool& hasCaption) {
    const size_t comma = content.find(',');
    hasCaption = comma != std::string::npos;
    value = content.substr(0, comma);
    // The size test keeps substr from throwing when the comma ends the content: "12," has size 3
    // and comma + 2 is 4, so the caption is empty while hasCaption is still true.
    caption = hasCaption && comma + 2 <= content.size() ? content.substr(comma + 2) : std::string();
}

// from_chars does not skip blanks itself, hence the loop. Text without a leading number, or a
// number too large for int32, leaves the id at 0; "12abc" gives 12.
int32_t ReadId(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    int32_t id = 0;
    std::from_chars(text.data() + start, text.data() + text.size(), id);
    return id;
}

// Only the text is lower-cased, so the prefix must be passed in lower case.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::string PreparePageText(const std::string& page) {
    std::string text = ReplaceAll(page, "\t\t\t", "\t");
    text = ReplaceAll(text, "<br>", "\n");
    return ReplaceAll(text, "<BR>", "\n");
}

// Empty lines inside the text are kept: "a\n\nb" gives "a", "" and "b", while an empty text gives
// no lines at all.
std::vector<std::string> SplitPageLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

PageLine ParsePageLine(const std::string& line) {
    PageLine parsed;
    // The first mark found in this order decides the kind, and text around the mark is dropped.
    // For "<{12, Heart}>" the id is 12 and the caption "Heart".
    if (line.find("<{") != std::string::npos) {
        parsed.kind = PageItemKind::ElementLink;
        std::string value;
        SplitCaption(ContentAfter(line, "<{", "}>"), value, parsed.text, parsed.hasCaption);
        parsed.elementId = ReadId(value);
    } else if (line.find("<[{") != std::string::npos) {
        parsed.kind = PageItemKind::AddressLink;
        bool hasCaption = false;
        SplitCaption(ContentAfter(line, "<[{", "}]>"), parsed.address, parsed.text, hasCaption);
        parsed.hasCaption = hasCaption;
    } else if (line.find("<([") != std::string::npos) {
        parsed.kind = PageItemKind::Picture;
        parsed.picture = ContentAfter(line, "<([", "])>");
    } else if (line.find("<HR>") != std::string::npos) {
        parsed.kind = PageItemKind::Rule;
    } else {
        parsed.text = line;
    }
    return parsed;
}

std::string ElementLinkText(const std::string& captionOrName) {
    if (captionOrName.empty() || captionOrName.front() == '\t')
        return captionOrName;
    return "\t" + captionOrName;
}

// Written in page markup, so it needs PreparePageText like a fetched page; "<BR>" plus the line
// feed then yields an empty line before the rule.
std::string WaitingPageText(int32_t id) {
    return "Name\n\t<{" + std::to_string(id) +
           "}><BR>\n<HR>\n\nPlease wait while we retrieve the information you requested. \n\nIf this is your first "
           "time requesting text information, it may take a little longer than normal to authorize this computer. "
           "\n\n";
}

std::string FailedPageText(int32_t id, const std::string& reason) {
    return "Name\n\t<{" + std::to_string(id) +
           "}><BR>\n<HR>\n\nThe information you requested could not be fetched: " + reason +
           ". \n\nPress Refresh to try again. \n\n";
}

bool IsOpenableWebAddress(const std::string& address) {
    size_t hostStart = 0;
    if (StartsWithNoCase(address, "https://"))
        hostStart = 8;
    else if (StartsWithNoCase(address, "http://"))
        hostStart = 7;
    else
        return false;
    const size_t hostEnd = address.find_first_of("/?#", hostStart);
    const std::string host =
        address.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    if (host.empty())
        return false;
    for (const char c : host) {
        if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

std::optional<std::string> ConfinedPicturePath(const std::string& name, const std::string& programFolder) {
    if (name.empty() || name.front() == '/' || name.front() == '\\' || (name.size() >= 2 && name[1] == ':'))
        return std::nullopt;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        // Only a whole component equal to ".." is refused; names such as "a..b" pass. Both
        // separators count, whatever the platform.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return std::nullopt;
        start = end + 1;
    }
    const std::string path = NativePath(programFolder + "/" + name);
    namespace fs = std::filesystem;
    // The error_code overloads report failure instead of throwing, and a path that cannot be
    // resolved is refused. A file that does not exist can still be resolved, so a returned path
    // does not prove that the picture is there.
    std::error_code error;
    const fs::path root = fs::weakly_canonical(fs::path(programFolder), error);
    if (error)
        return std::nullopt;
    const fs::path resolved = fs::weakly_canonical(fs::path(path), error);
    if (error)
        return std::nullopt;
    const std::string rootText = root.string();
    const std::string resolvedText = resolved.string();
    // A shared prefix is not enough: with root "/app", "/app2/x.png" also starts with it, but the
    // character after the prefix is "2", not a slash. The size test comes first so that this
    // character exists, and it also refuses the folder itself.
    if (resolvedText.size() <= rootText.size() || resolvedText.compare(0, rootText.size(), rootText) != 0 ||
        (rootText.back() != '/' && resolvedText[rootText.size()] != '/'))
        return std::nullopt;
    return path;
}
