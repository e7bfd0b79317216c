// The structure context menu: one program-wide menu, opened with the Element it acts on as the
// user value, and the addresses of its web searches.
#pragma once

#include <cstdint>
#include <string>

class Menu;

// The menu Element::BuildContextMenu made; null before. Kept for the rest of the run.
Menu* ElementContextMenu();
// Tests: deletes the menu, so the next BuildContextMenu makes it anew.
void ResetElementContextMenuForTesting();

// Every byte outside RFC 3986's unreserved set (letters, digits, "-", ".", "_", "~") as "%XX"
// with upper-case hexadecimal digits; a space becomes "%20".
std::string PercentEncode(const std::string& text);
// "http://" + host + path + the structure's search name, percent-encoded.
std::string StructureSearchAddress(const std::string& host, const std::string& path, int32_t structureId);
