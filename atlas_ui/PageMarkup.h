// The markup of knowledge pages as plain functions: the text substitutions, the line split,
// what one line becomes, the waiting page of a structure, and the checks on the addresses and
// picture names a page brings (pages come from remote hosts, so neither is trusted).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class PageItemKind {
    Text,
    ElementLink,
    AddressLink,
    Picture,
    Rule,
};

struct PageLine {
    PageItemKind kind = PageItemKind::Text;
    // Element links.
    int32_t elementId = 0;
    // Address links.
    std::string address;
    // Picture name, relative to the program folder.
    std::string picture;
    // Element links: the caption when the line gives one. Address links: the caption.
    // Text lines: the whole line.
    std::string text;
    // Element links: whether the line gave a caption (otherwise the structure's name is used).
    bool hasCaption = false;
};

// "\t\t\t" becomes "\t", "<br>" and "<BR>" become line feeds.
std::string PreparePageText(const std::string& page);
// The lines between line feeds; a final line feed ends the last line without adding one.
std::vector<std::string> SplitPageLines(const std::string& text);
// What one line of a prepared page becomes; only the markup decides.
PageLine ParsePageLine(const std::string& line);
// The text an element link shows: the caption or the name, with a tab in front unless it
// starts with one; empty stays empty.
std::string ElementLinkText(const std::string& captionOrName);
// The page shown while the page of the structure is being fetched.
std::string WaitingPageText(int32_t id);
// The page that replaces the waiting page when the text could not be fetched, saying why.
std::string FailedPageText(int32_t id, const std::string& reason);

// An address the shell may open: "http://" or "https://" (any case) followed by a host.
bool IsOpenableWebAddress(const std::string& address);
// The full path of a picture named by a page, or nothing when the name is absolute, has a ".."
// component or leads outside the program folder once links are followed.
std::optional<std::string> ConfinedPicturePath(const std::string& name, const std::string& programFolder);
