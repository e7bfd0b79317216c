// The rules of the knowledge-assisted report (KAR) without any control: which entries a report
// keeps and in what order, how its groups are ordered and which are open, the row texts, the
// report text handed to the clipboard, the group settings files (CustomAoI.xml, DefaultAoI.xml)
// and the tab definitions (DiagnosticTabs.xml). The report view and form build on these.
//
// Main thread: the settings table and the "also relevant" group are unguarded process-wide data.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "atlas/DiagnosticInfo.h"
#include "atlas/ReportEntry.h"

// The words of the side flags stand where this placeholder stands in a diagnostic text.
inline constexpr const char* SidePlaceholder = "%LeftRightUpDownSideways";
// The maker's name closes the footer line of every report text.
inline constexpr const char* ReportFooter = "Knowledge Assisted Report (KAR), by Korvane";
// Deepest element nesting a settings or tab file may have: the XML parser recurses per level.
inline constexpr int32_t SettingsFileNestingLimit = 64;

struct HeaderSetting {
    int32_t id = 0;
    std::string title;
    bool enabled = true;
    int32_t order = 0;
};

// Keyed by group id; grows or is overwritten by ReadHeaderSettings and SaveHeaderSettings, never
// cleared.
std::map<int32_t, HeaderSetting>& HeaderSettings();
// True for ids without a setting.
bool IsGroupEnabled(int32_t id);
// 2147483647 for ids without a setting.
int32_t GetGroupOrder(int32_t id);

// The group of the structures without diagnostic information: id 0, always the last heading.
DiagnosticGroup* AlsoRelevantGroup();

// CustomAoI.xml and DefaultAoI.xml in the program folder; DiagnosticTabs.xml beside the tables.
std::string CustomSettingsPath();
std::string DefaultSettingsPath();
std::string DiagnosticTabsPath();

// Enabled groups first, then the smaller order, then the lower-cased titles byte-wise, then
// the smaller id (so groups sharing a title and order still have one fixed place).
bool CompareGroupHeaders(const DiagnosticGroup* a, const DiagnosticGroup* b);
// Byte-wise, case-sensitive.
bool CompareRowTexts(const std::string& a, const std::string& b);
// The report's entry order, as a strict weak ordering over entries that have a record: records
// without a group last; one group's texts by their lower-cased bytes; different groups as
// CompareGroupHeaders. Entries without a record compare equal to everything; NormaliseReportEntries
// places them first.
bool CompareReportEntries(const ReportEntry& a, const ReportEntry& b);
// Drops entries whose record has flag 1, puts the record-less entries first (in list order) and
// sorts the rest stably, merges the entries of one record (sides ORed, the first kept) and
// record-less entries of byte-equal texts (the first kept).
void NormaliseReportEntries(std::vector<ReportEntry>& entries);

// The rows one entry gives under its heading: the placeholder replaced by "right" (side 1) or
// "left" (side 2), both rows for side 3 (right first), and the first letter upper-cased.
std::vector<std::string> RowTextsOf(const std::string& text, int32_t sides);

struct ReportRow {
    int32_t id = 0;
    std::string text;
    bool included = true;
};

struct ReportGroup {
    // Never null: a group of the tables or AlsoRelevantGroup().
    DiagnosticGroup* group = nullptr;
    bool on = true;
    std::vector<ReportRow> rows;
};

// The headings of normalised entries: the distinct groups of the entries allowed by the tab's
// group list (every group without one), ordered by CompareGroupHeaders, then the "also relevant"
// group when an entry has no record; each with its rows sorted by CompareRowTexts, included
// while the group is on.
std::vector<ReportGroup> BuildReportGroups(const std::vector<ReportEntry>& entries,
                                           const std::vector<int32_t>* tabGroups);

// An open heading with rows: title CR LF, then TAB text CR LF per included row; else "".
std::string GroupReportText(const std::string& title, bool on, const std::vector<ReportRow>& rows);
// The groups' texts, then CR LF TAB and the footer; "" when no group gave text.
std::string ReportText(const std::vector<ReportGroup>& groups);

// Reads a settings file into the table. False for a missing, unreadable, too deeply nested or
// malformed file, and for one without "CustomHeaders" holding a "Header"; invalid "Header"
// elements are skipped.
bool ReadHeaderSettings(const std::string& path);
// The heading at position i gets {id, title, on, i x 100} in the table; then the whole table is
// written, in ascending id, to a temporary file that replaces the path. False when that fails
// (the old file stays whole).
bool SaveHeaderSettings(const std::vector<ReportGroup>& headings, const std::string& path);
// The table as the settings file holds it.
std::string HeaderSettingsText();

struct DiagnosticTabDefinition {
    std::string name;
    std::string toolTip;
    bool isDefault = false;
    std::vector<int32_t> groups;
};

// "All" (every group of the tables, in table order), then the tabs of the file.
std::vector<DiagnosticTabDefinition> ReadTabDefinitions(const std::string& path);

// Tests only: empties the settings table.
void ResetHeaderSettingsForTesting();
