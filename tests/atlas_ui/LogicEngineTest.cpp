// The logic engine as plain objects: normalising and parsing statement texts, the tokenizer,
// expansion over definitions (shared, cyclic, deep), and evaluation against facts.
#include <gtest/gtest.h>

#include <algorithm>

#include "LogicTestSupport.h"
#include "TestLog.h"
#include "tools/atlasgen/SampleAnatomy.h"

namespace {

// Occurrences of the line in the log text.
size_t CountLines(const std::string& log, const std::string& line) {
    // Matches may lie anywhere in the text, not just on whole lines, and do not overlap, since
    // each search resumes after the last match. The line must not be empty: the position would
    // then stop advancing and the loop would not end.
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size()))
        ++count;
    return count;
}

// One row of the statement table: the text goes in, and the other fields say what the engine
// should make of it. For a text that is not accepted, left and right are not looked at.
struct StatementCase {
    const char* text;
    // Empty: not checked.
    const char* normalised;
    // What AddStatement must return. False also means that no statement is kept.
    bool accepted;
    // After expansion; empty when dropped.
    const char* left;
    // "null" stands for a definition, which has no right side.
    const char* right;
    // In this order; none when empty.
    std::vector<const char*> lines;
};

const std::vector<StatementCase>& StatementCases() {
    // Shapes read as type, then terms in braces, then subclauses in square brackets: "(1 ^ 2) | 3"
    // gives "Or{3}[And{1,2}]". Without the parentheses the same text fails, because one level
    // cannot mix two operators. Numbers are read up to the first other character, so "12AB" is 12,
    // and a value too large for 64 bits is held at 9223372036854775807.
    static const std::vector<StatementCase> cases = {
        {"100 AND 200 IMPLIES 300", "(100 ^ 200) => (300)", true, "And{100,200}", "None{300}", {}},
        {"(1 ^ 2) | 3 IMPLIES 4", "", true, "Or{3}[And{1,2}]", "None{4}", {}},
        {"1 ^ 2 | 3 IMPLIES 4", "", false, "", "", {"Failed 2: 1 ^ 2 | 3"}},
        {"1 ^ NOT 2 IMPLIES 3", "", true, "And{1}[Not{2}]", "None{3}", {}},
        {"NOT 5 IMPLIES 6", "", true, "Not{5}", "None{6}", {}},
        {"1 ^ 2 ^ NOT IMPLIES 3", "", false, "", "", {"Failed 1: 1 ^ 2 ^ !"}},
        {"ABC IMPLIES 1", "", false, "", "", {"Failed 3: ABC"}},
        {"1 ^ ABC IMPLIES 2", "", false, "", "", {"Failed 3: ABC", "Failed 4: 1 ^ ABC"}},
        {"1 2 IMPLIES 3", "", true, "None{1,2}", "None{3}", {}},
        // The lower-case word survives to the upper-casing and is then an unknown operand.
        {"1 and 2 IMPLIES 3", "(1 AND 2) => (3)", false, "", "", {"Failed 3: AND", "Failed 4: 1 AND 2"}},
        {"1 IMPLIES 2 IMPLIES 3", "", false, "", "", {}},
        {"1 IMPLIES 2 EQUALS 3", "", false, "", "", {}},
        {"(1 ^ 2 IMPLIES 3", "", false, "", "", {}},
        {"1 ^ 2) IMPLIES 3", "", false, "", "", {}},
        {"((1 ^ 2)) IMPLIES 3", "", true, "And{1,2}", "None{3}", {}},
        {"12AB IMPLIES 3", "", true, "None{12}", "None{3}", {}},
        {"1 ^ 2 ^ 3", "", true, "And{1,2,3}", "null", {}},
        // Every operator is padded, however long the text has grown.
        {"1^2^3^4^5^6 IMPLIES 7", "", true, "And{1,2,3,4,5,6}", "None{7}", {}},
        {"1\r\n^ 2 EQUALS\n3", "(1 ^ 2) == (3)", true, "And{1,2}", "None{3}", {}},
        {"-9223372036854775808 OR 9223372036854775807 IMPLIES 99999999999999999999",
         "",
         true,
         "Or{-9223372036854775808,9223372036854775807}",
         "None{9223372036854775807}",
         {}},
        {"^ | ! => ==", "", false, "", "", {}},
        {"() IMPLIES 1", "", false, "", "", {}},
    };
    return cases;
}

TEST_F(LogicEngineTest, StatementsNormaliseParseAndLogAsTheTableSays) {
    for (const StatementCase& c : StatementCases()) {
        SCOPED_TRACE(c.text);
        // Rows share the engine and the record id 7, so each starts from an empty engine.
        // Otherwise the checks for no statement or exactly one would see earlier rows.
        ResetLogicEngineForTesting();
        // Opened for each row, so the text holds only what this row logs.
        testing_support::TestLog log;
        if (*c.normalised) {
            EXPECT_EQ(Intelligence::NormaliseStatement(c.text), c.normalised);
        }
        EXPECT_EQ(Engine().AddStatement(7, c.text), c.accepted);
        Engine().ExpandAll();
        const std::string text = log.Text();
        size_t at = 0;
        // Each search starts just past the previous hit, which enforces the order. When a line is
        // missing the position stays put, so the remaining lines are still checked and reported.
        for (const char* line : c.lines) {
            const size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << text;
            at = found == std::string::npos ? at : found + 1;
        }
        // This covers rejected rows as well: "1 IMPLIES 2 IMPLIES 3" is dropped without any
        // "Failed" line.
        if (c.lines.empty()) {
            EXPECT_EQ(text.find("Failed"), std::string::npos) << text;
        }
        if (!c.accepted) {
            EXPECT_TRUE(Engine().GetStatements().empty());
            continue;
        }
        ASSERT_EQ(Engine().GetStatements().size(), 1u);
        EXPECT_EQ(ClauseShape(Last().GetLeft()), c.left);
        EXPECT_EQ(ClauseShape(Last().GetRight()), c.right);
        // Compares addresses: the index and the statement list must hold the same object, not two
        // equal ones.
        EXPECT_EQ(Engine().GetIndex().at(7).get(), &Last());
    }
}

TEST_F(LogicEngineTest, ARuleIsTypedByItsOperatorAndADefinitionByNone) {
    ASSERT_TRUE(Engine().AddStatement(1, "1 IMPLIES 2"));
    EXPECT_EQ(Last().GetType(), ectImplies);
    ASSERT_TRUE(Engine().AddStatement(2, "1 EQUALS 2"));
    EXPECT_EQ(Last().GetType(), ectEquals);
    // The OR belongs to the clause. The statement's own type comes only from IMPLIES or EQUALS, so
    // this one is a definition.
    ASSERT_TRUE(Engine().AddStatement(3, "1 OR 2"));
    EXPECT_EQ(Last().GetType(), ectNone);
    EXPECT_EQ(LogicOperatorTable().size(), 6u);
    EXPECT_EQ(LogicOperatorTable().at(""), ectNone);
    EXPECT_EQ(LogicOperatorTable().at("=="), ectEquals);
}

TEST_F(LogicEngineTest, DoubleParenthesesCollapseOnlyAtExpansion) {
    ASSERT_TRUE(Engine().AddStatement(1, "((1 ^ 2)) IMPLIES 3"));
    // Parsing turns the extra pair into a None clause with no terms and one subclause. Expansion
    // then replaces such a wrapper with its only child.
    EXPECT_EQ(ClauseShape(Last().GetLeft()), "None{}[And{1,2}]");
    Engine().ExpandAll();
    EXPECT_EQ(ClauseShape(Last().GetLeft()), "And{1,2}");
}

TEST_F(LogicEngineTest, TokenizerAndTextHelpers) {
    // A parenthesised group is one token without its outer pair, and inner pairs stay as they are.
    // The text right after the group starts a new token, as "x" does here, while a stray ")" is an
    // ordinary character, as in "y)z".
    EXPECT_EQ(LogicTokens("  12  (a (b) c)x\t=> y)z"), (std::vector<std::string>{"12", "a (b) c", "x", "=>", "y)z"}));
    // A "(" without its match ends tokenizing.
    EXPECT_EQ(LogicTokens("1 (2 3"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(LogicTokens(""), (std::vector<std::string>{}));
    // The first and last characters are parentheses but belong to different pairs, so nothing may
    // be stripped. Where they do match, one call removes a single layer.
    EXPECT_EQ(StripOuterParentheses("(1) (2)"), "(1) (2)");
    EXPECT_EQ(StripOuterParentheses("((1))"), "(1)");
    EXPECT_EQ(StripOuterParentheses("(1"), "(1");
    EXPECT_EQ(StripOuterParentheses("()"), "");
    EXPECT_EQ(PadLogicOperator("1^2^3", "^"), "1 ^ 2 ^ 3");
    // The text is split at the first operator only, so a second one ends up inside the right side.
    // Without the operator the text comes back unchanged.
    EXPECT_EQ(BracketLogicSides("1 => 2 => 3", "=>"), "(1 ) => ( 2 => 3)");
    EXPECT_EQ(BracketLogicSides("1 ^ 2", "=>"), "1 ^ 2");
}

TEST_F(LogicEngineTest, DefinitionsExpandIntoOneSharedClause) {
    // Statement 50 has no IMPLIES and so defines what 50 means in the others. As a whole side it
    // is replaced by its clause; beside other terms it leaves the term list and becomes a
    // subclause.
    ASSERT_TRUE(Engine().AddStatement(50, "100 OR 200"));
    ASSERT_TRUE(Engine().AddStatement(51, "50 IMPLIES 300"));
    ASSERT_TRUE(Engine().AddStatement(52, "50 AND 7 IMPLIES 301"));
    ASSERT_TRUE(Engine().AddStatement(53, "8 AND 50 IMPLIES 302"));
    Engine().ExpandAll();
    const auto& statements = Engine().GetStatements();
    EXPECT_EQ(ClauseShape(statements[1]->GetLeft()), "Or{100,200}");
    EXPECT_EQ(ClauseShape(statements[2]->GetLeft()), "And{7}[Or{100,200}]");
    const Clause* definition = Engine().GetIndex().at(50)->GetLeft().get();
    // Both rules must point to the very clause of the definition, not to copies. Anything that
    // changes a clause during expansion therefore changes it for every rule that uses it.
    EXPECT_EQ(statements[2]->GetLeft()->GetSubclauses().front().get(), definition);
    EXPECT_EQ(statements[3]->GetLeft()->GetSubclauses().front().get(), definition);
    // Expanding again must change nothing, neither adding the subclause twice nor altering the
    // shared definition.
    Engine().ExpandAll();
    EXPECT_EQ(ClauseShape(statements[2]->GetLeft()), "And{7}[Or{100,200}]");
    EXPECT_EQ(ClauseShape(definition), "Or{100,200}");
}

TEST_F(LogicEngineTest, RecordsSharingAnIdAreAllEvaluatedAndTheIndexHoldsTheLater) {
    ASSERT_TRUE(Engine().AddStatement(9, "1 IMPLIES 2"));
    ASSERT_TRUE(Engine().AddStatement(9, "3 IMPLIES 4"));
    Engine().ExpandAll();
    // Facts 1 and 3 each satisfy one of the two rules with id 9, so both are still evaluated
    // although the index can only reach the second.
    EXPECT_EQ(Engine().Evaluate({1, 3}).size(), 2u);
    EXPECT_EQ(ClauseShape(Engine().GetIndex().at(9)->GetRight()), "None{4}");
}

// One rule with its facts. When applies is false no result is expected, and the two held flags
// have no meaning.
struct EvaluationCase {
    const char* text;
    std::vector<int64_t> facts;
    bool applies;
    bool leftHeld;
    bool rightHeld;
};

TEST_F(LogicEngineTest, RulesApplyAsTheirSidesHold) {
    // IMPLIES applies only from its left side, while EQUALS applies from either: with "100 EQUALS
    // 200", fact 200 alone gives a result whose right side held. Order and repeats of facts make
    // no difference, and a definition such as "1 OR 2" gives no result even when its clause holds.
    const std::vector<EvaluationCase> cases = {
        {"100 AND 200 IMPLIES 300", {100, 200}, true, true, false},
        {"100 AND 200 IMPLIES 300", {100}, false, false, false},
        {"100 AND 200 IMPLIES 300", {200, 5, 100, 100}, true, true, false},
        {"100 EQUALS 200", {200}, true, false, true},
        {"100 EQUALS 200", {100}, true, true, false},
        {"100 IMPLIES 200", {200}, false, false, false},
        {"NOT 5 IMPLIES 6", {}, true, true, false},
        {"NOT 5 IMPLIES 6", {5}, false, false, false},
        {"1 OR (2 AND NOT 3) IMPLIES 9", {2}, true, true, false},
        {"1 OR (2 AND NOT 3) IMPLIES 9", {2, 3}, false, false, false},
        {"1 OR 2", {1}, false, false, false},
    };
    for (const EvaluationCase& c : cases) {
        SCOPED_TRACE(c.text);
        ResetLogicEngineForTesting();
        ASSERT_TRUE(Engine().AddStatement(1, c.text));
        Engine().ExpandAll();
        const std::vector<LogicResult> results = Engine().Evaluate(c.facts);
        // An assertion, since the lines below read results[0].
        ASSERT_EQ(results.size(), c.applies ? 1u : 0u);
        if (!c.applies)
            continue;
        EXPECT_EQ(results[0].leftHeld, c.leftHeld);
        EXPECT_EQ(results[0].rightHeld, c.rightHeld);
        EXPECT_EQ(results[0].statement.get(), &Last());
        EXPECT_EQ(results[0].type, Last().GetType());
    }
}

TEST_F(LogicEngineTest, AMalformedNoneSideNeverAppliesAndLogsAtEachEvaluation) {
    // Two terms without an operator pass the parser as "None{1,2}", so the fault shows only at
    // evaluation. There the side does not hold, even with both facts present, and each of the two
    // calls logs one line.
    ASSERT_TRUE(Engine().AddStatement(1, "1 2 IMPLIES 3"));
    Engine().ExpandAll();
    testing_support::TestLog log;
    EXPECT_TRUE(Engine().Evaluate({1, 2}).empty());
    EXPECT_TRUE(Engine().Evaluate({1}).empty());
    EXPECT_EQ(CountLines(log.Text(), "We should never see this ectNone error"), 2u);
}

TEST_F(LogicEngineTest, TheSampleRulesApplyToTheirStructures) {
    for (const sample_atlas::LogicEntry& rule : sample_atlas::SampleRules())
        ASSERT_TRUE(Engine().AddStatement(rule.id, rule.text)) << rule.text;
    Engine().ExpandAll();
    // 1009 is the direct term and 1005 satisfies the inner Or, so one of its two alternatives is
    // enough. Further down, 2001 alone triggers rule 80012, and adding 2002 stops it.
    std::vector<LogicResult> results = Engine().Evaluate({1005, 1009});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].statement->GetId(), 80010);
    EXPECT_EQ(ClauseShape(results[0].statement->GetLeft()), "And{1009}[Or{1005,1006}]");
    results = Engine().Evaluate({2001});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].statement->GetId(), 80012);
    EXPECT_TRUE(Engine().Evaluate({2001, 2002}).empty());
    results = Engine().Evaluate({104});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].statement->GetId(), 80011);
    EXPECT_TRUE(results[0].rightHeld);
}

TEST_F(LogicEngineTest, CyclicDefinitionsStayTermsWithOneLineEach) {
    testing_support::TestLog log;
    // 50 and 60 name each other and 70 names itself. 80 only leads into the ring, so it gets no
    // cycle line, which the total of three below confirms.
    ASSERT_TRUE(Engine().AddStatement(50, "60 OR 1"));
    ASSERT_TRUE(Engine().AddStatement(60, "50 OR 2"));
    ASSERT_TRUE(Engine().AddStatement(70, "70 ^ 3"));
    ASSERT_TRUE(Engine().AddStatement(80, "4 OR 50"));
    ASSERT_TRUE(Engine().AddStatement(1, "50 IMPLIES 5"));
    ASSERT_TRUE(Engine().AddStatement(2, "70 IMPLIES 6"));
    ASSERT_TRUE(Engine().AddStatement(3, "80 IMPLIES 7"));
    Engine().ExpandAll();
    const std::string text = log.Text();
    // The newline after the id keeps a longer id that starts with the same digits from being
    // counted.
    for (const char* id : {"50", "60", "70"})
        EXPECT_EQ(CountLines(text, std::string("Logic definition cycle: ") + id + "\n"), 1u) << id << "\n" << text;
    EXPECT_EQ(CountLines(text, "Logic definition cycle: "), 3u) << text;
    // 50 is opened once. Its 60 would lead back to 50, so it stays a plain term that a fact can
    // satisfy.
    EXPECT_EQ(ClauseShape(Engine().GetIndex().at(1)->GetLeft()), "Or{60,1}");
    EXPECT_EQ(ClauseShape(Engine().GetIndex().at(2)->GetLeft()), "And{70,3}");
    // A definition outside the cycle still expands into it.
    EXPECT_EQ(ClauseShape(Engine().GetIndex().at(3)->GetLeft()), "Or{4,60,1}");
    // Fact 60 meets the leftover term in both rules. In rule 3 the Or of 50 was merged into the
    // outer Or, since both have the same operator.
    EXPECT_EQ(Engine().Evaluate({60}).size(), 2u) << "rules 1 and 3";
    EXPECT_EQ(Engine().Evaluate({70, 3}).size(), 1u);
    // 2 occurs only in the definition of 60, which was never opened inside a rule, so this fact
    // reaches nothing.
    EXPECT_EQ(Engine().Evaluate({2}).size(), 0u);
}

TEST_F(LogicEngineTest, DefinitionChainsDeeperThanTheLimitAreCut) {
    // 300 definitions, each naming the next: without the cut the expanded clause is 300 deep.
    constexpr int64_t First = 100000;
    for (int64_t i = 0; i < 300; ++i) {
        // Definition i reads "next id AND i+1", for example "100001 AND 1" for the first. The last
        // one is just "300", which ends the chain.
        const std::string next = i + 1 < 300 ? std::to_string(First + i + 1) + " AND " : "";
        ASSERT_TRUE(Engine().AddStatement(First + i, next + std::to_string(i + 1)));
    }
    ASSERT_TRUE(Engine().AddStatement(1, std::to_string(First) + " IMPLIES 9"));
    testing_support::TestLog log;
    Engine().ExpandAll();
    EXPECT_NE(log.Text().find("Logic definition chain too deep: "), std::string::npos) << log.Text();
    std::vector<int64_t> facts;
    for (int64_t i = 1; i <= 300; ++i)
        facts.push_back(i);
    // The cut references stay terms, which the facts do not hold.
    EXPECT_TRUE(Engine().Evaluate(facts).empty());
    // Adds the ids 100001 to 100299 as facts, so whichever reference was left as a term now holds.
    // The test therefore does not depend on where exactly the chain is cut.
    for (int64_t i = 1; i < 300; ++i)
        facts.push_back(First + i);
    EXPECT_EQ(Engine().Evaluate(facts).size(), 1u);
}

TEST_F(LogicEngineTest, StatementsNestedTooDeeplyAreDroppedWithTheirLine) {
    testing_support::TestLog log;
    const std::string deep = std::string(300, '(') + "1" + std::string(300, ')') + " IMPLIES 2";
    EXPECT_FALSE(Engine().AddStatement(42, deep));
    EXPECT_NE(log.Text().find("Logic statement nested too deeply: 42"), std::string::npos);
    // 256 pairs are accepted and 300 are not, so the limit lies between the two. The accepted text
    // still collapses to its single term.
    const std::string deepest = std::string(256, '(') + "1" + std::string(256, ')') + " IMPLIES 2";
    EXPECT_TRUE(Engine().AddStatement(43, deepest));
    Engine().ExpandAll();
    EXPECT_EQ(ClauseShape(Last().GetLeft()), "None{1}");
}

// Shared definitions named twice at every level: a walk along every path would not end.
TEST_F(LogicEngineTest, HostileSharedDefinitionsExpandAndEvaluateOnce) {
    constexpr int64_t First = 5000;
    constexpr int64_t Count = 100;
    // Each level names the next one twice, so 100 levels give 2 to the power of 99 paths to the
    // last. The test can only finish if expansion and evaluation handle each shared clause once.
    for (int64_t i = 0; i < Count; ++i) {
        const std::string next = std::to_string(First + i + 1);
        ASSERT_TRUE(Engine().AddStatement(First + i, i + 1 < Count ? "(" + next + " OR 1) AND (" + next + " OR 2)"
                                                                   : std::string("3 AND NOT 4")));
    }
    ASSERT_TRUE(Engine().AddStatement(1, std::to_string(First) + " IMPLIES 9"));
    Engine().ExpandAll();
    // Fact 3 makes the last definition hold, and that carries up through both Ors of every level.
    // Adding 4 breaks the last one, and with neither 1 nor 2 present every level above fails too.
    EXPECT_EQ(Engine().Evaluate({3}).size(), 1u);
    EXPECT_EQ(Engine().Evaluate({3, 4}).size(), 0u);
    // Here the last definition does not hold, but 1 and 2 satisfy the two Ors at each level by
    // themselves.
    EXPECT_EQ(Engine().Evaluate({1, 2}).size(), 1u);
}

TEST_F(LogicEngineTest, HostileTextsEndWithoutHarm) {
    std::string huge;
    while (huge.size() < 1000000)
        huge += "123456 ^ ";
    huge += "7 IMPLIES 8";
    std::string bytes;
    // Bytes from 128 up are negative where char is signed, and passing those to the
    // character-class functions without a cast is undefined behaviour.
    for (int c = 128; c < 256; ++c)
        bytes += static_cast<char>(c);
    const std::vector<std::string> texts = {
        huge,
        bytes + " IMPLIES 1",
        "1 IMPLIES " + bytes,
        std::string(100000, '(') + "1" + std::string(100000, ')') + " IMPLIES 2",
        std::string(100000, ')') + std::string(100000, '(') + " IMPLIES 2",
        std::string(50000, '!') + " 1 IMPLIES 2",
        "NOT NOT NOT NOT NOT NOT 1 IMPLIES 2",
        "^^^|||!!!=>=>====",
        "",
        "=",
    };
    // The return values are ignored: the texts may be accepted or dropped, as long as every call
    // comes back.
    for (const std::string& text : texts)
        Engine().AddStatement(3, text);
    Engine().ExpandAll();
    // The facts cover the only two distinct terms of the huge chain, 123456 and 7. A single result
    // means that no other text applies beside it.
    const std::vector<LogicResult> results = Engine().Evaluate({7, 123456});
    EXPECT_EQ(results.size(), 1u);
}

} // namespace
