/*
 * Turns report entries into sorted headings with rows and then into plain text, and keeps the
 * group settings that steer this. Entries go through NormaliseReportEntries, then
 * BuildReportGroups, then ReportText. The table behind HeaderSettings is shared by all of it:
 * ReadHeaderSettings and SaveHeaderSettings fill it, and the group comparison reads it at every
 * sort. Settings must therefore be read before the headings are built, and headings already built
 * do not follow later changes.
 */
#include "atlas_ui/ReportRules.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "atlas/ScrambledTable.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"

namespace {

// The C locale's letters, whatever locale the process runs in.
bool IsCLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A leading number is enough, so "12abc" passes; null, empty and purely textual values fail.
bool ParsesAsLongLong(const char* text) {
    long long value = 0;
    return text != nullptr && std::sscanf(text, "%lld", &value) == 1;
}

// Attribute gives null for a missing attribute, from which a string must not be built; missing and
// empty look the same to callers.
std::string AttributeText(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Parses a settings or tab file, refusing one the recursive parser could not survive.
bool ParseSmallXml(const std::string& path, TiXmlDocument& document) {
    const std::vector<unsigned char> bytes = ReadWholeFile(path);
    // Returns without a log line, unlike the nesting refusal below.
    if (bytes.empty())
        return false;
    const std::string text(bytes.begin(), bytes.end());
    if (!XmlNestingAtMost(text, SettingsFileNestingLimit)) {
        Log("Refused a settings file nested too deeply: " + path);
        return false;
    }
    document.Parse(text.c_str());
    return !document.Error();
}

// Both records must have a group. Ids are compared, not pointers, so two group objects with one id
// count as the same group.
bool SameGroup(const DiagnosticRecord* a, const DiagnosticRecord* b) {
    return a->group->id == b->group->id;
}

} // namespace

std::map<int32_t, HeaderSetting>& HeaderSettings() {
    // Allocated once and never deleted, so the reference stays usable even while other static
    // objects are destroyed at exit.
    static std::map<int32_t, HeaderSetting>* const table = new std::map<int32_t, HeaderSetting>();
    return *table;
}

bool IsGroupEnabled(int32_t id) {
    const auto& table = HeaderSettings();
    const auto found = table.find(id);
    return found == table.end() || found->second.enabled;
}

int32_t GetGroupOrder(int32_t id) {
    const auto& table = HeaderSettings();
    const auto found = table.find(id);
    // The largest order places groups without a setting behind the configured ones of the same
    // enabled state.
    return found == table.end() ? std::numeric_limits<int32_t>::max() : found->second.order;
}

DiagnosticGroup* AlsoRelevantGroup() {
    // BuildReportGroups recognises this group by its address, so there must be only one instance.
    // Its id 0 is also its key in the settings table, which is how its on state is remembered.
    static DiagnosticGroup* const group = new DiagnosticGroup{0, "These are also relevant to the selected region: "};
    return group;
}

std::string CustomSettingsPath() {
    return WorkingDirectory + "/CustomAoI.xml";
}

std::string DefaultSettingsPath() {
    return WorkingDirectory + "/DefaultAoI.xml";
}

std::string DiagnosticTabsPath() {
    return AtlasTablePath("DiagnosticTabs.xml");
}

// A later key counts only when all earlier ones tie: an enabled group with order 300 still
// precedes a disabled one with order 100. The final id comparison means that only groups with
// equal ids tie.
bool CompareGroupHeaders(const DiagnosticGroup* a, const DiagnosticGroup* b) {
    const bool aEnabled = IsGroupEnabled(a->id);
    const bool bEnabled = IsGroupEnabled(b->id);
    if (aEnabled != bEnabled)
        return aEnabled;
    const int32_t aOrder = GetGroupOrder(a->id);
    const int32_t bOrder = GetGroupOrder(b->id);
    if (aOrder != bOrder)
        return aOrder < bOrder;
    const std::string aTitle = ToLower(a->title);
    const std::string bTitle = ToLower(b->title);
    if (aTitle != bTitle)
        return aTitle < bTitle;
    return a->id < b->id;
}

bool CompareRowTexts(const std::string& a, const std::string& b) {
    return a < b;
}

bool CompareReportEntries(const ReportEntry& a, const ReportEntry& b) {
    const DiagnosticRecord* ra = a.diagnosticInfo;
    const DiagnosticRecord* rb = b.diagnosticInfo;
    if (ra == nullptr || rb == nullptr)
        return false;
    // This test comes before the one for rb, so two records without a group compare equal; the
    // other order would put each before the other and break the sort.
    if (ra->group == nullptr)
        return false;
    if (rb->group == nullptr)
        return true;
    // Has to be settled before CompareGroupHeaders, which finds neither of two equal ids smaller
    // and would leave the texts of one group unsorted.
    if (SameGroup(ra, rb))
        return ToLower(ra->text) < ToLower(rb->text);
    return CompareGroupHeaders(ra->group, rb->group);
}

namespace {

// Record-less entries first in list order, the rest stably sorted: the comparison leaves
// record-less entries unordered, which no standard sort accepts.
void SortReportEntries(std::vector<ReportEntry>& entries) {
    const auto firstWithRecord = std::stable_partition(
        entries.begin(), entries.end(), [](const ReportEntry& entry) { return entry.diagnosticInfo == nullptr; });
    std::stable_sort(firstWithRecord, entries.end(), CompareReportEntries);
}

} // namespace

void NormaliseReportEntries(std::vector<ReportEntry>& entries) {
    std::erase_if(entries, [](const ReportEntry& entry) {
        return entry.diagnosticInfo != nullptr && entry.diagnosticInfo->flag == 1;
    });
    SortReportEntries(entries);
    // The first entry of a record (or of a record-less text) stays and takes the sides of the
    // later ones, as a walk comparing each entry with every later one would leave it.
    std::unordered_map<const DiagnosticRecord*, size_t> firstOfRecord;
    std::unordered_set<std::string> recordlessTexts;
    std::vector<ReportEntry> kept;
    kept.reserve(entries.size());
    for (ReportEntry& entry : entries) {
        if (entry.diagnosticInfo != nullptr) {
            // kept.size() is the index this entry gets if it is pushed below; when the record is
            // already known, emplace changes nothing and place leads to the first entry's index.
            const auto [place, added] = firstOfRecord.emplace(entry.diagnosticInfo, kept.size());
            if (!added) {
                // Sides are bit flags: an entry with side 1 and a later one with side 2 merge into
                // 3, from which RowTextsOf makes a right and a left row.
                kept[place->second].sides |= entry.sides;
                continue;
            }
        } else if (!recordlessTexts.insert(entry.text).second) {
            // A repeated record-less text is dropped whole; its sides are not merged into the
            // first one.
            continue;
        }
        kept.push_back(std::move(entry));
    }
    entries = std::move(kept);
    SortReportEntries(entries);
}

std::vector<std::string> RowTextsOf(const std::string& text, int32_t sides) {
    // The inner calls pass 1 and 2, so they cannot recurse again and return one row each. Without
    // the placeholder both rows would be identical, so side 3 then gives a single row.
    if (sides == 3 && text.find(SidePlaceholder) != std::string::npos) {
        std::vector<std::string> rows = RowTextsOf(text, 1);
        rows.push_back(RowTextsOf(text, 2).front());
        return rows;
    }
    std::string row = text;
    if (sides == 1)
        row = ReplaceAll("right", SidePlaceholder, row);
    else if (sides == 2)
        row = ReplaceAll("left", SidePlaceholder, row);
    // Runs after the replacement so that a row starting with the placeholder begins with "Right"
    // or "Left". Characters before the first letter are passed over: "3 ribs" becomes "3 Ribs".
    for (char& c : row) {
        if (IsCLetter(c)) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            break;
        }
    }
    return {row};
}

std::vector<ReportGroup> BuildReportGroups(const std::vector<ReportEntry>& entries,
                                           const std::vector<int32_t>* tabGroups) {
    std::vector<DiagnosticGroup*> groups;
    std::set<int32_t> seen;
    bool alsoRelevant = false;
    for (const ReportEntry& entry : entries) {
        if (entry.diagnosticInfo == nullptr) {
            alsoRelevant = true;
            continue;
        }
        DiagnosticGroup* group = entry.diagnosticInfo->group;
        // A record without a group gets no heading, and its rows appear nowhere in the result.
        if (group == nullptr || seen.count(group->id) != 0)
            continue;
        // A null list allows every group, an empty one allows none; the heading for record-less
        // entries is added regardless of the list.
        if (tabGroups != nullptr && std::find(tabGroups->begin(), tabGroups->end(), group->id) == tabGroups->end())
            continue;
        seen.insert(group->id);
        groups.push_back(group);
    }
    // Sorted before the record-less group is appended, since that group must stay last whatever
    // its stored order.
    std::stable_sort(groups.begin(), groups.end(), CompareGroupHeaders);
    if (alsoRelevant)
        groups.push_back(AlsoRelevantGroup());

    std::vector<ReportGroup> result;
    result.reserve(groups.size());
    for (DiagnosticGroup* group : groups) {
        ReportGroup heading{group, IsGroupEnabled(group->id), {}};
        for (const ReportEntry& entry : entries) {
            const DiagnosticRecord* record = entry.diagnosticInfo;
            // The address is tested first, so record-less entries are not mixed with those of a
            // table group that might also have id 0.
            const bool belongs = group == AlsoRelevantGroup()
                                     ? record == nullptr
                                     : record != nullptr && record->group != nullptr && record->group->id == group->id;
            if (!belongs)
                continue;
            // An entry with side 3 can add two rows that share its id, so row ids are not unique
            // within a heading.
            for (std::string& text : RowTextsOf(entry.text, entry.sides))
                heading.rows.push_back(ReportRow{entry.id, std::move(text), heading.on});
        }
        // Sorting by text undoes the right-first order of RowTextsOf: "Left kidney" ends up above
        // "Right kidney".
        std::stable_sort(heading.rows.begin(), heading.rows.end(),
                         [](const ReportRow& a, const ReportRow& b) { return CompareRowTexts(a.text, b.text); });
        result.push_back(std::move(heading));
    }
    return result;
}

std::string GroupReportText(const std::string& title, bool on, const std::vector<ReportRow>& rows) {
    // Only a closed heading or one without rows gives nothing; if every row is excluded, the title
    // line is still written.
    if (!on || rows.empty())
        return std::string();
    std::string text = title + "\r\n";
    for (const ReportRow& row : rows) {
        if (row.included)
            text += "\t" + row.text + "\r\n";
    }
    return text;
}

std::string ReportText(const std::vector<ReportGroup>& groups) {
    std::string text;
    for (const ReportGroup& group : groups)
        text += GroupReportText(group.group->title, group.on, group.rows);
    // The footer must not stand alone, so a report without any group text stays empty.
    if (text.empty())
        return text;
    return text + "\r\n\t" + ReportFooter;
}

bool ReadHeaderSettings(const std::string& path) {
    TiXmlDocument document;
    if (!ParseSmallXml(path, document))
        return false;
    TiXmlElement* root = document.RootElement();
    // Checked before the table is touched, so a file rejected here leaves the current settings as
    // they were.
    if (root == nullptr || root->ValueStr() != "CustomHeaders" || root->FirstChildElement("Header") == nullptr)
        return false;
    auto& table = HeaderSettings();
    for (const TiXmlElement* header = root->FirstChildElement("Header"); header != nullptr;
         header = header->NextSiblingElement("Header")) {
        const std::string uid = AttributeText(header, "UID");
        const std::string enabled = AttributeText(header, "Enabled");
        const std::string order = AttributeText(header, "Order");
        const std::string text = AttributeText(header, "Text");
        // One bad attribute skips the whole element, leaving any earlier setting of that id in
        // place.
        if (text.empty() || !ParsesAsLongLong(uid.c_str()) || !ParsesAsLongLong(enabled.c_str()) || !IsInteger(order))
            continue;
        const int32_t id = ToInt(uid);
        // Replaces the whole setting, so the last valid element for an id wins; ids the file does
        // not name keep theirs. Any non-zero Enabled value counts as on.
        table[id] = HeaderSetting{id, text, ToInt(enabled) != 0, ToInt(order)};
    }
    return true;
}

std::string HeaderSettingsText() {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("CustomHeaders");
    // LinkEndChild hands ownership over: the document deletes the root and the root its headers,
    // so nothing here is deleted by hand.
    document.LinkEndChild(root);
    for (const auto& [id, setting] : HeaderSettings()) {
        auto* header = new TiXmlElement("Header");
        header->SetAttribute("UID", FormatString("%d", id));
        header->SetAttribute("Enabled", setting.enabled ? "1" : "0");
        header->SetAttribute("Order", FormatString("%d", setting.order));
        header->SetAttribute("Text", setting.title);
        root->LinkEndChild(header);
    }
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

bool SaveHeaderSettings(const std::vector<ReportGroup>& headings, const std::string& path) {
    auto& table = HeaderSettings();
    // Positions 0, 1 and 2 get orders 0, 100 and 200. Groups not among the headings keep their old
    // order, so one with order 150 would sort between the last two if enabled alike.
    for (size_t i = 0; i < headings.size(); ++i) {
        const DiagnosticGroup* group = headings[i].group;
        if (group == nullptr)
            continue;
        // Positions beyond the int32 orders cannot occur in a report, but saturate all the same.
        const int64_t order = std::min<int64_t>(static_cast<int64_t>(i) * 100, std::numeric_limits<int32_t>::max());
        table[group->id] = HeaderSetting{group->id, group->title, headings[i].on, static_cast<int32_t>(order)};
    }
    // The table is already changed at this point; a failed save is only logged and reported, and
    // the new settings stay in effect in memory.
    const bool saved = SaveFileReplacing(path, HeaderSettingsText());
    if (!saved)
        Log("Could not save the report settings: " + path);
    return saved;
}

std::vector<DiagnosticTabDefinition> ReadTabDefinitions(const std::string& path) {
    std::vector<DiagnosticTabDefinition> tabs;
    DiagnosticTabDefinition all{"All", "All Groups", false, {}};
    for (const auto& group : DiagnosticTables().groups)
        all.groups.push_back(group->id);
    // Added before the file is read, so every early return below still gives the caller this one
    // tab.
    tabs.push_back(std::move(all));

    TiXmlDocument document;
    if (!ParseSmallXml(path, document))
        return tabs;
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr || root->ValueStr() != "Tabs" || root->FirstChildElement("Tab") == nullptr)
        return tabs;
    for (const TiXmlElement* tab = root->FirstChildElement("Tab"); tab != nullptr;
         tab = tab->NextSiblingElement("Tab")) {
        DiagnosticTabDefinition definition;
        definition.name = AttributeText(tab, "Name");
        definition.toolTip = AttributeText(tab, "Tooltip");
        // "True" and "TRUE" count as well; any other value, such as "1", or a missing attribute
        // means false.
        definition.isDefault = ToLower(AttributeText(tab, "Default")) == "true";
        for (const TiXmlElement* header = tab->FirstChildElement("Header"); header != nullptr;
             header = header->NextSiblingElement("Header")) {
            const char* uid = header->Attribute("UID");
            // Also rejects a null uid, so ToInt is not reached with one. A tab whose headers are
            // all invalid is still added, with an empty group list.
            if (ParsesAsLongLong(uid))
                definition.groups.push_back(ToInt(uid));
        }
        tabs.push_back(std::move(definition));
    }
    return tabs;
}

void ResetHeaderSettingsForTesting() {
    // Afterwards every group counts as enabled and has the largest order, so titles decide the
    // sorting.
    HeaderSettings().clear();
}
