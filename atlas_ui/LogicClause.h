// Clause: one node of a logic statement's condition, parsed from the normalised rule language
// (operands separated by one kind of operator, "!" binding the operand after it), with the
// operator table and the tokenizer the statement and clause parsers share.
//
// Clauses are built and expanded on the logic loader's thread and evaluated on the main
// thread only after the loaded flag was seen (LogicEngine.h); they are never locked.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Logic;

// The code of a clause or statement, with its operator text and keyword in I.tss.
enum ClauseType : int32_t {
    ectNone = 0,    // "", no keyword
    ectAnd = 1,     // "^", "AND"
    ectOr = 2,      // "|", "OR"
    ectNot = 3,     // "!", "NOT"
    ectImplies = 4, // "=>", "IMPLIES"
    ectEquals = 5,  // "==", "EQUALS"
};

// The six operator texts (the empty one included) and their codes; filled once, never changed.
const std::map<std::string, ClauseType>& LogicOperatorTable();

// Deeper parentheses or definition chains are refused: the parsers and the expansion recurse
// once per level.
inline constexpr int32_t MaxLogicDepth = 256;

// The next token from position: a parenthesised group (its inner text; scanning continues behind
// its match) or a run up to white space, "(" or the end. False at the end and for a "(" without
// its match, which ends tokenizing.
bool NextLogicToken(std::string::const_iterator& position, std::string::const_iterator end, std::string& token);
// Every token of the text.
std::vector<std::string> LogicTokens(const std::string& text);
// s without one enclosing pair when the "(" at 0 is closed by the last character, else s.
std::string StripOuterParentheses(const std::string& s);
// Every occurrence of op with a blank on each side.
std::string PadLogicOperator(const std::string& text, const std::string& op);
// "(" before ") " op " (" after ")" around the first occurrence of op; text unchanged without one.
std::string BracketLogicSides(const std::string& text, const std::string& op);

class Clause {
  public:
    // The parsed clause, null when invalid (the failure lines are logged).
    static std::shared_ptr<Clause> Create(const std::string& text);

    // Replaces terms naming a definition of the index by its clause (shared), expands the
    // subclauses, merges and collapses. A clause already expanded is left as it is, so a shared
    // definition is expanded once.
    void Expand(const std::map<int64_t, std::shared_ptr<Logic>>& index, int32_t depth);
    // Whether the clause holds for the facts.
    bool Evaluate(const std::vector<int64_t>& facts);

    // A reference that stays a plain term at expansion (a cycle or a chain too deep).
    void KeepTerm(int64_t term);
    bool IsKeptTerm(int64_t term) const;

    bool IsValid() const { return valid_; }
    ClauseType GetType() const { return type_; }
    const std::vector<int64_t>& GetTerms() const { return terms_; }
    const std::vector<std::shared_ptr<Clause>>& GetSubclauses() const { return subclauses_; }

  private:
    using Memo = std::unordered_map<const Clause*, bool>;

    // Create's parse: valid, terms, subclauses and type from the text.
    void Parse(const std::string& text);
    void Fail(const std::string& line);
    // Step 6 of the parse and step 3 of the expansion.
    void MergeSameType();
    // A clause reached along several paths (a shared definition) is evaluated once per call.
    bool EvaluateWith(const std::vector<int64_t>& facts, Memo& memo);

    bool valid_ = false;
    std::vector<int64_t> terms_;
    std::vector<std::shared_ptr<Clause>> subclauses_;
    ClauseType type_ = ectNone;
    std::vector<int64_t> keptTerms_;
    bool expanded_ = false;
};
