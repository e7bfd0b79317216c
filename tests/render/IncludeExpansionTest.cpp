/*
 * Checks how shader text has its include directives replaced by the bodies of headers loaded from
 * XML. Each test loads headers into a fresh manager, expands a text for one stage, and compares
 * the result and the log. Expansion works in passes, so text brought in by one header can name
 * another, and what cannot be resolved stays in the text and is logged.
 */
#include <gtest/gtest.h>

#include "TestLog.h"
#include "foundation/StringHelpers.h"
#include "render/ShaderManager.h"

namespace {

using Stage = ShaderManager::Stage;

std::string Header(const std::string& name, const std::string& vertex, const std::string& fragment) {
    // CDATA lets the quotes and line breaks of the directives through unescaped, as long as the
    // text does not contain the closing "]]>".
    return "<Shader Name=\"" + name + "\" Type=\"Header\"><Vert><![CDATA[" + vertex + "]]></Vert><Frag><![CDATA[" +
           fragment + "]]></Frag></Shader>";
}

class IncludeExpansionTest : public ::testing::Test {
  protected:
    // Declared before the manager, so it is built first and destroyed last.
    testing_support::TestLog log_;
    ShaderManager manager_;
};

TEST_F(IncludeExpansionTest, NestedIncludesExpandWhateverTheOrder) {
    // The including header is read before the header it includes.
    ASSERT_TRUE(manager_.LoadXml(Header("Tess", "//@include \"Version\"\nvoid tess() {}", "")));
    ASSERT_TRUE(manager_.LoadXml(Header("Version", "#version 120", "#version 120")));
    // Each directive turns into a line break, the header's text and another line break. Replacing
    // Tess and then Version therefore stacks three breaks before "#version 120".
    EXPECT_EQ(manager_.ExpandIncludes("\n//@include \"Tess\"\nvoid main() {}\n", Stage::Vertex, "P"),
              "\n\n\n#version 120\n\nvoid tess() {}\n\nvoid main() {}\n");
    // Each stage takes the same stage of the named header.
    EXPECT_EQ(manager_.ExpandIncludes("//@include \"Tess\"", Stage::Fragment, "P"), "\n\n");
    EXPECT_EQ(log_.Text().find("Shader Include Unresolved"), std::string::npos);
}

TEST_F(IncludeExpansionTest, EveryOccurrenceOfADirectiveIsReplaced) {
    ASSERT_TRUE(manager_.LoadXml(Header("A", "a", "a")));
    EXPECT_EQ(manager_.ExpandIncludes("//@include \"A\" //@include \"A\"", Stage::Vertex, "P"), "\na\n \na\n");
}

TEST_F(IncludeExpansionTest, UnresolvedDirectivesStayAndAreLoggedOnce) {
    ASSERT_TRUE(manager_.LoadXml(Header("Known", "known", "known")));
    // The directive for Open lacks its closing quote. It must end with its line; a search for the
    // next quote would run into the following directive and swallow it.
    const std::string text = "//@include \"Unknown\"\n//@include \"Unknown\"\n//@include \"Known\"\n"
                             "//@include \"Open\n//@include \"Known\"\n";
    const std::string expanded = manager_.ExpandIncludes(text, Stage::Fragment, "Program");
    EXPECT_EQ(expanded, "//@include \"Unknown\"\n//@include \"Unknown\"\n\nknown\n\n//@include \"Open\n\nknown\n\n");
    const std::string log = log_.Text();
    EXPECT_EQ(CountOccurrences(log, "Shader Include Unresolved: Program: //@include \"Unknown\"\n"), 1) << log;
    EXPECT_EQ(CountOccurrences(log, "Shader Include Unresolved: Program: //@include \"Open\n"), 1) << log;
    EXPECT_EQ(CountOccurrences(log, "Shader Include Unresolved"), 2) << log;
}

TEST_F(IncludeExpansionTest, ASelfIncludingHeaderStopsAfterSixteenPasses) {
    ASSERT_TRUE(manager_.LoadXml(Header("Loop", "", "x //@include \"Loop\"")));
    const std::string expanded = manager_.ExpandIncludes("//@include \"Loop\"", Stage::Fragment, "P");
    // Each pass adds one "x " and brings back one directive, so sixteen passes leave sixteen marks
    // and a single directive to log.
    EXPECT_EQ(CountOccurrences(expanded, "x "), 16);
    EXPECT_EQ(CountOccurrences(expanded, "//@include \"Loop\""), 1);
    EXPECT_EQ(CountOccurrences(log_.Text(), "Shader Include Unresolved: P: //@include \"Loop\""), 1);
}

TEST_F(IncludeExpansionTest, TwoHeadersIncludingEachOtherStop) {
    ASSERT_TRUE(manager_.LoadXml(Header("A", "a //@include \"B\"", "")));
    ASSERT_TRUE(manager_.LoadXml(Header("B", "b //@include \"A\"", "")));
    const std::string expanded = manager_.ExpandIncludes("//@include \"A\"", Stage::Vertex, "P");
    // Replacing A leaves a directive for B and the other way round, so there is one directive in
    // the text after any pass.
    EXPECT_EQ(CountOccurrences(expanded, "//@include"), 1);
    EXPECT_EQ(CountOccurrences(log_.Text(), "Shader Include Unresolved"), 1);
}

} // namespace
