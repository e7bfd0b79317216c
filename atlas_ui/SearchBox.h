// The structure search: matching names of the structure-name table against a typed text, the
// result list that opens under the box while typing, and the report of every match written into
// the page browser. SearchBoxBase holds what every search box shares (the main tool bar's box and
// the logic form's box), so the shared helpers work on that base, never on a copy.
//
// Main thread only: the name table is filled once before the box is used and read without a lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/TextBox.h"

class Font;
struct StructureNameRecord;

// The prompt under a list that holds more matches than it shows.
extern const char* const SearchPrompt;

struct SearchMatch {
    // Index of the alternative name that matched; -1 for the record's own name.
    int32_t aliasIndex = -1;
    // Not owned.
    StructureNameRecord* record = nullptr;
};

// The record's name, followed by " aka " and the alternative name for a match on one.
std::string FormatSearchMatch(const SearchMatch& match);
// Byte-wise order of the lower-cased own names of the two records.
bool CompareMatchNames(const SearchMatch& a, const SearchMatch& b);

// Rows a list may show: GuiSize height / TextFont line height - 5, never below 0.
int32_t SearchLimit();

// The list of matches for a text, with the list's size in GUI units (both 0 without a match).
struct SearchMatchList {
    std::vector<SearchMatch> matches;
    int32_t width = 0;
    int32_t height = 0;
};
// Fills the list (emptied first) for the text with a limit of rows; the font measures the rows
// (null or lineless: sizes from a line height of 0).
void FindSearchMatches(const std::string& text, int32_t limit, const Font* font, SearchMatchList& list);
// The prompt line for the matches a list does not show.
std::string MoreResultsText(size_t hidden);

// The open list's white box over the forms' frame texture, outlined (GL context current).
void DrawSearchListBox(int32_t width, int32_t height, const ThemeColor& outline);

// The report of every searchable structure matching the words of a text; title is the header.
struct SearchReport {
    std::string title;
    std::string body;
};
SearchReport BuildSearchReport(const std::string& text);

// The members both search boxes share, and the operations they have in common.
class SearchBoxBase : public TextBox {
  public:
    // Top padding 4, room for 16384 matches.
    SearchBoxBase(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width);

    // The box keeps its front place while a row of its open list is selected.
    bool IsTopMost() override;
    // Closes the list and drops the focus; the chosen structure stays.
    void OnRightClick(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    // The text box's "Text"; a restore then gives the box the key 9.
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;

    // Keeps the open list in front, then follows the text (see FollowText).
    void OnUpdate() override;
    // True everywhere while the list is open, so the open list receives every click.
    bool Contains(const MouseEventArgs& event) override;
    // Return submits (the only match is chosen first) and tells the parent; Escape forgets the
    // choice and closes the list.
    bool OnKey(int32_t code) override;

    // Rebuilds the matches and the list size from the text (FindSearchMatches at SearchLimit).
    void UpdateMatches();
    // The list row under a point (parent's coordinates); the box itself is row -1.
    int32_t RowAt(const MouseEventArgs& event);
    // How often the matches were rebuilt.
    int64_t GetRebuildCount() const { return rebuildCount_; }

    bool IsListOpen() const { return !matches_.empty(); }
    const std::vector<SearchMatch>& GetMatches() const { return matches_; }
    const std::string& GetLastText() const { return lastText_; }
    int32_t GetSelected() const { return selected_; }
    int32_t GetChosenStructure() const { return chosenStructure_; }
    int32_t GetListWidth() const { return listWidth_; }
    int32_t GetListHeight() const { return listHeight_; }

  protected:
    friend class SearchBox;

    // What Return does with the chosen structure, after the only match was chosen.
    virtual void SubmitChoice() = 0;
    // While the list is open the box keeps the focus and its front place.
    void KeepListInFront();
    // An emptied text clears the matches and the choice; a changed one rebuilds the matches; a
    // selection past the matches is dropped.
    void FollowText();
    // The mouse over the box or list (over): selects the row under it and highlights its
    // structure; elsewhere the default cursor.
    void HoverList(MouseEventArgs& event, bool over);
    // The text box, then the open list one line below it (GL context current): one row per
    // shown match, its name marked where it holds the text (markTerm), and moreText's prompt
    // for the matches it does not show.
    void DrawList(bool markTerm, std::string (*moreText)(size_t));

    std::vector<SearchMatch> matches_;
    std::string lastText_;
    int32_t selected_ = -1;
    // Structure id of the last selection; 0 or less: none.
    int32_t chosenStructure_ = 0;
    int32_t listWidth_ = 0;
    int32_t listHeight_ = 0;
    int64_t rebuildCount_ = 0;
};

// The main tool bar's search box.
class SearchBox : public SearchBoxBase {
  public:
    SearchBox(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width);

    // --- Shared with the logic form's box ---
    // Takes the selected row: trimmed name as text, chosen structure, its highlight; closes the list.
    static void SelectMatch(SearchBoxBase& box);
    // Empty text, nothing chosen, list closed, focus on the box.
    static void ClearMatches(SearchBoxBase& box);
    // Opens the chosen structure's page, else writes the report of every match; closes the list.
    static void SubmitSearch(SearchBoxBase& box);

    // The box, or the open list's rectangle (parent's coordinates, ends included).
    virtual bool ListContains(const MouseEventArgs& event);
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;

  protected:
    // Opens the chosen structure's page or writes the report (SubmitSearch).
    void SubmitChoice() override;
};
