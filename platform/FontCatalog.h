// The installed fonts, asked through fontconfig: a face name of the system ("Arial",
// "Courier New", "Arial Bold") resolves to a font file when that family, or the family it is
// an alias of, is installed. Fontconfig's generic fallback never counts as a match.
#pragma once

#include <string>

// Clears both outputs, then looks the face up. On success valueName is the match's
// "family style" (for example "Liberation Sans Regular") and fileName its full path.
// A catalog that cannot be read logs "ERROR: font catalog unavailable" and finds nothing.
bool FindFontFile(const std::string& face, std::string& valueName, std::string& fileName);
