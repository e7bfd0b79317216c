// .draw files: the compact XML of every slice's drawing in its zlib container, the plain-XML
// and legacy binary fall-backs, and saving that never loses the old file.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <clocale>
#include <cmath>
#include <filesystem>

#include "DrawToolsTestSupport.h"
#include "atlas/DrawFile.h"
#include "foundation/StringHelpers.h"

namespace {

using draw_tools::DrawToolsTest;
using draw_tools::Int32Bytes;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// A .draw document of one slice (number 20) with the given "Objects" body.
std::string SliceDocument(const std::string& objects) {
    // The body goes in unchecked, so a test can pass wrong counts or bad attributes. The slice
    // number has to match the slice that LoadSlice20 reads back.
    return "<?xml version=\"1.0\" ?><Slices Created=\"20260101 120000\"><Slice SliceNumber=\"20\">" + objects +
           "</Slice></Slices>";
}

// Packs a text as a saved file would be: a length of four bytes, then the compressed stream.
std::string Container(const std::string& text) {
    std::string bytes;
    EXPECT_TRUE(EncodeDrawFile(text, bytes));
    return bytes;
}

// The area is loaded before each test, because drawings belong to its slices and locations in the
// files are relative to its size.
class DrawFile : public DrawToolsTest {
  protected:
    void SetUp() override {
        DrawToolsTest::SetUp();
        LoadArea();
    }
    // Two slices with different widths and colours. The first holds a finished stroke and one
    // without EndPiece, so saving must also write the stroke still being drawn.
    void DrawSample() {
        BodyAreaSlice& a = SliceAt(10);
        // The low alpha is deliberate: the round trip expects points to come back opaque.
        a.drawing.color = ColorRGBA{255, 0, 0, 40};
        Settings().DrawModeLineWidth = 5.0f;
        a.drawing.AddPoint(10.0f, 20.0f);
        a.drawing.AddPoint(40.0f, 20.0f);
        a.drawing.EndPiece();
        a.drawing.color = ColorRGBA{0, 128, 255, 255};
        a.drawing.AddPoint(100.0f, 150.5f);
        a.drawing.AddPoint(101.0f, 151.0f);
        BodyAreaSlice& b = SliceAt(33);
        Settings().DrawModeLineWidth = 2.0f;
        b.drawing.AddPoint(170.0f, 210.0f);
        b.drawing.AddPoint(90.0f, 5.0f);
    }
    // Loads the text as the slice-20 drawing and returns its strokes.
    std::vector<std::vector<DrawPoint>> LoadSlice20(const std::string& fileBytes) {
        // The bytes are written as they are, so the caller chooses between container, plain XML,
        // legacy records or nonsense.
        WriteFileBytes(FilePath("one.draw"), fileBytes);
        Area().LoadDrawn(FilePath("one.draw"));
        return Strokes(SliceAt(20));
    }
};

TEST_F(DrawFile, SaveThenLoadRestoresEveryPointAndColour) {
    DrawSample();
    std::vector<std::vector<std::vector<DrawPoint>>> before;
    for (const BodyAreaSlice* slice : Area().slices)
        before.push_back(Strokes(*slice));
    ASSERT_TRUE(Area().SaveDrawn(FilePath("a.draw")));
    // An empty path clears every drawing, so what is compared below can only come from the file.
    Area().LoadDrawn("");
    EXPECT_EQ(PointCount(Area()), 0u);
    Area().LoadDrawn(FilePath("a.draw"));
    const float w = float(Area().ScaleX), h = float(Area().ScaleY);
    for (size_t s = 0; s < Area().slices.size(); ++s) {
        const auto after = Strokes(*Area().slices[s]);
        ASSERT_EQ(after.size(), before[s].size()) << s;
        for (size_t p = 0; p < after.size(); ++p) {
            ASSERT_EQ(after[p].size(), before[s][p].size()) << s << "/" << p;
            for (size_t i = 0; i < after[p].size(); ++i) {
                const DrawPoint &x = after[p][i], &y = before[s][p][i];
                // Locations are stored as fractions with five decimals, so rounding moves a point
                // by up to 0.000005 of the area's size; the tolerance is twice that. For a width
                // of 180 this is 0.0009 against 0.0018.
                EXPECT_NEAR(x.x, y.x, 1e-5 * w);
                EXPECT_NEAR(x.y, y.y, 1e-5 * h);
                EXPECT_EQ(x.r, y.r);
                EXPECT_EQ(x.g, y.g);
                EXPECT_EQ(x.b, y.b);
                // Compared with 1 and not with the value before, since the first stroke was drawn
                // with an alpha of 40.
                EXPECT_EQ(x.a, 1.0);
                EXPECT_EQ(x.size, y.size);
            }
        }
    }
    // Loading leaves the drawing with the colour of the last point read, here the opaque blue of
    // the second stroke.
    EXPECT_EQ(SliceAt(10).drawing.color.alpha, 255);
    EXPECT_EQ(SliceAt(10).drawing.color.blue, 255);
    // The width of the last point read stays.
    EXPECT_EQ(Settings().DrawModeLineWidth, 2.0f);
}

TEST_F(DrawFile, TheDocumentIsCompactWithItsAttributesInOrder) {
    // A quarter of the area in both directions: 45 / 180 and 55 / 220 both give 0.25000.
    SliceAt(1).drawing.AddPoint(45.0f, 55.0f);
    const std::string text = BuildDrawDocument(Area());
    // A search limited to position 0 tests the beginning only. The text stops before the value of
    // "Created", which depends on the time of the run.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" ?><Slices Created=\"", 0), 0u) << text.substr(0, 80);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // A slice without strokes is still written, with an empty "Objects" of count 0.
    EXPECT_NE(text.find("<Slice SliceNumber=\"1\"><Objects Count=\"1\"><Piece Count=\"1\"><Point Index=\"0\" "
                        "Location=\"0.25000\\0.25000\" Color=\"FFFF00FF\" PointSize=\"3.00000\" /></Piece></Objects>"
                        "</Slice><Slice SliceNumber=\"2\"><Objects Count=\"0\" /></Slice>"),
              std::string::npos);
}

TEST_F(DrawFile, ContainerRoundTripsAnyText) {
    std::string text;
    // Maps each byte to a printable character from 32 to 126; 255 leaves 65 and becomes 97, an
    // "a". No zero byte can get into the text.
    for (unsigned char c : testing_support::RandomBytes(64, 7))
        text += char(' ' + c % 95);
    const std::string bytes = Container(text);
    int32_t length = 0;
    // The header holds the length of the text before compression, without the closing zero that
    // decoding returns at the end.
    std::memcpy(&length, bytes.data(), 4);
    EXPECT_EQ(length, 64);
    const auto decoded = DecodeDrawFile(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, text + std::string(1, '\0'));

    // An area without strokes saves and loads as such.
    ASSERT_TRUE(Area().SaveDrawn(FilePath("empty.draw")));
    // Drawn after the save, so the load has to remove it. The file is not empty; it holds a
    // document without strokes.
    SliceAt(5).drawing.AddPoint(1.0f, 1.0f);
    Area().LoadDrawn(FilePath("empty.draw"));
    EXPECT_EQ(PointCount(Area()), 0u);
}

TEST_F(DrawFile, ReadingRulesOfTheXml) {
    const float w = float(Area().ScaleX), h = float(Area().ScaleY);
    const std::string point = "<Point Index=\"0\" Location=\"0.10000\\0.20000\" Color=\"00FF0080\" PointSize=\"4\" />";
    // Grid positions of older files.
    auto strokes = LoadSlice20(Container(SliceDocument(
        "<Objects Count=\"1\"><Piece Count=\"1\"><Point Location=\"200.00000\\100.00000\" Color=\"FF0000FF\" "
        "PointSize=\"3.00000\" /></Piece></Objects>")));
    ASSERT_EQ(strokes.size(), 1u);
    // Values above 1 cannot be fractions and are taken as positions on a grid of 512: 200 / 512 =
    // 0.390625, which is 70.3125 on a width of 180.
    EXPECT_FLOAT_EQ(strokes[0][0].x, w * (200.0f / 512.0f));
    EXPECT_FLOAT_EQ(strokes[0][0].y, h * (100.0f / 512.0f));

    // A piece with "Count" 0 adds none of its points, and reading goes on with the next piece.
    strokes = LoadSlice20(Container(SliceDocument("<Objects Count=\"2\"><Piece Count=\"0\">" + point + point +
                                                  "</Piece><Piece Count=\"1\">" + point + "</Piece></Objects>")));
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].size(), 1u);
    // After the last point a new, empty piece is open, so a stroke drawn next does not join the
    // loaded one. Strokes leaves such empty pieces out.
    EXPECT_TRUE(SliceAt(20).drawing.pieces.back().empty());

    // Points 30 units apart are filled as drawn.
    strokes = LoadSlice20(Container(SliceDocument("<Objects Count=\"1\"><Piece Count=\"2\">" + point +
                                                  "<Point Location=\"" + FormatLocation((0.1 * w + 30.0) / w, 0.2) +
                                                  "\" Color=\"00FF00FF\" PointSize=\"4\" /></Piece></Objects>")));
    ASSERT_EQ(strokes.size(), 1u);
    // Ten points from the two in the file: loading fills wide gaps just as drawing by hand does.
    EXPECT_EQ(strokes[0].size(), 10u);

    // A size that is no number, or not finite, ends reading; what was read stays.
    for (const char* size : {"abc", "nan", "inf"}) {
        // The bad size is on the second point, with a good piece after it. One stroke of one point
        // shows that neither the bad point nor anything behind it was taken.
        strokes =
            LoadSlice20(Container(SliceDocument("<Objects Count=\"1\"><Piece Count=\"2\">" + point +
                                                "<Point Location=\"0.5\\0.5\" Color=\"FF0000FF\" PointSize=\"" + size +
                                                "\" /></Piece><Piece Count=\"1\">" + point + "</Piece></Objects>")));
        ASSERT_EQ(strokes.size(), 1u) << size;
        EXPECT_EQ(strokes[0].size(), 1u) << size;
        // The width of the good point stays; the rejected size never reaches the settings.
        EXPECT_EQ(Settings().DrawModeLineWidth, 4.0f) << size;
    }
}

TEST_F(DrawFile, HeadersOutsideTheRangeAreReadAsPlainXml) {
    const std::string compressed = Container(SliceDocument(
        "<Objects Count=\"1\"><Piece Count=\"1\"><Point Location=\"0.5\\0.5\" Color=\"FF0000FF\" PointSize=\"3\" "
        "/></Piece></Objects>"));
    // -1 before a good stream: the stream is not inflated, and the bytes are no XML.
    EXPECT_TRUE(LoadSlice20(Int32Bytes(-1) + compressed.substr(4)).empty());

    // A plain file whose first four bytes (white space) read exactly 100 x its size.
    std::string head;
    int32_t value = 0;
    const std::string blanks = " \t\n\r";
    // Two bits of i choose each of the four characters, so the loop tries all 256 combinations of
    // blanks.
    for (int i = 0; i < 256 && head.empty(); ++i) {
        const std::string candidate{blanks[size_t(i & 3)], blanks[size_t((i >> 2) & 3)], blanks[size_t((i >> 4) & 3)],
                                    blanks[size_t((i >> 6) & 3)]};
        std::memcpy(&value, candidate.data(), 4);
        // The file must be exactly a hundredth of this value long, so only multiples of 100 will
        // do. In little-endian order the first hit is space, tab, space, space: 538970400, for a
        // file of 5389704 bytes.
        if (value % 100 == 0)
            head = candidate;
    }
    ASSERT_FALSE(head.empty());
    std::memcpy(&value, head.data(), 4);
    const std::string xml = SliceDocument("<Objects Count=\"1\"><Piece Count=\"1\"><Point Location=\"0.5\\0.5\" "
                                          "Color=\"FF0000FF\" PointSize=\"3\" /></Piece></Objects>");
    std::string plain = head + xml;
    // Spaces after the document bring the file to that size without changing the XML.
    plain.append(size_t(value / 100) - plain.size(), ' ');
    const auto strokes = LoadSlice20(plain);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_FLOAT_EQ(strokes[0][0].x, float(Area().ScaleX) * 0.5f);
}

// A file that is empty, missing or unreadable must leave the strokes alone; only the empty path is
// a request to clear.
TEST_F(DrawFile, EmptyPathClearsAndEmptyFileChangesNothing) {
    DrawSample();
    const size_t drawn = PointCount(Area());
    WriteFileBytes(FilePath("zero.draw"), "");
    testing_support::TestLog log;
    Area().LoadDrawn(FilePath("zero.draw"));
    EXPECT_NE(log.Text().find("File size was 0"), std::string::npos);
    Area().LoadDrawn(FilePath("missing.draw"));
    WriteFileBytes(FilePath("random.draw"), testing_support::RandomBytes(4096, 11));
    Area().LoadDrawn(FilePath("random.draw"));
    EXPECT_EQ(PointCount(Area()), drawn);
    Area().LoadDrawn("");
    EXPECT_EQ(PointCount(Area()), 0u);
}

// Legacy records: int32 slice number, int32 count, count x (4 doubles colour, 2 floats x y).
std::string LegacyRecord(int32_t slice, const std::vector<std::array<float, 2>>& points) {
    // Each point takes 40 bytes after a head of 8, so the record of five points below is 208 bytes
    // long. Nothing in it gives a line width.
    std::string bytes = Int32Bytes(slice) + Int32Bytes(int32_t(points.size()));
    for (const auto& p : points) {
        const double colour[4] = {1.0, 0.5, 0.0, 1.0};
        bytes.append(reinterpret_cast<const char*>(colour), sizeof(colour));
        bytes.append(reinterpret_cast<const char*>(p.data()), 2 * sizeof(float));
    }
    return bytes;
}

TEST_F(DrawFile, LegacyFilesLoadUntilASliceGoesBack) {
    DrawSample();
    Settings().DrawModeLineWidth = 9.0f;
    // The point at -1, -1 is no position but the end of a stroke, so the four real points of slice
    // 5 make two strokes.
    const std::string bytes = LegacyRecord(5, {{10, 10}, {11, 10}, {-1, -1}, {20, 20}, {21, 20}}) +
                              LegacyRecord(7, {{30, 30}, {31, 31}}) + LegacyRecord(6, {{50, 50}});
    const auto strokes = LoadSlice20(bytes);
    // Everything was cleared first; slice 6 comes after 7 and is not read.
    EXPECT_TRUE(strokes.empty());
    EXPECT_EQ(Strokes(SliceAt(5)).size(), 2u);
    EXPECT_EQ(Strokes(SliceAt(7)).size(), 1u);
    EXPECT_TRUE(Strokes(SliceAt(6)).empty());
    EXPECT_TRUE(Strokes(SliceAt(10)).empty());
    // The 9 set above is replaced by a fixed width of 3.
    EXPECT_EQ(Settings().DrawModeLineWidth, 3.0f);
    // 0.5 x 255 = 127.5, cut down to 127.
    EXPECT_EQ(SliceAt(5).drawing.color.green, 127);
}

TEST_F(DrawFile, AFailedSaveReportsFalseAndKeepsTheOldFile) {
    DrawSample();
    const std::string path = FilePath("kept.draw");
    ASSERT_TRUE(Area().SaveDrawn(path));
    const std::string old = ReadFileBytes(path);
    // The temporary file cannot be made (a folder is in its place), whoever runs the test.
    std::filesystem::create_directories(path + ".part");
    // Changes the drawing, so a save that did go through would leave different bytes in the file.
    SliceAt(2).drawing.AddPoint(5.0f, 5.0f);
    EXPECT_FALSE(Area().SaveDrawn(path));
    EXPECT_EQ(ReadFileBytes(path), old);
    // A missing folder is not created; the save just fails.
    EXPECT_FALSE(Area().SaveDrawn(FilePath("no/such/folder/x.draw")));
}

TEST_F(DrawFile, NumbersUseAPointUnderACommaLocale) {
    testing_support::TempFolder locales;
    testing_support::ScopedEnvironment locpath("LOCPATH", locales.Path().c_str());
    // The locale is built in a temporary folder that LOCPATH points to, so the test does not
    // depend on the locales installed. Without the tool for it the test is skipped.
    if (testing_support::MakeGermanLocale(locales.Path(), "UTF-8") == 0)
        GTEST_SKIP() << "localedef is not installed";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "the comma locale could not be made";
    SliceAt(1).drawing.AddPoint(45.0f, 55.0f);
    const std::string text = BuildDrawDocument(Area());
    Area().SaveDrawn(FilePath("comma.draw"));
    Area().LoadDrawn("");
    Area().LoadDrawn(FilePath("comma.draw"));
    // Set back before any assertion can end the test, or the comma would stay in force for the
    // tests that follow.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_NE(text.find("Location=\"0.25000\\0.25000\" Color=\"FFFF00FF\" PointSize=\"3.00000\""), std::string::npos);
    ASSERT_EQ(Strokes(SliceAt(1)).size(), 1u);
    // Shows that reading ignores the locale too: a parser expecting a comma would stop at the
    // point and turn 0.25000 into 0.
    EXPECT_FLOAT_EQ(Strokes(SliceAt(1))[0][0].x, 45.0f);
}

} // namespace
