// The page markup as plain functions: substitutions, line kinds and contents, the address check
// and the confinement of picture names to the program folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "atlas_ui/PageMarkup.h"

namespace {

using testing_support::TempFolder;
using testing_support::WriteFileBytes;

// Checks the page markup functions without a window, mostly through tables of inputs and expected
// results. Page text passes through PreparePageText, SplitPageLines and ParsePageLine in that
// order, and the first two tests cover that path. The last two cover which web addresses may be
// opened and which picture names resolve to a path. Only the picture test touches the disk, in
// temporary folders.
TEST(PageMarkupTest, LinesBecomeTheirItemKindsAndContents) {
    // Markup is found anywhere in a line, and text around it is dropped. One character after the
    // comma is skipped whatever it is, so "12,xLiver" gives id 12 and caption "Liver". An id
    // without digits reads as 0, a missing final ">" is tolerated, and the rule tag is
    // case-sensitive.
    const struct {
        const char* line;
        PageItemKind kind;
        int32_t id;
        const char* address;
        const char* picture;
        const char* text;
        bool hasCaption;
    } cases[] = {
        {"plain words", PageItemKind::Text, 0, "", "", "plain words", false},
        {"<{77}>", PageItemKind::ElementLink, 77, "", "", "", false},
        {"\t<{77, Kidney}>", PageItemKind::ElementLink, 77, "", "", "Kidney", true},
        {"before <{12,xLiver}> after", PageItemKind::ElementLink, 12, "", "", "Liver", true},
        {"<{ 5}", PageItemKind::ElementLink, 5, "", "", "", false},
        {"<[{page.htm, Atlas home}]>", PageItemKind::AddressLink, 0, "page.htm", "", "Atlas home", true},
        {"<([pics/a.png])>", PageItemKind::Picture, 0, "", "pics/a.png", "", false},
        {"text <HR> more", PageItemKind::Rule, 0, "", "", "", false},
        // The element-link test runs first.
        {"<{3}> <HR>", PageItemKind::ElementLink, 3, "", "", "", false},
        {"<hr>", PageItemKind::Text, 0, "", "", "<hr>", false},
        {"<{abc}>", PageItemKind::ElementLink, 0, "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const PageLine parsed = ParsePageLine(c.line);
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(parsed.elementId, c.id);
        EXPECT_EQ(parsed.address, c.address);
        EXPECT_EQ(parsed.picture, c.picture);
        EXPECT_EQ(parsed.text, c.text);
        EXPECT_EQ(parsed.hasCaption, c.hasCaption);
    }
}

TEST(PageMarkupTest, SubstitutionsAndLineSplit) {
    // Break tags in either case become line ends, so one string yields three lines.
    EXPECT_EQ(SplitPageLines(PreparePageText("A<br>B<BR>C")), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(PreparePageText("\t\t\tX"), "\tX");
    // Tabs shrink in groups of three: six become two.
    EXPECT_EQ(PreparePageText("\t\t\t\t\t\tX"), "\t\tX");
    // An empty line in the middle is kept, but a final line end adds no extra line.
    EXPECT_EQ(SplitPageLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitPageLines("").empty());
    EXPECT_EQ(ElementLinkText("Kidney"), "\tKidney");
    // A tab already present is not doubled, and empty text stays empty.
    EXPECT_EQ(ElementLinkText("\tKidney"), "\tKidney");
    EXPECT_EQ(ElementLinkText(""), "");
    const std::vector<std::string> waiting = SplitPageLines(PreparePageText(WaitingPageText(42)));
    ASSERT_GE(waiting.size(), 6u);
    EXPECT_EQ(waiting[0], "Name");
    EXPECT_EQ(waiting[1], "\t<{42}>");
    EXPECT_EQ(waiting[3], "<HR>");
    EXPECT_EQ(waiting[5], "Please wait while we retrieve the information you requested. ");
}

TEST(PageMarkupTest, OnlyWebAddressesWithAHostMayBeOpened) {
    // The scheme is compared without regard to case and must be followed by a host, which may end
    // at a question mark. A space inside the path is accepted but one before the scheme is not.
    const struct {
        const char* address;
        bool openable;
    } cases[] = {
        {"https://example.org/a b", true},
        {"http://example.org", true},
        {"HTTPS://Example.org/x", true},
        {"http://host?q=1", true},
        {"file:///etc/passwd", false},
        {"/bin/sh", false},
        {"javascript:alert(1)", false},
        {"http:", false},
        {"http://", false},
        {"https:///path", false},
        {"page.htm", false},
        {"", false},
        {" https://example.org", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOpenableWebAddress(c.address), c.openable) << c.address;
}

TEST(PageMarkupTest, PictureNamesStayInsideTheProgramFolder) {
    TempFolder outside;
    TempFolder folder;
    WriteFileBytes(folder / "pics/a.png", "png");
    // The file really exists behind the link, so "escape/x.png" is refused for where it leads and
    // not for being missing.
    WriteFileBytes(outside / "x.png", "png");
    std::filesystem::create_symlink(outside.Path(), folder / "escape");
    // Backslashes count as separators, and a file need not exist to be allowed. Going up is
    // refused even when the result would stay inside, as with "pics\..\a.png".
    const struct {
        const char* name;
        bool allowed;
    } cases[] = {
        {"pics/a.png", true},
        {"pics\\a.png", true},
        {"pics/missing.png", true},
        {"../../etc/passwd", false},
        {"/abs/x.png", false},
        {"\\abs\\x.png", false},
        {"C:/x.png", false},
        {"pics/../../x.png", false},
        {"pics\\..\\a.png", false},
        {"escape/x.png", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> path = ConfinedPicturePath(c.name, folder.Path());
        EXPECT_EQ(path.has_value(), c.allowed);
    }
    // A refusal becomes an empty string here, so it fails the comparison instead of throwing.
    EXPECT_EQ(ConfinedPicturePath("pics/a.png", folder.Path()).value_or(""), folder / "pics/a.png");
}

} // namespace
