/*
 * Parses rule text into a tree of clauses, replaces references to definitions by their clauses and
 * evaluates the result against a list of facts. Parse sorts the tokens into numeric terms, one
 * operator and nested clauses, which go through Create again. Expand belongs between parsing and
 * evaluation and may link one definition's clause into several parents, so nodes can be shared.
 * The expanded_ flag and the memo keep a shared node from being expanded twice or evaluated twice
 * in one call.
 */
#include "atlas_ui/LogicClause.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "atlas_ui/Logic.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"

namespace {

// isspace in the C locale, whatever the process locale is.
bool IsLogicSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "%lld" as sscanf reads it: leading white space, a sign, digits; the rest is ignored.
bool ReadLeadingNumber(const std::string& text, int64_t& number) {
    size_t at = 0;
    while (at < text.size() && IsLogicSpace(text[at]))
        ++at;
    size_t digits = at;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
        ++digits;
    if (digits >= text.size() || text[digits] < '0' || text[digits] > '9')
        return false;
    // strtoll saturates at the int64 limits, as sscanf's conversion does.
    errno = 0;
    number = std::strtoll(text.c_str() + at, nullptr, 10);
    return true;
}

} // namespace

const std::map<std::string, ClauseType>& LogicOperatorTable() {
    static std::map<std::string, ClauseType> table;
    static std::once_flag filled;
    std::call_once(filled, [] {
        table = {{"", ectNone}, {"^", ectAnd}, {"|", ectOr}, {"!", ectNot}, {"=>", ectImplies}, {"==", ectEquals}};
    });
    return table;
}

bool NextLogicToken(std::string::const_iterator& position, std::string::const_iterator end, std::string& token) {
    while (position != end && IsLogicSpace(*position))
        ++position;
    if (position == end)
        return false;
    if (*position == '(') {
        // depth counts the groups opened inside this one, so in "(1 (2) 3)" the first ")" only
        // lowers it and the token is "1 (2) 3".
        int64_t depth = 0;
        for (auto scan = position + 1; scan != end; ++scan) {
            if (*scan == '(') {
                ++depth;
            } else if (*scan == ')') {
                if (depth == 0) {
                    token.assign(position + 1, scan);
                    position = scan + 1;
                    return true;
                }
                --depth;
            }
        }
        position = end;
        return false;
    }
    const auto start = position;
    // The run ends at "(" even without a blank, so "!(5)" gives "!" and "5"; a stray ")" stays in
    // the run.
    while (position != end && !IsLogicSpace(*position) && *position != '(')
        ++position;
    token.assign(start, position);
    return true;
}

std::vector<std::string> LogicTokens(const std::string& text) {
    std::vector<std::string> tokens;
    auto position = text.cbegin();
    std::string token;
    while (NextLogicToken(position, text.cend(), token))
        tokens.push_back(token);
    return tokens;
}

std::string StripOuterParentheses(const std::string& s) {
    if (s.size() < 2 || s.front() != '(' || s.back() != ')')
        return s;
    int64_t depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '(') {
            ++depth;
        } else if (s[i] == ')') {
            --depth;
            // When the first "(" closes early there is no enclosing pair: "(1) ^ (2)" is back at
            // depth 0 at index 2 and is returned unchanged.
            if (depth == 0)
                return i == s.size() - 1 ? s.substr(1, s.size() - 2) : s;
        }
    }
    return s;
}

std::string PadLogicOperator(const std::string& text, const std::string& op) {
    // NextLogicToken does not split at operators, so an unpadded "1^2" would be one token and be
    // read as the number 1.
    return ReplaceAll(" " + op + " ", op, text);
}

std::string BracketLogicSides(const std::string& text, const std::string& op) {
    const size_t at = text.find(op);
    if (op.empty() || at == std::string::npos)
        return text;
    // With "=>" the text "1 ^ 2 => 3" becomes "(1 ^ 2 ) => ( 3)", which gives the three tokens
    // Logic::Create asks for.
    return "(" + text.substr(0, at) + ") " + op + " (" + text.substr(at + op.size()) + ")";
}

std::shared_ptr<Clause> Clause::Create(const std::string& text) {
    auto clause = std::make_shared<Clause>();
    clause->Parse(text);
    if (!clause->valid_)
        return nullptr;
    return clause;
}

void Clause::Fail(const std::string& line) {
    valid_ = false;
    terms_.clear();
    subclauses_.clear();
    Log(line);
}

void Clause::Parse(const std::string& original) {
    valid_ = !original.empty();
    if (!valid_)
        return;
    const std::string text = StripOuterParentheses(original);
    const std::vector<std::string> a = LogicTokens(text);

    std::vector<std::string> b;
    b.reserve(a.size());
    // Two tokens such as "! 5" are left apart; joined they would equal the text again and end in
    // "Failed 3".
    if (a.size() >= 3) {
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] != "!") {
                b.push_back(a[i]);
            } else if (i + 1 < a.size()) {
                b.push_back("! " + a[i + 1]);
                ++i;
            } else {
                Fail("Failed 1: " + text);
                return;
            }
        }
    } else {
        b = a;
    }

    const auto& operators = LogicOperatorTable();
    for (const std::string& token : b) {
        const std::string t = StripOuterParentheses(token);
        int64_t number = 0;
        // ReadLeadingNumber ignores what follows the digits, so "3 | 4" would pass as 3; the test
        // for a blank sends it on to be parsed as a clause.
        if (t.find(' ') == std::string::npos && ReadLeadingNumber(t, number)) {
            terms_.push_back(number);
        } else if (const auto op = operators.find(t); op != operators.end()) {
            // One clause holds one kind of operator: "1 ^ 2 | 3" fails, "1 ^ (2 | 3)" does not.
            if (type_ == ectNone)
                type_ = op->second;
            else if (type_ != op->second) {
                Fail("Failed 2: " + text);
                return;
            }
        } else if (t == text) {
            // Parsing a token equal to the whole text again would recurse without end.
            Fail("Failed 3: " + text);
            return;
        } else if (!t.empty()) {
            std::shared_ptr<Clause> sub = Create(t);
            if (!sub) {
                Fail("Failed 4: " + text);
                return;
            }
            subclauses_.push_back(std::move(sub));
        }
    }
    MergeSameType();
    // Operators without operands, such as a lone "^", are invalid and leave no log line.
    valid_ = !terms_.empty() || !subclauses_.empty();
}

// Grouping does not matter within AND or within OR, so "(1 ^ 2) ^ 3" ends as the terms 3, 1, 2.
void Clause::MergeSameType() {
    if (type_ != ectAnd && type_ != ectOr)
        return;
    for (size_t i = 0; i < subclauses_.size();) {
        const std::shared_ptr<Clause> sub = subclauses_[i];
        if (!sub || sub->type_ != type_ || sub.get() == this) {
            ++i;
            continue;
        }
        // i stays put after the erase, as the next subclause moves into its place; the ones
        // appended below are checked in turn.
        subclauses_.erase(subclauses_.begin() + static_cast<std::ptrdiff_t>(i));
        terms_.insert(terms_.end(), sub->terms_.begin(), sub->terms_.end());
        subclauses_.insert(subclauses_.end(), sub->subclauses_.begin(), sub->subclauses_.end());
        // Kept marks move with the terms, or Expand could replace in the parent what the child had
        // to keep.
        for (int64_t kept : sub->keptTerms_)
            KeepTerm(kept);
    }
}

void Clause::KeepTerm(int64_t term) {
    if (!IsKeptTerm(term))
        keptTerms_.push_back(term);
}

bool Clause::IsKeptTerm(int64_t term) const {
    return std::find(keptTerms_.begin(), keptTerms_.end(), term) != keptTerms_.end();
}

void Clause::Expand(const std::map<int64_t, std::shared_ptr<Logic>>& index, int32_t depth) {
    // The definition walk before expansion keeps every path within MaxLogicDepth; this bound
    // only guards against a tree that reached here some other way.
    if (expanded_ || depth > 4 * MaxLogicDepth)
        return;
    expanded_ = true;
    for (size_t i = 0; i < terms_.size();) {
        const int64_t term = terms_[i];
        const auto found = IsKeptTerm(term) ? index.end() : index.find(term);
        // Only a definition takes the place of a term; the id of a rule, an unknown id or a
        // reference to this very clause stays a term.
        if (found != index.end() && found->second && found->second->GetType() == ectNone && found->second->GetLeft() &&
            found->second->GetLeft().get() != this) {
            subclauses_.push_back(found->second->GetLeft());
            terms_.erase(terms_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (size_t i = 0; i < subclauses_.size(); ++i) {
        // A copy: expanding a shared clause never changes this list, but keep the child alive.
        const std::shared_ptr<Clause> sub = subclauses_[i];
        if (sub)
            sub->Expand(index, depth + 1);
    }
    // A definition put in above can have this clause's type, so merge again: with 7 defined as "1
    // ^ 2", "7 ^ 3" ends as the terms 3, 1, 2.
    MergeSameType();
    if (terms_.empty() && subclauses_.size() == 1 && subclauses_.front().get() != this) {
        const std::shared_ptr<Clause> only = subclauses_.front();
        type_ = only->type_;
        terms_ = only->terms_;
        subclauses_ = only->subclauses_;
        for (int64_t kept : only->keptTerms_)
            KeepTerm(kept);
    }
}

bool Clause::Evaluate(const std::vector<int64_t>& facts) {
    Memo memo;
    return EvaluateWith(facts, memo);
}

bool Clause::EvaluateWith(const std::vector<int64_t>& facts, Memo& memo) {
    if (const auto known = memo.find(this); known != memo.end())
        return known->second;
    const auto holds = [&facts](int64_t term) { return std::find(facts.begin(), facts.end(), term) != facts.end(); };
    bool value = false;
    if (!valid_) {
        value = false;
    } else if (type_ == ectNone) {
        // Without an operator there must be exactly one operand; "1 2" parses, but is logged here
        // and counts as false.
        if (terms_.size() == 1 && subclauses_.empty()) {
            value = holds(terms_.front());
        } else if (terms_.empty() && subclauses_.size() == 1) {
            value = subclauses_.front()->EvaluateWith(facts, memo);
        } else {
            Log("We should never see this ectNone error");
        }
    } else if (type_ == ectAnd) {
        // all_of is true for no terms, so an AND of subclauses alone is decided by them.
        value = std::all_of(terms_.begin(), terms_.end(), holds);
        for (const auto& sub : subclauses_)
            value = sub->EvaluateWith(facts, memo) && value;
    } else if (type_ == ectOr) {
        value = std::any_of(terms_.begin(), terms_.end(), holds);
        for (size_t i = 0; !value && i < subclauses_.size(); ++i)
            value = subclauses_[i]->EvaluateWith(facts, memo);
    } else if (type_ == ectNot) {
        if (terms_.size() == 1 && subclauses_.empty()) {
            value = !holds(terms_.front());
        } else if (terms_.empty() && subclauses_.size() == 1) {
            value = !subclauses_.front()->EvaluateWith(facts, memo);
        } else {
            Log("We should never see ectNot error");
        }
    }
    // Stored only once the value is known, so a cycle among clauses would recurse without end;
    // kept terms are there to prevent one.
    memo[this] = value;
    return value;
}
