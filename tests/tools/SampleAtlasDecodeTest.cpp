// The generated sample atlas decoded with the foundation's own readers and the oracles (zlib,
// VTK's legacy reader, Poco), compared with the content tables it was written from.
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <tinyxml.h>

#include "SampleDecoding.h"
#include "TestSupport.h"
#include "foundation/DataKeys.h"
#include "foundation/Paths.h"
#include "tools/atlasgen/SampleAtlasFixture.h"

using namespace sample_atlas;
using namespace sample_decoding;

namespace {

// The tests share this one generated atlas, so they may read its files but must not change them.
const SampleAtlasFixture& Sample() {
    return SampleAtlasFixture::Get();
}

std::string Tess(const std::string& name) {
    return Sample().Path("Oculent/Tess/" + name);
}

class SampleAtlasDecode : public ::testing::Test {
  protected:
    // The fixture is fetched before the keys are reset. Whatever keys are in force while it is
    // made, the test itself then starts with none set, which is what the sample is read with.
    void SetUp() override {
        Sample();
        SetDataKeys({});
    }
};

} // namespace

TEST_F(SampleAtlasDecode, ScrambledTablesUnscrambleIntoTheContentTables) {
    EXPECT_EQ(ReadLayerTable(Tess("L.tss")), SampleLayers());
    EXPECT_EQ(ReadStructureNames(Tess("snames2.tss")), SampleStructureNames());
    EXPECT_EQ(ReadStructureColors(Tess("bocolors1.tss")), SampleStructureColors());
    EXPECT_EQ(ReadDiagnosticInfo(Tess("diaginfo2.tss")), SampleDiagnosticInfo());
    EXPECT_EQ(ReadTumors(Tess("tumors.tss")), SampleTumors());
    bool endsAfterZero = false;
    // The closing 0 is returned as part of the list, though the content table does not hold it.
    // The flag tells that the file ends right after it.
    EXPECT_EQ(ReadAvoidanceStructures(Tess("avoidancestructures.tss"), endsAfterZero),
              (std::vector<int32_t>{101, 1010, 0}));
    EXPECT_TRUE(endsAfterZero);
    // Every scrambled table starts with the plain header key.
    for (const char* name : {"L.tss", "snames2.tss", "bocolors1.tss", "avoidancestructures.tss", "diaginfo2.tss",
                             "tumors.tss", "B1.zip.tiny", "B2.zip"}) {
        // Compared with the key itself rather than a literal, so the check holds for whichever
        // header applies when no keys are set.
        EXPECT_EQ(testing_support::ReadFileBytes(Tess(name)).substr(0, Encryptor::HeaderSize),
                  GetDataKey(DataKeyNames::ScramblerHeader))
            << name;
    }
}

TEST_F(SampleAtlasDecode, ContentTablesHoldWhatTheSampleDescribes) {
    const std::vector<StructureColorEntry> colors = SampleStructureColors();
    std::set<std::array<uint8_t, 4>> distinct;
    std::set<int32_t> coloured;
    for (const StructureColorEntry& entry : colors) {
        distinct.insert(entry.rgba);
        coloured.insert(entry.structureId);
    }
    // A set drops duplicates, so equal sizes mean that no two entries share a colour.
    EXPECT_EQ(distinct.size(), colors.size());
    for (const SampleStructure& structure : SampleStructures())
        EXPECT_EQ(coloured.count(structure.id) == 0, structure.id == 1012 || structure.id == 2004) << structure.id;
    for (const SampleArea& area : SampleAreas())
        EXPECT_EQ(SampleLayerColors(area.number).size(), 6u);
    EXPECT_EQ(SampleAvoidanceStructures(), (std::vector<int32_t>{101, 1010}));
    // Records: the skin's is left out of reports; six structures have none.
    const DiagnosticInfoTables info = SampleDiagnosticInfo();
    std::map<int32_t, DiagnosticRecordEntry> records;
    for (const DiagnosticRecordEntry& record : info.records)
        records[record.structureId] = record;
    // Flag 1 on structure 100 is the mark that leaves the skin out of reports.
    EXPECT_EQ(records.at(100).flag, 1);
    for (int32_t id : {1001, 1013, 1012, 1011, 2004, 2008})
        EXPECT_EQ(records.count(id), 0u) << id;
    // The placeholder has to stay in the stored text as it is.
    EXPECT_NE(records.at(1005).text.find("%LeftRightUpDownSideways"), std::string::npos);
    // The map is keyed by structure, so this counts distinct ids and not rows.
    EXPECT_EQ(records.size(), 18u);
}

TEST_F(SampleAtlasDecode, BodyAreaPackagesUnpackIntoTheOutlineRecords) {
    std::vector<OutlineRecord> records;
    ASSERT_TRUE(ReadBodyAreaPackage(Tess("B1.zip.tiny"), true, records));
    EXPECT_TRUE(records == SampleOutlineRecords(*FindSampleArea(1)));
    // The same vector is passed again, so the reader has to replace its content; appended records
    // would fail the comparison.
    ASSERT_TRUE(ReadBodyAreaPackage(Tess("B2.zip"), false, records));
    EXPECT_TRUE(records == SampleOutlineRecords(*FindSampleArea(2)));
    // Each package exists in one form: area 1 is tiny, area 2 plain, and the other name must not
    // be there.
    EXPECT_FALSE(testing_support::PathExists(Tess("B1.zip")));
    EXPECT_FALSE(testing_support::PathExists(Tess("B2.zip.tiny")));
}

TEST_F(SampleAtlasDecode, ATinyPackageThatWouldOverflowTheLoadersBufferIsWrittenPlain) {
    // Zeros deflate far beyond five to one.
    const Bytes zeros(100000, 0);
    // The tiny form is asked for but refused, because the data may be at most five times the size
    // of its package. 100000 bytes would need a package of 20000, and zeros pack into far less.
    EXPECT_FALSE(WriteBodyAreaPackage(zeros, true).tiny);
    const Bytes data = WriteModelData(SampleOutlineRecords(*FindSampleArea(1)));
    const BodyAreaPackage package = WriteBodyAreaPackage(data, true);
    EXPECT_TRUE(package.tiny);
    EXPECT_LE(data.size(), 5 * package.bytes.size());
}

// Closed, with their faces turned outwards (a positive enclosed volume), inside the body box and
// their structures' slices; the head end's models above the neck end's.
TEST_F(SampleAtlasDecode, ElementModelsAreClosedOutwardMeshesInsideTheBodyBoxWithTheHeadAbove) {
    // Middle height of each model by structure id. Heights count from 0 in each area's own box, so
    // the comparisons at the end stay within one area.
    std::map<int32_t, double> middles;
    for (const SampleArea& area : SampleAreas()) {
        std::vector<ModelEntry> models;
        ASSERT_TRUE(ReadElementModelFile(Tess("Z" + std::to_string(area.number) + ".zip.tiny"), models));
        ASSERT_EQ(models, SampleModelEntries(area.number));
        for (const ModelEntry& model : models) {
            SCOPED_TRACE(model.structureId);
            vtkNew<vtkPolyDataReader> reader;
            // The reader takes the model's text from memory, so no file has to be written.
            reader->ReadFromInputStringOn();
            reader->SetInputString(model.text);
            reader->Update();
            vtkPolyData* mesh = reader->GetOutput();
            ASSERT_GT(mesh->GetNumberOfPolys(), 300);
            // Equal counts mean that the mesh holds no loose points, lines or strips beside its
            // polygons.
            EXPECT_EQ(mesh->GetNumberOfPolys(), mesh->GetNumberOfCells());
            // Closed: every edge belongs to exactly two triangles.
            std::map<std::pair<vtkIdType, vtkIdType>, int> edges;
            vtkCellArray* polys = mesh->GetPolys();
            vtkNew<vtkIdList> cell;
            // The position of the walk is kept in the cell array itself, so the second loop
            // further down has to start with InitTraversal again.
            for (polys->InitTraversal(); polys->GetNextCell(cell);) {
                ASSERT_EQ(cell->GetNumberOfIds(), 3);
                for (int i = 0; i < 3; ++i) {
                    const vtkIdType a = cell->GetId(i);
                    const vtkIdType b = cell->GetId((i + 1) % 3);
                    // The smaller id comes first, so an edge walked as 3-7 in one triangle and 7-3
                    // in its neighbour counts under one key. A count of 1 would be a hole, a count
                    // of 3 a place where surfaces meet.
                    ++edges[std::minmax(a, b)];
                }
            }
            for (const auto& edge : edges)
                ASSERT_EQ(edge.second, 2);
            // Six times the enclosed volume, by the divergence theorem: positive when every face
            // winds anticlockwise seen from outside.
            double volume = 0;
            for (polys->InitTraversal(); polys->GetNextCell(cell);) {
                double p[3][3];
                for (int i = 0; i < 3; ++i)
                    mesh->GetPoint(cell->GetId(i), p[i]);
                // The determinant of the three corners is six times the signed volume of the
                // tetrahedron they form with the origin. For (1,0,0), (0,1,0), (0,0,1) it is 1,
                // and the volume is 1/6. The sum does not depend on where the origin lies as long
                // as the mesh is closed, so the edge check comes first.
                volume += p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                          p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                          p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
            }
            EXPECT_GT(volume, 0.0) << "faces turned outwards";
            double bounds[6];
            mesh->GetBounds(bounds);
            middles[model.structureId] = (bounds[4] + bounds[5]) / 2;
            const SampleStructure* structure = FindSampleStructure(model.structureId);
            ASSERT_NE(structure, nullptr);
            // A model is compared with the first range of its structure.
            const SliceRange range = structure->ranges.front();
            EXPECT_GE(bounds[0], 0);
            EXPECT_LE(bounds[1], area.scaleX);
            EXPECT_GE(bounds[2], 0);
            EXPECT_LE(bounds[3], area.scaleY);
            // Turns slice numbers into heights. With a sliceStart of 1 and a thickness of 3,
            // slices 5 to 7 reach from 12 to 21: the 1 added for the last slice takes in its own
            // thickness.
            EXPECT_GE(bounds[4], (range.first - area.sliceStart) * area.sliceThickness);
            EXPECT_LE(bounds[5], (range.last - area.sliceStart + 1) * area.sliceThickness);
        }
    }
    // Brain above eyes above thyroid; the heart in the chest's lower half.
    EXPECT_GT(middles.at(1001), middles.at(1002));
    EXPECT_GT(middles.at(1002), middles.at(1007));
    EXPECT_LT(middles.at(2002), FindSampleArea(2)->scaleZ / 2);
}

TEST_F(SampleAtlasDecode, HierarchyReadsBackAndNeedsItsPassPhrase) {
    std::vector<HierarchyEntry> items;
    ASSERT_TRUE(ReadHierarchyFile(Tess("Hierarchy.tss"), items));
    EXPECT_EQ(items, SampleHierarchy());

    testing_support::TempFolder folder;
    const std::string otherKeys = folder / "Hierarchy.tss";
    // Other keys go with a copy in a temporary folder, so the shared atlas keeps its own file.
    SetDataKeys({{DataKeyNames::HierarchyPassPhrase, std::string(64, 'A')}});
    Bytes bytes;
    ASSERT_TRUE(WriteHierarchyFile(SampleHierarchy(), bytes));
    testing_support::WriteFileBytes(otherKeys, std::string(bytes.begin(), bytes.end()));
    // Reading with the right pass phrase shows that the file is good, so the failure below is due
    // to the changed keys alone.
    ASSERT_TRUE(ReadHierarchyFile(otherKeys, items));
    SetDataKeys({});
    // A wrong pass phrase has to be reported as false, not answered with garbled entries.
    EXPECT_FALSE(ReadHierarchyFile(otherKeys, items));
}

TEST_F(SampleAtlasDecode, RulesAndTextFilesReadBack) {
    EXPECT_EQ(ReadLogicFile(Tess("I.tss")), SampleRules());
    EXPECT_EQ(testing_support::ReadFileBytes(Tess("Hierarchies.dat")), "70001,70002\n");
    // The number of layers, then one line of red, green and blue for each.
    EXPECT_EQ(testing_support::ReadFileBytes(Sample().Path("Oculent/colors1.cfg")),
              "6\n230 190 160\n240 235 220\n200 110 120\n200 150 100\n250 240 120\n160 160 160\n");
}

TEST_F(SampleAtlasDecode, XmlFilesHoldTheElementsAndAttributesReadersUse) {
    TiXmlDocument slices;
    ASSERT_TRUE(slices.LoadFile(Sample().Path("Oculent/Scans/SliceThicknesses.xml").c_str()));
    ASSERT_STREQ(slices.RootElement()->Value(), "SliceThicknesses");
    size_t index = 0;
    for (const TiXmlElement* row = slices.RootElement()->FirstChildElement("BodyArea"); row;
         row = row->NextSiblingElement("BodyArea"), ++index) {
        // Stops the test before a surplus row would index past the table; the count after the loop
        // catches rows that are lacking.
        ASSERT_LT(index, SampleAreas().size());
        const SampleArea& area = SampleAreas()[index];
        EXPECT_EQ(std::string(row->Attribute("Area")), std::to_string(area.number));
        double value = 0;
        int number = 0;
        // The status is checked along with the value, because a failed query leaves the variable
        // with what the row or attribute before it had put there.
        EXPECT_EQ(row->QueryDoubleAttribute("SliceThickness", &value), TIXML_SUCCESS);
        EXPECT_EQ(value, area.sliceThickness);
        EXPECT_EQ(row->QueryIntAttribute("SliceStart", &number), TIXML_SUCCESS);
        EXPECT_EQ(number, area.sliceStart);
        EXPECT_EQ(row->QueryIntAttribute("SliceEnd", &number), TIXML_SUCCESS);
        EXPECT_EQ(number, area.sliceEnd);
        // The first element names std::pair so that the type of the list can be deduced; the
        // others then convert to it.
        for (const auto& [name, expected] :
             {std::pair{"ScaleX", area.scaleX}, {"ScaleY", area.scaleY}, {"ScaleZ", area.scaleZ}}) {
            EXPECT_EQ(row->QueryDoubleAttribute(name, &value), TIXML_SUCCESS);
            // Compared without tolerance, so the scale has to be written with enough digits to
            // read back as the same number.
            EXPECT_EQ(value, expected) << name;
        }
    }
    EXPECT_EQ(index, SampleAreas().size());

    TiXmlDocument tabs;
    ASSERT_TRUE(tabs.LoadFile(Tess("DiagnosticTabs.xml").c_str()));
    ASSERT_STREQ(tabs.RootElement()->Value(), "Tabs");
    // Tabs and the groups below them are kept in file order, so the comparison at the end also
    // fixes the order.
    std::vector<std::pair<std::string, std::vector<int32_t>>> readTabs;
    for (const TiXmlElement* tab = tabs.RootElement()->FirstChildElement("Tab"); tab;
         tab = tab->NextSiblingElement("Tab")) {
        EXPECT_STREQ(tab->Attribute("Default"), "false");
        EXPECT_NE(tab->Attribute("Tooltip"), nullptr);
        std::vector<int32_t> groups;
        for (const TiXmlElement* header = tab->FirstChildElement("Header"); header;
             header = header->NextSiblingElement("Header"))
            groups.push_back(std::stoi(header->Attribute("UID")));
        readTabs.emplace_back(tab->Attribute("Name"), groups);
    }
    EXPECT_EQ(readTabs, (std::vector<std::pair<std::string, std::vector<int32_t>>>{{"Organs at risk", {10}},
                                                                                   {"Glands and vessels", {20, 50}}}));

    TiXmlDocument defaults;
    ASSERT_TRUE(defaults.LoadFile(Sample().Path("DefaultAoI.xml").c_str()));
    ASSERT_STREQ(defaults.RootElement()->Value(), "CustomHeaders");
    std::vector<HeaderDefault> headers;
    for (const TiXmlElement* header = defaults.RootElement()->FirstChildElement("Header"); header;
         header = header->NextSiblingElement("Header")) {
        // Enabled is stored as the text 1; anything else reads as off.
        headers.push_back({std::stoi(header->Attribute("UID")), std::string(header->Attribute("Enabled")) == "1",
                           std::stoi(header->Attribute("Order")), header->Attribute("Text")});
    }
    // Has to hold before the loop, which uses the same index for the table of groups.
    ASSERT_EQ(headers.size(), 5u);
    for (size_t i = 0; i < headers.size(); ++i) {
        // The orders go up in hundreds, 0, 100, 200, 300 and 400, in the sequence of the groups,
        // and group 40 is the one that starts switched off.
        EXPECT_EQ(headers[i].order, static_cast<int32_t>(100 * i));
        EXPECT_EQ(headers[i].enabled, headers[i].groupId != 40);
        EXPECT_EQ(headers[i].text, SampleDiagnosticInfo().groups[i].title);
    }
}
