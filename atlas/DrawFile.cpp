// The .draw files: every slice's free-hand drawing as one compact XML document ("Slices"),
// stored as an int32 text length and one zlib stream of the text and its zero; and the older
// binary layout of slice records the loader still reads.
#include <tinyxml.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "atlas/AtlasViewState.h"
#include "atlas/BodyArea.h"
#include "atlas/BodyAreaSlice.h"
#include "atlas/DataSynk.h"
#include "atlas/DrawFile.h"
#include "atlas/DrawMode.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "render/DrawSettings.h"
#include "render/LoadingScreen.h"
#include "render/ObjectColor.h"

namespace {

// A .draw document is 5 levels deep; TinyXML parses recursively, so deeper texts are refused.
constexpr int32_t MaxDrawNesting = 64;
// One legacy point record: r, g, b, a as doubles, x, y as floats.
constexpr int64_t LegacyRecordSize = 40;
// A legacy x and y of -1 end the current piece.
constexpr float LegacyPieceEnd = -1.0f;

// Writes the value only on success, so callers keep the default they set beforehand;
// ParseNumberList gets its zeros this way.
bool ReadNumber(const char* text, double& value) {
    if (text == nullptr || !IsNumber(text))
        return false;
    const double number = ToDouble(text);
    if (!std::isfinite(number))
        return false;
    value = number;
    return true;
}

// 0 when missing, not a number or outside int32.
int32_t ReadInt(const TiXmlElement& element, const char* name) {
    double value = 0.0;
    // The range is checked before the cast because converting an out-of-range double to int32 is
    // undefined. A fraction is cut toward zero.
    if (!ReadNumber(element.Attribute(name), value) || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return int32_t(value);
}

// The atlas view's body area and settings a drawing is read and written against.
struct DrawTarget {
    std::shared_ptr<BodyArea> area;
    std::shared_ptr<DrawSettings> settings;
};

// Both pointers stay null without an atlas view. Otherwise the shared pointers keep the area and
// the settings alive while the caller works with them.
DrawTarget CurrentTarget() {
    DrawTarget target;
    if (AtlasView != nullptr) {
        target.area = AtlasView->GetBodyArea();
        target.settings = AtlasView->GetDrawSettings();
    }
    return target;
}

// Beyond the float range the value becomes infinite (AddPoint then refuses the point).
float AsFloat(double value) {
    // A plain cast of such a value would be undefined; 1e39, for example, becomes infinity here,
    // and -1e39 negative infinity.
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return float(value);
}

uint8_t ColorByte(double component) {
    const double value = component * 255.0;
    // Written as a negated comparison so that NaN also gives 0. Values in range are cut, not
    // rounded: 0.5 gives 127.5 and so 127.
    if (!(value > 0.0))
        return 0;
    return value >= 255.0 ? 255 : uint8_t(value);
}

// Takes the bytes in the machine's own order. They pass through a buffer, so a short read leaves
// the value unchanged.
template <class T> bool ReadRaw(std::istream& stream, T& value) {
    char bytes[sizeof(T)];
    if (!stream.read(bytes, sizeof(T)))
        return false;
    std::memcpy(&value, bytes, sizeof(T));
    return true;
}

int64_t BytesLeft(std::istream& stream, int64_t size) {
    const std::streamoff at = stream.tellg();
    // tellg gives -1 on a failed stream; that counts as nothing left and ends the legacy loop.
    return at < 0 ? 0 : size - int64_t(at);
}

} // namespace

std::string FormatLocation(double x, double y) {
    // The inner call runs first and puts x into the pattern, the outer one then puts in y: for
    // 0.25 and 0.5 the text goes from "%x\%y" to "0.25000\%y" to "0.25000\0.50000".
    return ReplaceAll(FormatString("%1.5f", y), "%y", ReplaceAll(FormatString("%1.5f", x), "%x", "%x\\%y"));
}

std::array<double, 4> ParseNumberList(const std::string& text) {
    std::array<double, 4> values{0.0, 0.0, 0.0, 0.0};
    const std::vector<std::string> parts = SplitString(text, '\\');
    // Parts beyond the fourth are ignored; "0.5\0.25" gives 0.5, 0.25, 0, 0.
    for (size_t i = 0; i < parts.size() && i < values.size(); ++i)
        ReadNumber(parts[i].c_str(), values[i]);
    return values;
}

void DrawMode::WriteXml(TiXmlElement& parent) const {
    const DrawTarget target = CurrentTarget();
    if (target.area == nullptr)
        return;
    // Positions are stored as fractions of the area's scale, and ReadXml multiplies them back.
    // With ScaleX 512 an x of 128 is written as 0.25000.
    const float width = float(target.area->ScaleX);
    const float height = float(target.area->ScaleY);
    TiXmlElement objects("Objects");
    objects.SetAttribute("Count", FormatString("%lu", static_cast<unsigned long>(pieces.size())));
    for (const auto& piece : pieces) {
        TiXmlElement pieceElement("Piece");
        pieceElement.SetAttribute("Count", FormatString("%lu", static_cast<unsigned long>(piece.size())));
        for (size_t i = 0; i < piece.size(); ++i) {
            const DrawPoint& point = piece[i];
            TiXmlElement pointElement("Point");
            pointElement.SetAttribute("Index", FormatString("%ld", static_cast<long>(i)));
            pointElement.SetAttribute("Location", FormatLocation(point.x / width, point.y / height));
            pointElement.SetAttribute("Color", FormatColorHex(ColorByte(point.r), ColorByte(point.g),
                                                              ColorByte(point.b), ColorByte(point.a)));
            pointElement.SetAttribute("PointSize", FormatString("%1.5f", double(point.size)));
            // InsertEndChild stores a copy, so an element must have its attributes and children
            // before it is inserted; later changes would not reach the document. The same holds
            // for the pieces and for "Objects".
            pieceElement.InsertEndChild(pointElement);
        }
        objects.InsertEndChild(pieceElement);
    }
    parent.InsertEndChild(objects);
}

void DrawMode::ReadXml(const TiXmlElement& slice) {
    Clear();
    const DrawTarget target = CurrentTarget();
    if (target.area == nullptr || target.settings == nullptr)
        return;
    const float width = float(target.area->ScaleX);
    const float height = float(target.area->ScaleY);
    const TiXmlElement* objects = slice.FirstChildElement("Objects");
    // Count only tells whether there is anything to read. How many pieces follow is decided by the
    // elements themselves.
    if (objects == nullptr || ReadInt(*objects, "Count") <= 0)
        return;
    for (const TiXmlElement* piece = objects->FirstChildElement("Piece"); piece != nullptr;
         piece = piece->NextSiblingElement()) {
        const TiXmlElement* point = piece->FirstChildElement("Point");
        // A piece without points ends the whole drawing, and the pieces read so far stay. EndPiece
        // leaves an empty last piece that WriteXml writes out like this, so a finished drawing
        // normally stops here.
        if (point == nullptr)
            return;
        if (ReadInt(*piece, "Count") > 0) {
            for (; point != nullptr; point = point->NextSiblingElement()) {
                const char* location = point->Attribute("Location");
                const char* colorText = point->Attribute("Color");
                double size = 0.0;
                // A missing or unusable size also ends the whole drawing, before the value can
                // reach the line width in the settings.
                if (!ReadNumber(point->Attribute("PointSize"), size) || !std::isfinite(AsFloat(size)))
                    return;
                const std::array<double, 4> numbers = ParseNumberList(location != nullptr ? location : "");
                float x = AsFloat(numbers[0]);
                float y = AsFloat(numbers[1]);
                // Older files stored positions on the 512-unit grid.
                if (std::fabs(x) > 3.0f || std::fabs(y) > 3.0f) {
                    // Brings the older positions to the fractions that newer files hold: 256
                    // becomes 0.5. Both coordinates are scaled as soon as one exceeds 3, so a grid
                    // position of (2, 100) is treated as a whole.
                    x *= 1.0f / 512.0f;
                    y *= 1.0f / 512.0f;
                }
                uint8_t rgba[4] = {0, 0, 0, 0};
                // At most the first six characters are passed on, so whatever follows them is
                // dropped; AddPoint gives its points alpha 1 in any case.
                ParseHexColor(std::string(colorText != nullptr ? colorText : "").substr(0, 6), rgba);
                // AddPoint takes the colour from this member and the width from DrawLineWidth, not
                // as arguments, so both are set before the call.
                color = ColorRGBA{rgba[0], rgba[1], rgba[2], rgba[3]};
                target.settings->DrawModeLineWidth = AsFloat(size);
                AddPoint(width * x, height * y);
            }
        }
        EndPiece();
    }
}

bool DrawMode::ReadBinary(std::istream& stream, int64_t bytesLeft) {
    int32_t count = 0;
    if (!ReadRaw(stream, count))
        return false;
    Log(std::to_string(count));
    Log(std::to_string(LegacyRecordSize));
    // bytesLeft still includes the four bytes of the count, hence the subtraction: 84 bytes left
    // allow (84 - 4) / 40 = 2 records. The test precedes the allocation, so a damaged count cannot
    // ask for a huge vector.
    if (count < 0 || count > (bytesLeft - 4) / LegacyRecordSize) {
        Log("Point count " + std::to_string(count) + " does not fit the file");
        return false;
    }
    struct Record {
        double r, g, b, a;
        float x, y;
    };
    std::vector<Record> records(static_cast<size_t>(count));
    for (Record& record : records)
        if (!ReadRaw(stream, record.r) || !ReadRaw(stream, record.g) || !ReadRaw(stream, record.b) ||
            !ReadRaw(stream, record.a) || !ReadRaw(stream, record.x) || !ReadRaw(stream, record.y))
            return false;
    // Legacy records hold colour and position but no width, so their points get a width of 3.
    if (const DrawTarget target = CurrentTarget(); target.settings != nullptr)
        target.settings->DrawModeLineWidth = 3.0f;
    // Cleared only once all the records are in memory, so a failed read leaves this slice's
    // strokes as they were.
    Clear();
    for (const Record& record : records) {
        if (record.x == LegacyPieceEnd && record.y == LegacyPieceEnd) {
            EndPiece();
            continue;
        }
        color = ColorRGBA{ColorByte(record.r), ColorByte(record.g), ColorByte(record.b), ColorByte(record.a)};
        AddPoint(record.x, record.y);
    }
    return true;
}

void BodyAreaSlice::WriteXml(TiXmlElement& parent) const {
    TiXmlElement slice("Slice");
    slice.SetAttribute("SliceNumber", FormatString("%ld", static_cast<long>(sliceNumber)));
    drawing.WriteXml(slice);
    parent.InsertEndChild(slice);
}

std::string BuildDrawDocument(const BodyArea& area) {
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
    TiXmlElement root("Slices");
    root.SetAttribute("Created", GetFileTimeStamp());
    for (const BodyAreaSlice* slice : area.slices)
        slice->WriteXml(root);
    document.InsertEndChild(root);
    TiXmlPrinter printer;
    // Stream printing leaves out indentation and line breaks, which keeps the text compact.
    printer.SetStreamPrinting();
    document.Accept(&printer);
    return printer.Str();
}

bool EncodeDrawFile(const std::string& text, std::string& bytes) {
    std::vector<unsigned char> input(text.begin(), text.end());
    input.push_back(0);
    std::vector<unsigned char> compressed;
    if (text.size() > size_t(INT32_MAX) || !CompressData(input, compressed))
        return false;
    // The stored length leaves out the zero byte: a text of 5 characters stores 5, while 6 bytes
    // are compressed.
    const int32_t length = int32_t(text.size());
    bytes.assign(4, '\0');
    std::memcpy(bytes.data(), &length, 4);
    bytes.append(compressed.begin(), compressed.end());
    return true;
}

std::optional<std::string> DecodeDrawFile(const std::vector<unsigned char>& bytes) {
    if (bytes.size() < 4)
        return std::nullopt;
    int32_t length = 0;
    std::memcpy(&length, bytes.data(), 4);
    // Besides limiting the memory a damaged length can claim, this turns away plain XML. On a
    // little-endian machine its first four characters "<?xm" read as 1836597052, so such a file
    // fails the test unless it is larger than about 18 MB.
    if (length < 0 || int64_t(length) >= 100 * int64_t(bytes.size()))
        return std::nullopt;
    const std::vector<unsigned char> input(bytes.begin() + 4, bytes.end());
    std::vector<unsigned char> text;
    // The size passed is larger than the length because the packed stream also holds the zero byte
    // after the text.
    if (!DecompressData(input, size_t(length) + 10, text))
        return std::nullopt;
    return std::string(text.begin(), text.end());
}

bool BodyArea::SaveDrawn(const std::string& path) {
    std::string bytes;
    // The bytes are complete before the target path is touched, so a failed compression leaves an
    // existing file alone.
    if (!EncodeDrawFile(BuildDrawDocument(*this), bytes))
        return false;
    return SaveFileReplacing(path, bytes);
}

void BodyArea::LoadDrawn(const std::string& path) {
    // An empty path empties the drawings, whereas a missing or empty file leaves them as they are.
    if (path.empty()) {
        for (BodyAreaSlice* slice : slices)
            slice->drawing.Clear();
        return;
    }
    if (!FileExists(path))
        return;
    if (GetFileLength(path) == 0) {
        Log("File size was 0");
        return;
    }
    const std::vector<unsigned char> bytes = ReadWholeFile(path);
    if (bytes.empty())
        return;
    // A load from the draw-tools form runs in a main-thread task: no window records then.
    if (LoadingScreen::Get().IsActive())
        LoadingScreen::Get().Step();
    // Without a compressed text the bytes are read as a plain XML file.
    std::string text = DecodeDrawFile(bytes).value_or(std::string(bytes.begin(), bytes.end()));
    TiXmlDocument document;
    // A text nested too deeply is never parsed; the document then has no root element, and the
    // bytes go on to the legacy reader.
    if (XmlNestingAtMost(text, MaxDrawNesting))
        document.Parse(text.c_str());
    const TiXmlElement* root = document.Error() ? nullptr : document.RootElement();
    const TiXmlElement* first =
        root != nullptr && root->ValueStr() == "Slices" ? root->FirstChildElement("Slice") : nullptr;
    if (first != nullptr) {
        // Slices the document does not name keep their drawing. If a number occurs twice the later
        // element wins, since ReadXml clears first.
        for (const TiXmlElement* slice = first; slice != nullptr; slice = slice->NextSiblingElement()) {
            const int32_t index = GetSliceIndex(ReadInt(*slice, "SliceNumber"));
            if (index >= 0 && size_t(index) < slices.size())
                slices[size_t(index)]->drawing.ReadXml(*slice);
        }
        return;
    }
    LoadLegacyDrawn(bytes);
}

// Walks records made of a slice number, a point count and the points. The first record that does
// not fit ends the loop, and the slices read before it keep their new drawings.
void BodyArea::LoadLegacyDrawn(const std::vector<unsigned char>& bytes) {
    const int64_t size = int64_t(bytes.size());
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    int32_t previous = 0;
    bool cleared = false;
    while (BytesLeft(stream, size) >= 4) {
        int32_t number = 0;
        if (!ReadRaw(stream, number))
            break;
        const int32_t index = GetSliceIndex(number);
        Log(std::to_string(number) + " " + std::to_string(index));
        // Indices may repeat but not go back, so a number that is out of order is taken as the end
        // of usable data.
        if (index < 0 || index < previous || size_t(index) >= slices.size())
            break;
        if (!cleared) {
            // Only a file whose first record fits replaces the drawings.
            int32_t count = -1;
            const std::streampos at = stream.tellg();
            // Four bytes are subtracted because the position was taken before the count was read.
            if (!ReadRaw(stream, count) || count < 0 || count > (size - int64_t(at) - 4) / LegacyRecordSize)
                break;
            // Goes back to the count, which ReadBinary reads again itself.
            stream.seekg(at);
            for (BodyAreaSlice* slice : slices)
                slice->drawing.Clear();
            cleared = true;
        }
        if (!slices[size_t(index)]->drawing.ReadBinary(stream, BytesLeft(stream, size)))
            break;
        previous = index;
    }
}
