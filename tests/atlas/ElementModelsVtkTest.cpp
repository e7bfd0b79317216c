// Model files with meshes: the sample's files, a structure that also has outlines, records
// that give no mesh, and damaged counts, lengths and cut files.
#include <gtest/gtest.h>

#include <sstream>

#include "AtlasTestSupport.h"
#include "ModelTestSupport.h"
#include "atlas/BezierObject.h"
#include "foundation/CompressedBuffer.h"
#include "tools/atlasgen/PackageWriters.h"
#include "tools/atlasgen/SampleAtlasFixture.h"
#include "tools/atlasgen/TableWriters.h"

namespace {

using namespace sample_atlas;
using ElementModelsTest = AtlasTablesTest;

// Looks the id up without creating it, so counting never adds an element, and an unknown id counts
// as zero models.
size_t ModelCount(int32_t id) {
    const Element* element = Element::Lookup(id, false);
    return element != nullptr ? element->models.size() : 0;
}

// A model file around inflated bytes of any content.
std::string ModelFileOfInnerBytes(const Bytes& inner) {
    // Compresses first and enciphers second, so a loader has to undo the steps in the reverse
    // order. The inner bytes are taken as they are, which lets a test give a false count, a false
    // length or a cut record.
    const CompressedBuffer record(inner.data(), static_cast<int32_t>(inner.size()));
    std::ostringstream stream;
    record.Write(stream);
    const std::string text = stream.str();
    return AsString(EncipherElementModelBytes(Bytes(text.begin(), text.end())));
}

// The length is written as given, while the text is always appended whole. Passing a length other
// than the text's size makes a damaged record.
void AppendRecord(ByteWriter& writer, int32_t id, const std::string& text, int32_t length) {
    writer.Int32(id);
    writer.Int32(length);
    writer.Append(text.data(), text.size());
}

TEST_F(ElementModelsTest, SampleFilesGiveTheirModels) {
    const SampleAtlasFixture& sample = SampleAtlasFixture::Get();
    struct Case {
        const char* file;
        std::vector<std::pair<int32_t, size_t>> models;
    } cases[] = {
        {"Z1.zip.tiny", {{1001, 1}, {1002, 2}, {1007, 2}}},
        {"Z2.zip.tiny", {{2001, 2}, {2002, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each file is checked alone. Without this the structures of the first file would still be
        // counted in the total for the second.
        ForgetAtlasTables();
        ModelsLoaded = false;
        ASSERT_TRUE(Element::LoadElements(sample.Path(std::string("Oculent/Tess/") + c.file)));
        EXPECT_TRUE(ModelsLoaded);
        for (const auto& [id, count] : c.models)
            EXPECT_EQ(ModelCount(id), count) << id;
        // The total catches structures beyond those listed: three for the first file, two for the
        // second.
        EXPECT_EQ(AllElements().size(), c.models.size());
    }
}

TEST_F(ElementModelsTest, AModelSwitchesTheStructuresOutlinesOff) {
    BezierObject* outline = CreateBezierObject();
    // The outline and its triangles start filled, so finding them empty after the load shows that
    // the load cleared them.
    outline->structureId = 42;
    outline->outline = {{0, 0}, {1, 0}, {1, 1}};
    outline->triangles = {{{{0, 0}, {1, 0}, {1, 1}}}};
    // The element exists before the file is read. The record with id 42 has to join this one, as
    // the model count below is read through the same pointer.
    Element* element = Element::Lookup(42, true);
    outline->element = element;
    Element::AddOutline(element, outline);
    WriteTable("Z1.zip.tiny", WriteElementModelFile({{42, BoxText(glm::dvec3(0.0), glm::dvec3(1.0))}}));
    ASSERT_TRUE(Element::LoadElements(TablePath("Z1.zip.tiny")));
    EXPECT_EQ(element->models.size(), 1u);
    EXPECT_TRUE(outline->outline.empty());
    EXPECT_TRUE(outline->triangles.empty());
    EXPECT_FALSE(outline->drawFilledOn);
    EXPECT_FALSE(outline->drawPlainOn);
    DeleteAllBezierObjects();
}

TEST_F(ElementModelsTest, ARecordWithoutAMeshIsSkipped) {
    WriteTable("Z1.zip.tiny",
               WriteElementModelFile({{7, "not poly data"}, {8, ""}, {9, BoxText(glm::dvec3(0.0), glm::dvec3(1.0))}}));
    ASSERT_TRUE(Element::LoadElements(TablePath("Z1.zip.tiny")));
    EXPECT_TRUE(ModelsLoaded);
    // A record without a mesh does not even leave an empty element behind, and the good record
    // after it is still read.
    EXPECT_EQ(Element::Lookup(7, false), nullptr);
    EXPECT_EQ(Element::Lookup(8, false), nullptr);
    EXPECT_EQ(ModelCount(9), 1u);
}

TEST_F(ElementModelsTest, HostileCountsAndLengthsKeepTheRecordsBeforeTheDamage) {
    const std::string box = BoxText(glm::dvec3(0.0), glm::dvec3(1.0));
    // A count of 0xFFFFFFFF over three whole records.
    WriteTable("Z1.zip.tiny", WriteElementModelFile({{1, box}, {2, box}, {3, box}}, -1));
    // Written as an unsigned number, -1 becomes 0xFFFFFFFF. Reading has to stop at the end of the
    // data and not at the count.
    ASSERT_TRUE(Element::LoadElements(TablePath("Z1.zip.tiny")));
    EXPECT_EQ(ModelCount(1) + ModelCount(2) + ModelCount(3), 3u);

    for (int32_t length : {0x7FFFFFFF, -1, int32_t(box.size()) + 100000}) {
        SCOPED_TRACE(length);
        ForgetAtlasTables();
        ByteWriter inner;
        inner.UInt32(3);
        AppendRecord(inner, 1, box, int32_t(box.size()));
        // Only the middle record lies about its length. The start of the third record depends on
        // that length, so nothing is expected of the third one below.
        AppendRecord(inner, 2, box, length);
        AppendRecord(inner, 3, box, int32_t(box.size()));
        WriteTable("Z1.zip.tiny", ModelFileOfInnerBytes(inner.Data()));
        ASSERT_TRUE(Element::LoadElements(TablePath("Z1.zip.tiny")));
        EXPECT_EQ(ModelCount(1), 1u);
        EXPECT_EQ(ModelCount(2), 0u);
    }
}

TEST_F(ElementModelsTest, HostileFilesCutAtEveryLength) {
    const std::string box = BoxText(glm::dvec3(0.0), glm::dvec3(1.0));
    ByteWriter whole;
    whole.UInt32(3);
    std::vector<size_t> recordEnds;
    for (int32_t id : {1, 2, 3}) {
        AppendRecord(whole, id, box, int32_t(box.size()));
        // Notes the offset just past each record. With a box text of b bytes the first record ends
        // at 4 + 8 + b: the count, then the id and length, then the text.
        recordEnds.push_back(whole.Data().size());
    }
    // The inflated data cut: every whole record before the cut is kept.
    for (size_t cut = 0; cut <= whole.Data().size(); ++cut) {
        SCOPED_TRACE(cut);
        ForgetAtlasTables();
        WriteTable("Z1.zip.tiny", ModelFileOfInnerBytes(Bytes(whole.Data().begin(), whole.Data().begin() + cut)));
        // Fewer than 32 bytes once enciphered (no data at all) is refused; the rest read.
        EXPECT_EQ(Element::LoadElements(TablePath("Z1.zip.tiny")), cut > 0);
        // A record counts only when its last byte is inside the cut: one byte short of the second
        // end gives 1, and exactly at that end gives 2.
        size_t expected = 0;
        for (size_t end : recordEnds)
            expected += end <= cut ? 1 : 0;
        ASSERT_EQ(ModelCount(1) + ModelCount(2) + ModelCount(3), expected);
    }
    // The file itself cut: no whole record survives, and nothing breaks.
    const std::string file = ModelFileOfInnerBytes(whole.Data());
    // The full length is left out, since the whole file would give three models.
    for (size_t cut = 0; cut < file.size(); ++cut) {
        ForgetAtlasTables();
        WriteTable("Z1.zip.tiny", file.substr(0, cut));
        // The result is ignored because some cuts are refused and others may be read as empty;
        // what counts is that no model appears.
        Element::LoadElements(TablePath("Z1.zip.tiny"));
        ASSERT_EQ(ModelCount(1) + ModelCount(2) + ModelCount(3), 0u) << cut;
    }
}

TEST_F(ElementModelsTest, HostileLayersDoNotSizeTheLayerLists) {
    const std::string box = BoxText(glm::dvec3(0.0), glm::dvec3(1.0));
    // The layers are the largest 32-bit value, a negative one and an ordinary one. Used directly
    // as list sizes or indexes, the first two would ask for a huge allocation or reach before the
    // start.
    WriteTable("L.tss", WriteLayerTable({{1, 0x7FFFFFFF}, {2, -5}, {3, 3}}));
    WriteTable("Z1.zip.tiny", WriteElementModelFile({{1, box}, {2, box}, {3, box}}));
    ASSERT_TRUE(Element::LoadElements(TablePath("Z1.zip.tiny")));
    Element::InitElements();
    EXPECT_EQ(MaxLayer, MaxOutlineLayer);
    // One list for each layer from 0 up to the limit, hence one more than the limit.
    EXPECT_EQ(ElementLayers().size(), size_t(MaxOutlineLayer) + 1);
    const auto& listed = ModelElements();
    ASSERT_EQ(listed.size(), 3u);
    // The elements are listed by rising layer after the limits are applied: -5 becomes 1, 3 stays,
    // and the huge value becomes the top layer. That gives the ids 2, 3, 1.
    EXPECT_EQ(listed[0]->id, 2);
    EXPECT_EQ(listed[0]->layer, 1);
    EXPECT_EQ(listed[1]->id, 3);
    EXPECT_EQ(listed[2]->id, 1);
    EXPECT_EQ(ElementLayers()[size_t(MaxOutlineLayer)], std::vector<Element*>{Element::Lookup(1, false)});
}

} // namespace
