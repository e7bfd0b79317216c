/*
 * Reads four-byte colours from hexadecimal text, moves them to and from XML attributes, and makes
 * random ones. The three functions do not call each other, and only the random one keeps state
 * between calls. Bad input is not reported: short hexadecimal text zeroes the colour.
 */
#include "render/ObjectColor.h"

#include <tinyxml.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>

#include "foundation/StringHelpers.h"

void ParseHexColor(const std::string& text, uint8_t color[4]) {
    const std::vector<unsigned char> bytes = HexToBytes(text);
    if (bytes.size() < 3) {
        color[0] = color[1] = color[2] = color[3] = 0;
        return;
    }
    color[0] = bytes[0];
    color[1] = bytes[1];
    color[2] = bytes[2];
    color[3] = bytes.size() > 3 ? bytes[3] : 255;
}

bool SerializeXmlColor(TiXmlElement* node, uint8_t color[4], bool saving) {
    static const char* const Names[4] = {"Red", "Green", "Blue", "Alpha"};
    if (!node)
        return true;
    if (saving) {
        TiXmlElement element("Color");
        element.SetAttribute("Type", "8888");
        for (int i = 0; i < 4; ++i)
            element.SetAttribute(Names[i], color[i]);
        // TinyXML stores a clone, so the local element may go out of scope. Saving twice into one
        // node appends a second child, and loading reads the first.
        node->InsertEndChild(element);
        return true;
    }
    const TiXmlElement* element = node->FirstChildElement("Color");
    if (!element)
        return true;
    // An attribute of 300 gives 44 and -1 gives 255. The caller's colour should hold its defaults
    // before loading, since unread components keep their values.
    for (int i = 0; i < 4; ++i) {
        const char* text = element->Attribute(Names[i]);
        long long value = 0;
        // The low byte of the whole number: values past the int range stay defined.
        if (text && std::sscanf(text, "%lld", &value) == 1)
            color[i] = static_cast<uint8_t>(static_cast<unsigned long long>(value) & 0xFF);
    }
    return true;
}

std::array<uint8_t, 4> RandomOpaqueColor() {
    static std::mutex generatorLock;
    static std::minstd_rand generator(
        static_cast<std::minstd_rand::result_type>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // Held over all three draws, as each one advances the shared generator.
    std::lock_guard<std::mutex> lock(generatorLock);
    const auto blue = static_cast<uint8_t>(generator() & 0xFF);
    const auto green = static_cast<uint8_t>(generator() & 0xFF);
    const auto red = static_cast<uint8_t>(generator() & 0xFF);
    return {red, green, blue, 255};
}
