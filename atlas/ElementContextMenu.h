// The structure context menu: one program-wide menu, opened with the Element it acts on as the
// user value, and the addresses of its web searches.
#pragma once

#include <cstdint>
#include <string>

class Menu;

// ElementContextMenu() and SetElementContextMenu are declared with the element (Element.h).
// Tests: deletes the menu BuildContextMenu made, so the next call makes it anew.
void ResetElementContextMenuForTesting();

// Every byte outside RFC 3986's unreserved set (letters, digits, "-", ".", "_", "~") as "%XX"
// with upper-case hexadecimal digits; a space becomes "%20".
std::string PercentEncode(const std::string& text);
// "http://" + host + path + the structure's search name, percent-encoded.
std::string StructureSearchAddress(const std::string& host, const std::string& path, int32_t structureId);
