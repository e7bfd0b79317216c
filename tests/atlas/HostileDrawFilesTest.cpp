// Drawing and alignment files that other programs or damage left: cut, random, deeply nested,
// huge counts and values. None may crash, hang or allocate beyond the folder's cap; drawings
// the file cannot replace stay.
#include <gtest/gtest.h>

#include "DrawToolsTestSupport.h"
#include "atlas/DrawFile.h"
#include "foundation/Sha.h"
#include "render/BasicVolumeTexture.h"
#include "render/SaveDirectory.h"
#include "render/VolumeTexture.h"

namespace {

using draw_tools::Int32Bytes;
using testing_support::WriteFileBytes;

std::string Nested(int depth) {
    std::string text;
    text.reserve(size_t(depth) * 7);
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

class HostileDrawFiles : public draw_tools::DrawToolsTest {
  protected:
    void SetUp() override {
        DrawToolsTest::SetUp();
        LoadArea();
        SliceAt(12).drawing.AddPoint(10.0f, 10.0f);
        SliceAt(12).drawing.AddPoint(12.0f, 10.0f);
    }
    void Load(const std::string& bytes) {
        WriteFileBytes(FilePath("hostile.draw"), bytes);
        Area().LoadDrawn(FilePath("hostile.draw"));
    }
    std::string Container(const std::string& text) const {
        std::string bytes;
        EXPECT_TRUE(EncodeDrawFile(text, bytes));
        return bytes;
    }
};

TEST_F(HostileDrawFiles, HostileFilesThatCannotReplaceTheDrawingsChangeNothing) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"3 bytes", std::string("\x05\x00\x00", 3)},
        {"4 bytes", Int32Bytes(20)},
        {"random", testing_support::RandomBytes(65536, 3)},
        {"plain XML nested 100000 deep", Nested(100000)},
        {"compressed XML nested 100000 deep", Container(Nested(100000))},
        {"legacy count 2^31 - 1", Int32Bytes(5) + Int32Bytes(INT32_MAX) + std::string(400, '\0')},
        {"legacy count past the end", Int32Bytes(5) + Int32Bytes(11) + std::string(400, '\0')},
        {"length beyond the text", Int32Bytes(1 << 20) + Container("<Slices />").substr(4)},
        {"cut stream", Container(std::string(5000, 'x')).substr(0, 40)},
    };
    for (const Case& c : cases) {
        Load(c.bytes);
        const auto strokes = Strokes(SliceAt(12));
        ASSERT_EQ(strokes.size(), 1u) << c.name;
        EXPECT_EQ(strokes[0].size(), 2u) << c.name;
        EXPECT_EQ(PointCount(Area()), 2u) << c.name;
    }
}

TEST_F(HostileDrawFiles, HostileValuesAreBounded) {
    // 10^5 points of garbage attributes in one piece, as plain XML (compressed, the text is more
    // than 100 times its container, which is then read as plain XML too): each reads as (0, 0).
    std::string points;
    for (int i = 0; i < 100000; ++i)
        points += "<Point Index=\"zz\" Location=\"q\\r\\s\\t\\u\" Color=\"GGHHII\" PointSize=\"1e-3x\" />";
    Load("<Slices><Slice SliceNumber=\"20\"><Objects Count=\"1\"><Piece Count=\"100000\">" + points +
         "</Piece></Objects></Slice></Slices>");
    ASSERT_EQ(Strokes(SliceAt(20)).size(), 1u);
    EXPECT_EQ(Strokes(SliceAt(20))[0].size(), 100000u);

    // A jump to 1e30 fills at most 65536 points.
    Load(Container("<Slices><Slice SliceNumber=\"21\"><Objects Count=\"1\"><Piece Count=\"2\">"
                   "<Point Location=\"0.5\\0.5\" Color=\"FF0000\" PointSize=\"3\" />"
                   "<Point Location=\"1e30\\1e30\" Color=\"FF0000\" PointSize=\"3\" />"
                   "</Piece></Objects></Slice><Slice SliceNumber=\"22\"><Objects Count=\"1\"><Piece Count=\"1\">"
                   "<Point Location=\"1e300\\-1e300\" Color=\"FF0000\" PointSize=\"3\" /></Piece></Objects>"
                   "</Slice></Slices>"));
    const auto strokes = Strokes(SliceAt(21));
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_LE(strokes[0].size(), 65538u);
    // Beyond the float range the point is not finite and adds nothing.
    EXPECT_TRUE(Strokes(SliceAt(22)).empty());
}

TEST_F(HostileDrawFiles, HostileAlignmentFilesAreSkipped) {
    testing_support::TempFolder saved;
    SetSaveDirectory(saved.Path());
    const auto set = std::make_shared<VolumeTexture>(nullptr, nullptr);
    const auto volume = std::make_shared<BasicVolumeTexture>();
    volume->identity = "hostile";
    set->AddVolume(volume);
    set->secondText = "older";
    view_->SetVolume(set);
    Update();
    const std::string current = saved / ("Alignment." + GetSha1Hex("hostile") + ".xml");
    const std::string older = saved / ("Alignment." + GetSha1Hex("older") + ".xml");
    std::string hugeMatrix = "<Template><TX Value=\"2\" /></Template><Texture Version=\"2\"><MX Value=\"";
    hugeMatrix.append(10u << 20, '1');
    hugeMatrix += " 2 3\" /></Texture>";
    std::string spacedMatrix = "<Template /><Texture Version=\"2\"><MX Value=\"";
    for (int i = 0; i < (5 << 20); ++i)
        spacedMatrix += "1 ";
    spacedMatrix += "\" /></Texture>";
    set->SetTransform(glm::dmat4(1.0));
    for (const std::string& text : {hugeMatrix, spacedMatrix, Nested(100000)}) {
        WriteFileBytes(current, text);
        WriteFileBytes(older, Nested(100000));
        Area().LoadAlignment();
        EXPECT_EQ(set->GetTransform(), glm::dmat4(1.0));
        // A nested older file does not load as XML and stays.
        EXPECT_TRUE(testing_support::PathExists(older));
    }
    EXPECT_EQ(Area().TX, 2.0);
    SetSaveDirectory("");
}

} // namespace
