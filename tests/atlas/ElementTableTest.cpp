// The element table: look-up and creation, highlights and their hooks, reset, destroy and the
// visible set.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "AtlasTestSupport.h"
#include "tools/atlasgen/TableWriters.h"

namespace {

// Compares all four channels exactly, alpha included, with no tolerance.
bool SameColor(const ColorRGBA& color, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    return color.red == red && color.green == green && color.blue == blue && color.alpha == alpha;
}

// Fake root document and key form: the texts they were given last.
struct FakeHooks {
    // No value means the hook was not called, while an empty string means it was called with empty
    // text. The tests below rely on telling the two apart.
    std::optional<std::string> hover;
    std::optional<std::string> keyForm;

    // The hooks capture this, so the object must stay in place and outlive the calls made through
    // them. Without withKeyForm the key form hook is left as it was, not cleared.
    void Install(bool withKeyForm) {
        GetAtlasHooks().hoverText = [this](const std::string& text) { hover = text; };
        if (withKeyForm)
            GetAtlasHooks().keyFormText = [this](const std::string& text) { keyForm = text; };
    }
};

using ElementTableTest = AtlasTablesTest;

TEST_F(ElementTableTest, LookupCreatesOnlyWhenAskedAndOnce) {
    EXPECT_EQ(Element::Lookup(42, false), nullptr);
    EXPECT_TRUE(AllElements().empty());
    EXPECT_TRUE(ElementTable().empty());

    Element* first = Element::Lookup(42, true);
    ASSERT_NE(first, nullptr);
    // Asking to create an id that exists gives back the same pointer, so the list below still
    // holds one element.
    EXPECT_EQ(Element::Lookup(42, true), first);
    EXPECT_EQ(Element::Lookup(42, false), first);
    EXPECT_EQ(AllElements(), std::vector<Element*>{first});
    EXPECT_EQ(first->id, 42);
}

TEST_F(ElementTableTest, NewElementIsGreyAndResetMakesItWhiteAndOffKeepingHighlights) {
    Element* element = Element::Lookup(7, true);
    EXPECT_TRUE(SameColor(element->color, 168, 168, 168, 255));
    EXPECT_TRUE(SameColor(element->defaultColor, 255, 255, 255, 255));
    EXPECT_EQ(element->layer, -1);
    EXPECT_FALSE(element->shownLeft || element->shownRight || element->highlighted);
    // The box starts inverted, its minimum far above its maximum, so it reads as empty until real
    // bounds are put in.
    EXPECT_EQ(element->boundsMin[0], 3.4028234663852886e38);
    EXPECT_EQ(element->boundsMax[2], -3.4028234663852886e38);

    FakeHooks hooks;
    // Highlight does nothing while no hover text hook is set, so without this line the highlight
    // checks after the reset would fail.
    hooks.Install(false);
    Element::Highlight(element, false);
    element->shownLeft = true;
    element->shownRight = true;
    // Both counters are read after Highlight, which raises the highlight counter itself, so the
    // differences checked below come from ResetAll alone.
    const int32_t visibility = VisibilityCounter.load();
    const int32_t highlight = HighlightCounter.load();
    Element::ResetAll();
    EXPECT_TRUE(SameColor(element->color, 255, 255, 255, 255));
    EXPECT_FALSE(element->shownLeft || element->shownRight);
    EXPECT_TRUE(element->highlighted);
    EXPECT_EQ(HighlightedElements().count(element), 1u);
    EXPECT_EQ(VisibilityCounter.load(), visibility + 1);
    // The highlight counter goes up although the highlight itself survives the reset.
    EXPECT_EQ(HighlightCounter.load(), highlight + 1);
}

TEST_F(ElementTableTest, HighlightBeforeTheRootDocumentChangesNothing) {
    Element* element = Element::Lookup(7, true);
    const int32_t highlight = HighlightCounter.load();
    // This test sets no hover text hook, which stands for the root document not being there yet.
    // The null call after it must be harmless as well.
    Element::Highlight(element, true);
    Element::Highlight(nullptr, true);
    EXPECT_FALSE(element->highlighted);
    EXPECT_TRUE(HighlightedElements().empty());
    EXPECT_EQ(HighlightCounter.load(), highlight);
}

TEST_F(ElementTableTest, HighlightFlagsCountsAndShowsTheNameWhenAskedAndKnown) {
    struct Case {
        bool showName;
        bool named;
        bool keyForm;
        // True only where showName and named both are. With {true, false, true, false} a name is
        // asked for but no record exists, so neither hook may be called.
        bool textsSet;
    };
    const Case cases[] = {
        {true, true, true, true},   {true, true, false, true},    {false, true, true, false},
        {true, false, true, false}, {false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "showName " << c.showName << " named " << c.named << " keyForm "
                                        << c.keyForm);
        ForgetAtlasTables();
        FakeHooks hooks;
        hooks.Install(c.keyForm);
        // The record lives on the stack for one round and the element holds a plain pointer to it,
        // hence the reset of nameRecord at the end of the loop body.
        StructureNameRecord record{9, true, "Parotid gland", "parotid", {}, nullptr};
        Element* element = Element::Lookup(9, true);
        if (c.named)
            element->nameRecord = &record;
        const int32_t highlight = HighlightCounter.load();
        Element::Highlight(element, c.showName);
        EXPECT_TRUE(element->highlighted);
        EXPECT_EQ(HighlightedElements().count(element), 1u);
        EXPECT_EQ(HighlightCounter.load(), highlight + 1);
        EXPECT_EQ(hooks.hover, c.textsSet ? std::optional<std::string>("Parotid gland") : std::nullopt);
        // A missing key form hook must not keep the hover text or the highlight from being set.
        EXPECT_EQ(hooks.keyForm, c.textsSet && c.keyForm ? std::optional<std::string>("Parotid gland") : std::nullopt);
        element->nameRecord = nullptr;
    }
}

TEST_F(ElementTableTest, ClearHighlightsEmptiesFlagsSetAndTextsAndRaisesOnlyWhenAsked) {
    for (bool raise : {false, true}) {
        SCOPED_TRACE(raise);
        ForgetAtlasTables();
        FakeHooks hooks;
        hooks.Install(true);
        Element* a = Element::Lookup(1, true);
        Element* b = Element::Lookup(2, true);
        Element::Highlight(a, false);
        Element::Highlight(b, false);
        // Highlight was called with showName false and wrote no text, so these are filled in by
        // hand. Finding them empty afterwards proves that ClearHighlights called both hooks.
        hooks.hover = "Brain";
        hooks.keyForm = "Brain";
        const int32_t highlight = HighlightCounter.load();
        Element::ClearHighlights(raise);
        EXPECT_FALSE(a->highlighted || b->highlighted);
        EXPECT_TRUE(HighlightedElements().empty());
        // Two elements are cleared, yet the counter rises by one at most: once per call, and not
        // at all when raise is false.
        EXPECT_EQ(HighlightCounter.load(), highlight + (raise ? 1 : 0));
        EXPECT_EQ(hooks.hover, "");
        EXPECT_EQ(hooks.keyForm, "");
    }
}

TEST_F(ElementTableTest, ClearHighlightsBeforeTheRootDocumentChangesNothing) {
    FakeHooks hooks;
    hooks.Install(false);
    Element* element = Element::Lookup(1, true);
    Element::Highlight(element, false);
    // The hook is taken away only now because Highlight above needed it. ClearHighlights then
    // leaves both the flag and the set alone, even when told to raise.
    GetAtlasHooks().hoverText = nullptr;
    Element::ClearHighlights(true);
    EXPECT_TRUE(element->highlighted);
    EXPECT_EQ(HighlightedElements().size(), 1u);
}

TEST_F(ElementTableTest, DestroyRemovesExactlyTheElementEverywhere) {
    std::vector<Element*> elements;
    for (int32_t id = 1; id <= 5; ++id)
        elements.push_back(Element::Lookup(id, true));
    // Index 2 holds id 3, the id looked up after the destroy.
    Element* doomed = elements[2];
    // The layer field agrees with the element's place in ElementLayers below, where both elements
    // stand in the list at index 1.
    doomed->layer = 1;
    elements[1]->layer = 1;
    // The doomed element is entered twice to show that only the first entry is taken out: of {2,
    // 3, 4, 3} by id, {2, 4, 3} remains.
    ModelElements() = {elements[1], doomed, elements[3], doomed};
    ElementLayers() = {{}, {elements[1], doomed}, {elements[3]}};
    FakeHooks hooks;
    hooks.Install(false);
    Element::Highlight(doomed, false);
    VisibleElements().insert(doomed);
    VisibleElements().insert(elements[0]);
    // Null entries are enough to make the three containers non-empty, so the check that Destroy
    // empties them means something.
    doomed->models.push_back(nullptr);
    doomed->outlineIndex[1][2].push_back(nullptr);
    doomed->outlines.push_back(nullptr);

    // Destroy takes the element out of the tables and empties it but does not free it. The test
    // still reads it afterwards and deletes it itself.
    Element::Destroy(doomed);
    EXPECT_EQ(Element::Lookup(3, false), nullptr);
    EXPECT_EQ(AllElements(), (std::vector<Element*>{elements[0], elements[1], elements[3], elements[4]}));
    // Removed at the first place it was found; a second entry would be a fault elsewhere.
    EXPECT_EQ(ModelElements(), (std::vector<Element*>{elements[1], elements[3], doomed}));
    EXPECT_EQ(ElementLayers()[1], std::vector<Element*>{elements[1]});
    EXPECT_EQ(ElementLayers()[2], std::vector<Element*>{elements[3]});
    EXPECT_EQ(VisibleElements().count(doomed), 0u);
    EXPECT_EQ(VisibleElements().count(elements[0]), 1u);
    EXPECT_TRUE(HighlightedElements().empty());
    EXPECT_TRUE(doomed->models.empty() && doomed->outlineIndex.empty() && doomed->outlines.empty());
    // The second entry still points to the doomed element, so the list is emptied before the
    // delete to leave no dangling pointer behind.
    ModelElements().clear();
    delete doomed;
    Element::Destroy(nullptr);
}

TEST_F(ElementTableTest, VisibleSetIsRebuiltOnlyWhenTheCounterMoved) {
    Element* left = Element::Lookup(1, true);
    Element* right = Element::Lookup(2, true);
    Element* off = Element::Lookup(3, true);
    left->shownLeft = true;
    right->shownRight = true;
    // Changing the flags alone is not enough: the call compares the counter, finds it unmoved and
    // leaves the set empty.
    Element::UpdateVisibleSet();
    EXPECT_TRUE(VisibleElements().empty()) << "the counter did not move";

    VisibilityCounter.fetch_add(1);
    Element::UpdateVisibleSet();
    // Being shown on either side puts an element in the set.
    EXPECT_EQ(VisibleElements(), (std::unordered_set<Element*>{left, right}));

    off->shownLeft = true;
    left->shownLeft = false;
    Element::UpdateVisibleSet();
    EXPECT_EQ(VisibleElements(), (std::unordered_set<Element*>{left, right})) << "a restored view lags";
    VisibilityCounter.fetch_add(1);
    Element::UpdateVisibleSet();
    // The set is rebuilt from the flags rather than added to, so left drops out as off comes in.
    EXPECT_EQ(VisibleElements(), (std::unordered_set<Element*>{right, off}));
}

TEST_F(ElementTableTest, ElementMadeBeforeTheDiagnosticInformationGetsItsRecordLater) {
    Element* element = Element::Lookup(1005, true);
    EXPECT_EQ(element->diagnosticInfo, nullptr);
    // The table is written only after the element exists, so its record cannot have been found
    // when the element was made.
    WriteTable("diaginfo2.tss", sample_atlas::WriteDiagnosticInfo({{}, {{1005, 0, 0, "Parotid"}}, {}, {}}));
    LoadDiagnosticInfo();
    // Loading does not go through the existing elements. This check uses the pointer already held,
    // because a look-up would fill the record in.
    EXPECT_EQ(element->diagnosticInfo, nullptr);
    // A look-up that creates nothing still attaches the missing record to the element it finds.
    EXPECT_EQ(Element::Lookup(1005, false), element);
    ASSERT_NE(element->diagnosticInfo, nullptr);
    EXPECT_EQ(element->diagnosticInfo->text, "Parotid");
    // The element points at the table's own record, not at a copy.
    EXPECT_EQ(element->diagnosticInfo, GetDiagnosticRecord(1005));
}

} // namespace
