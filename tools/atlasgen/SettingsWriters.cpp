/*
 * Turns settings rows into the text of the atlas's XML and plain files and returns it as strings,
 * leaving the saving to the caller. The XML writers share one path: NewDocument starts a tree with
 * its declaration, the writer links a root and one element per row, and Print renders it. Rows
 * come out in the order given, without sorting or checking. Fractions pass through FormatReal,
 * which the mesh text of the atlas uses too.
 */
#include "tools/atlasgen/SettingsWriters.h"

#include <charconv>
#include <tinyxml.h>

namespace sample_atlas {

namespace {

// The returned string is a copy, made before the local printer and its buffer are destroyed.
std::string Print(const TiXmlDocument& document) {
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    document.Accept(&printer);
    return printer.Str();
}

TiXmlDocument NewDocument() {
    TiXmlDocument document;
    // The declaration has to be linked first to stand at the top. LinkEndChild takes ownership of
    // the node, here and in the writers below, so nothing is deleted by hand.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    return document;
}

} // namespace

std::string FormatReal(double value, int decimals) {
    char text[64];
    // to_chars ignores the locale and writes no terminating zero, so the string's end comes from
    // result.ptr. With 5 decimals, 2.5 becomes "2.50000".
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

std::string WriteSliceThicknesses(const std::vector<SliceThicknessRow>& rows) {
    TiXmlDocument document = NewDocument();
    auto* root = new TiXmlElement("SliceThicknesses");
    // The document keeps this very node, not a copy, so children can still be added through root
    // afterwards.
    document.LinkEndChild(root);
    for (const SliceThicknessRow& row : rows) {
        auto* area = new TiXmlElement("BodyArea");
        area->SetAttribute("Area", std::to_string(row.area));
        area->SetAttribute("SliceThickness", FormatReal(row.sliceThickness));
        area->SetAttribute("SliceStart", std::to_string(row.sliceStart));
        area->SetAttribute("SliceEnd", std::to_string(row.sliceEnd));
        area->SetAttribute("ScaleX", FormatReal(row.scaleX));
        area->SetAttribute("ScaleY", FormatReal(row.scaleY));
        area->SetAttribute("ScaleZ", FormatReal(row.scaleZ));
        root->LinkEndChild(area);
    }
    return Print(document);
}

std::string WriteLayerColors(const std::vector<std::array<uint8_t, 3>>& colors) {
    std::string text = std::to_string(colors.size()) + "\n";
    // to_string widens the byte to an int, so 255 is printed as digits and not as a character.
    for (const auto& color : colors)
        text += std::to_string(color[0]) + " " + std::to_string(color[1]) + " " + std::to_string(color[2]) + "\n";
    return text;
}

std::string WriteDiagnosticTabs(const std::vector<DiagnosticTabEntry>& tabs) {
    TiXmlDocument document = NewDocument();
    auto* root = new TiXmlElement("Tabs");
    document.LinkEndChild(root);
    for (const DiagnosticTabEntry& tab : tabs) {
        auto* element = new TiXmlElement("Tab");
        element->SetAttribute("Name", tab.name);
        element->SetAttribute("Tooltip", tab.tooltip);
        // This flag is spelled as a word, whereas WriteHeaderDefaults writes its flag as 1 or 0;
        // the two are not interchangeable.
        element->SetAttribute("Default", tab.isDefault ? "true" : "false");
        for (int32_t groupId : tab.groupIds) {
            auto* header = new TiXmlElement("Header");
            header->SetAttribute("UID", std::to_string(groupId));
            element->LinkEndChild(header);
        }
        root->LinkEndChild(element);
    }
    return Print(document);
}

std::string WriteHeaderDefaults(const std::vector<HeaderDefault>& headers) {
    TiXmlDocument document = NewDocument();
    auto* root = new TiXmlElement("CustomHeaders");
    document.LinkEndChild(root);
    for (const HeaderDefault& header : headers) {
        auto* element = new TiXmlElement("Header");
        element->SetAttribute("UID", std::to_string(header.groupId));
        element->SetAttribute("Enabled", header.enabled ? "1" : "0");
        // Order is stored as a value of its own and does not affect where the element stands in
        // the file.
        element->SetAttribute("Order", std::to_string(header.order));
        element->SetAttribute("Text", header.text);
        root->LinkEndChild(element);
    }
    return Print(document);
}

std::string WriteHierarchyRoots(const std::vector<int32_t>& rootIds) {
    std::string text;
    // The comma goes before each id except the first, so none trails: 10 and 20 give "10,20". An
    // empty list gives just the line feed.
    for (size_t i = 0; i < rootIds.size(); ++i)
        text += (i ? "," : "") + std::to_string(rootIds[i]);
    return text + "\n";
}

} // namespace sample_atlas
