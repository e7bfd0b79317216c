// Matching structure names against a search text and the report of every match: plain
// functions over the structure-name table, no GL.
#include <algorithm>

#include "atlas/StructureNames.h"
#include "atlas_ui/SearchBox.h"
#include "foundation/StringHelpers.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"

const char* const SearchPrompt = "More Results, Refine Search or hit ENTER... (%Count more)";

namespace {

// Counted twice in the list's height, above and below the rows.
constexpr int32_t ListPadding = 4;

// How the words of a report occur in one name.
enum class WordFit { None, Some, All };

struct WordTest {
    WordFit fit = WordFit::None;
    // Starts at the largest value so that the minimum taken in TestWords works from the first hit;
    // it stays there when no word is found.
    size_t first = std::string::npos;
};

// Looks for each word on its own, in any order and also inside longer words. The words must
// already be lower case, since only the name is lowered here. For the words left and lobe, the
// name Lobe, left gives All with first 0, because lobe stands at 0 and left at 6.
WordTest TestWords(const std::vector<std::string>& words, const std::string& name) {
    const std::string lower = ToLower(name);
    WordTest test;
    size_t found = 0;
    for (const std::string& word : words) {
        const size_t position = lower.find(word);
        if (position == std::string::npos)
            continue;
        ++found;
        test.first = std::min(test.first, position);
    }
    // The zero test comes first, so an empty word list gives None and not All.
    test.fit = found == 0 ? WordFit::None : (found == words.size() ? WordFit::All : WordFit::Some);
    return test;
}

void AppendReportBlock(std::string& body, const char* title, const std::vector<SearchMatch>& matches) {
    // A group without matches leaves out its rule and heading as well.
    if (matches.empty())
        return;
    body += "\n\n<HR>\n\n";
    body += title;
    body += "\n";
    for (const SearchMatch& match : matches)
        body += "\t<{" + FormatString("%ld", static_cast<long>(match.record->id)) + ", " + FormatSearchMatch(match) +
                "}>\n";
}

} // namespace

std::string FormatSearchMatch(const SearchMatch& match) {
    if (!match.record)
        return std::string();
    std::string text = match.record->name;
    const auto& alternatives = match.record->alternativeNames;
    if (match.aliasIndex >= 0 && static_cast<size_t>(match.aliasIndex) < alternatives.size())
        text += " aka " + alternatives[static_cast<size_t>(match.aliasIndex)];
    return text;
}

// Reads both records without a check, so matches with a null record must not reach the sort.
bool CompareMatchNames(const SearchMatch& a, const SearchMatch& b) {
    return ToLower(a.record->name) < ToLower(b.record->name);
}

int32_t SearchLimit() {
    const int32_t lineHeight = TextFont ? TextFont->lineHeight : 0;
    if (lineHeight <= 0)
        return 0;
    // A GUI height of 480 with 16 per line gives 30 - 5 = 25 rows; a height of 64 would give -1
    // and is raised to 0.
    return std::max(0, GuiSize.height / lineHeight - 5);
}

std::string MoreResultsText(size_t hidden) {
    // A hidden count of 7 makes the prompt end in (7 more).
    return ReplaceFirst(FormatString("%lu", static_cast<unsigned long>(hidden)), "%Count", SearchPrompt);
}

void FindSearchMatches(const std::string& text, int32_t limit, const Font* font, SearchMatchList& list) {
    list.matches.clear();
    list.width = 0;
    list.height = 0;
    const std::string needle = ToLower(text);
    // Collecting stops once the matches exceed twice the limit: with 25 rows, at the 51st. A short
    // text that fits much of the table thus ends early, and the prompt counts the collected
    // matches.
    const size_t primaryCap = 2 * static_cast<size_t>(std::max(0, limit));
    std::vector<StructureNameRecord*> secondary;
    for (const auto& record : StructureNameRecords()) {
        if (!record->searchable)
            continue;
        // Sorts each record into one of two groups: a name that begins with the text goes straight
        // to the list, one that holds it further in waits in secondary. Alternative names are
        // tried only when the own name does not hold the text. An empty text is found at 0 and so
        // fits any searchable record.
        const size_t position = ToLower(record->name).find(needle);
        if (position == 0) {
            list.matches.push_back(SearchMatch{-1, record.get()});
        } else if (position != std::string::npos) {
            secondary.push_back(record.get());
        } else {
            const auto& alternatives = record->alternativeNames;
            for (size_t a = 0; a < alternatives.size(); ++a) {
                const size_t inAlternative = ToLower(alternatives[a]).find(needle);
                if (inAlternative == std::string::npos)
                    continue;
                if (inAlternative == 0)
                    list.matches.push_back(SearchMatch{static_cast<int32_t>(a), record.get()});
                else
                    secondary.push_back(record.get());
                // The first alternative name that holds the text decides, so a record enters the
                // list at most once.
                break;
            }
        }
        if (list.matches.size() > primaryCap)
            break;
    }
    if (list.matches.empty() && secondary.empty())
        return;
    // Stable: records with equal names keep table order.
    std::stable_sort(list.matches.begin(), list.matches.end(), CompareMatchNames);
    const size_t primaries = list.matches.size();
    // Names that merely contain the text fill up a list the better matches leave short. Only this
    // tail is sorted, so it stays below them: with a limit of 25, 3 primary and 40 secondary
    // matches give 43 rows, the first 3 still in front.
    if (primaries < static_cast<size_t>(std::max(0, limit))) {
        for (StructureNameRecord* record : secondary)
            list.matches.push_back(SearchMatch{-1, record});
        std::stable_sort(list.matches.begin() + static_cast<std::ptrdiff_t>(primaries), list.matches.end(),
                         CompareMatchNames);
    }
    int32_t widest = 0;
    // Hidden matches are measured too, so the list can be wider than its visible rows need.
    for (const SearchMatch& match : list.matches)
        widest = std::max(widest, font ? font->GetTextWidth(FormatSearchMatch(match)) : 0);
    list.width = widest + 50 + 8;
    const int32_t lineHeight = font ? font->lineHeight : 0;
    const size_t rows = std::min(static_cast<size_t>(std::max(0, limit)), list.matches.size());
    // With 16 per line, a limit of 25 and 43 matches this is 400 + 8 = 408; the prompt line below
    // makes it 424.
    list.height = lineHeight * static_cast<int32_t>(rows) + 2 * ListPadding;
    if (list.matches.size() > static_cast<size_t>(std::max(0, limit)))
        list.height += lineHeight;
}

// Unlike the list, the report has no row limit. Each searchable record lands in at most one group,
// in table order, and the words are tested separately instead of as one text.
SearchReport BuildSearchReport(const std::string& text) {
    const std::vector<std::string> words = SplitString(ToLower(text), ' ');
    std::vector<SearchMatch> absolute, close, partial;
    for (const auto& record : StructureNameRecords()) {
        if (!record->searchable)
            continue;
        // Without any word there is nothing to rank, so all searchable records are listed as close
        // matches.
        if (words.empty()) {
            close.push_back(SearchMatch{-1, record.get()});
            continue;
        }
        const WordTest own = TestWords(words, record->name);
        // All words were found; the match is absolute if the earliest of them opens the name. The
        // alternatives are then not looked at, nor are they after a partial fit below.
        if (own.fit == WordFit::All) {
            (own.first == 0 ? absolute : close).push_back(SearchMatch{-1, record.get()});
            continue;
        }
        if (own.fit == WordFit::Some) {
            partial.push_back(SearchMatch{-1, record.get()});
            continue;
        }
        const auto& alternatives = record->alternativeNames;
        // The first alternative with any fit settles the record, and its index is kept so that the
        // report line names it.
        for (size_t a = 0; a < alternatives.size(); ++a) {
            const WordTest test = TestWords(words, alternatives[a]);
            const SearchMatch match{static_cast<int32_t>(a), record.get()};
            if (test.fit == WordFit::All) {
                (test.first == 0 ? absolute : close).push_back(match);
                break;
            }
            if (test.fit == WordFit::Some) {
                partial.push_back(match);
                break;
            }
        }
    }
    SearchReport report;
    report.title = "Your search for " + text + " returned the follow results: \n\n";
    report.body = report.title;
    AppendReportBlock(report.body, "Absolute matches: ", absolute);
    AppendReportBlock(report.body, "Close matches: ", close);
    AppendReportBlock(report.body, "Partial matches: ", partial);
    return report;
}
