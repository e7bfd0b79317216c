// The layer table L.tss and the structure names snames2.tss, on the sample atlas and on small
// fixtures.
#include <gtest/gtest.h>

#include <filesystem>

#include "AtlasTestSupport.h"
#include "TestLog.h"
#include "tools/atlasgen/SampleAtlasFixture.h"

namespace {

using namespace sample_atlas;
using LayersAndNamesTest = AtlasTablesTest;

// Layers and names are both loaded into the shared element table, which gains an element for an id
// it does not have yet. A name record and its element point at each other, and names can also be
// found by id through a map. AsEntry turns a loaded record back into the writer's form, with the
// searchable flag as 1 or 0, for comparison with what was written. Once names have been loaded,
// another call leaves the records alone and just restores the links, so a test that needs a fresh
// read calls ForgetAtlasTables first.
StructureNameEntry AsEntry(const StructureNameRecord& record) {
    return {record.id, static_cast<uint8_t>(record.searchable ? 1 : 0), record.name, record.searchName,
            record.alternativeNames};
}

TEST_F(LayersAndNamesTest, SampleLayersAndNamesAreTheWrittenOnes) {
    UseProgramFolder(SampleAtlasFixture::Get().ProgramFolder());
    Element::LoadLayers();
    for (const SampleStructure& structure : SampleStructures()) {
        SCOPED_TRACE(structure.name);
        // With false, Lookup does not create a missing element, so a null result shows that the
        // load did not make it.
        const Element* element = Element::Lookup(structure.id, false);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->layer, structure.layer);
    }

    Element::LoadStructureNames();
    const std::vector<StructureNameEntry> written = SampleStructureNames();
    ASSERT_EQ(StructureNameRecords().size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        const StructureNameRecord& record = *StructureNameRecords()[i];
        SCOPED_TRACE(record.name);
        EXPECT_EQ(AsEntry(record), written[i]);
        EXPECT_EQ(GetStructureName(written[i].id), written[i].name);
        EXPECT_EQ(Element::GetStructureSearchName(written[i].id), written[i].searchName);
        Element* element = Element::Lookup(written[i].id, false);
        ASSERT_NE(element, nullptr);
        // Both directions of the link are checked; they agree here because no id in the sample
        // names is repeated.
        EXPECT_EQ(element->nameRecord, &record);
        EXPECT_EQ(record.element, element);
    }
    ASSERT_NE(StructureNames().count(ReferenceOutlineId), 0u);
    EXPECT_FALSE(StructureNames().at(ReferenceOutlineId)->searchable);
    // An unknown id gives an empty string, so callers cannot tell it from a name that is empty.
    EXPECT_EQ(GetStructureName(999999), "");
    EXPECT_EQ(GetStructureSearchName(999999), "");
}

TEST_F(LayersAndNamesTest, LayerCountBeyondThePairsAppliesThePairsPresent) {
    // The header claims 40 pairs but two follow, so the reader has to stop at the end of the data.
    WriteTable("L.tss", WriteLayerTable({{5, 2}, {6, 3}}, 40));
    Element::LoadLayers();
    // The exact count shows that no elements were made for the 38 absent pairs.
    ASSERT_EQ(AllElements().size(), 2u);
    EXPECT_EQ(Element::Lookup(5, false)->layer, 2);
    EXPECT_EQ(Element::Lookup(6, false)->layer, 3);

    // A pair cut in half is not applied.
    ForgetAtlasTables();
    const Bytes bytes = WriteLayerTable({{5, 2}, {6, 3}});
    WriteTable("L.tss", AsString(bytes).substr(0, bytes.size() - 2));
    Element::LoadLayers();
    // Two bytes are gone from the second pair, so element 5 alone is made.
    EXPECT_EQ(AllElements().size(), 1u);
}

TEST_F(LayersAndNamesTest, MissingLayerTableLeavesLayersAndLogsTheScope) {
    // The element is made before the load so that its layer, -1 until a table sets it, can be seen
    // to stay unchanged.
    Element* element = Element::Lookup(5, true);
    testing_support::TestLog log;
    Element::LoadLayers();
    EXPECT_EQ(element->layer, -1);
    const std::string text = log.Text();
    const auto enter = text.find("Layers: Initializing");
    ASSERT_NE(enter, std::string::npos);
    // Searching from one past the first hit demands a second occurrence of the same text.
    EXPECT_NE(text.find("Layers: Initializing", enter + 1), std::string::npos) << text;
}

TEST_F(LayersAndNamesTest, RepeatedIdKeepsTheFirstNameWhileTheElementHoldsTheLast) {
    WriteTable("snames2.tss",
               WriteStructureNames(
                   {{5, 1, "First", "first", {"Alpha"}}, {6, 1, "Other", "", {}}, {5, 0, "Second", "second", {}}}));
    Element::LoadStructureNames();
    // The map keeps the first record for id 5, though all three records stay in the list.
    EXPECT_EQ(GetStructureName(5), "First");
    EXPECT_EQ(GetStructureSearchName(5), "first");
    EXPECT_EQ(GetStructureSearchName(6), "") << "an empty search name stays empty";
    ASSERT_EQ(StructureNameRecords().size(), 3u);
    // Each record read for an id takes over the element's link, so the third record ends up there.
    // The first still points at the element, so going from record to element and back may lead to
    // another record.
    EXPECT_EQ(Element::Lookup(5, false)->nameRecord, StructureNameRecords()[2].get());
    EXPECT_EQ(StructureNameRecords()[0]->element, Element::Lookup(5, false));
}

TEST_F(LayersAndNamesTest, MissingOrEmptyNamesAreReadOnceTheFileExists) {
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty file" : "missing file");
        // Both passes share one fixture, so the tables and the file left by the first are removed
        // before the second.
        ForgetAtlasTables();
        std::filesystem::remove(TablePath("snames2.tss"));
        if (empty)
            WriteTable("snames2.tss", std::string());
        Element::LoadStructureNames();
        // A load that found no names does not count as done, which lets the call below read the
        // new file.
        EXPECT_TRUE(StructureNames().empty());
        EXPECT_TRUE(AllElements().empty());

        WriteTable("snames2.tss", WriteStructureNames({{5, 1, "Brain", "brain", {}}}));
        Element::LoadStructureNames();
        EXPECT_EQ(GetStructureName(5), "Brain");
        EXPECT_EQ(StructureNameRecords().size(), 1u);
    }
}

TEST_F(LayersAndNamesTest, SecondCallReadsNothingButRelinks) {
    WriteTable("snames2.tss", WriteStructureNames({{5, 1, "Brain", "brain", {}}}));
    Element::LoadStructureNames();
    // The new file changes a name and adds id 7, so a second read would show up in either.
    WriteTable("snames2.tss", WriteStructureNames({{5, 1, "Changed", "", {}}, {7, 1, "New", "", {}}}));
    Element* element = Element::Lookup(5, false);
    // The link is cleared by hand, so finding it set again proves that the second call relinks.
    element->nameRecord = nullptr;

    Element::LoadStructureNames();
    EXPECT_EQ(StructureNameRecords().size(), 1u);
    EXPECT_EQ(GetStructureName(5), "Brain");
    EXPECT_EQ(Element::Lookup(7, false), nullptr);
    EXPECT_EQ(element->nameRecord, StructureNameRecords()[0].get());
}

} // namespace
