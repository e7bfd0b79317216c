// The data keys: every built-in key, pass phrase, seed and header of the system's data files,
// read from the settings file "Oculent/Keys.xml" (root "Keys", one element per setting, the
// value in the attribute "Value"). Each setting has a name, a form check and a built-in default;
// a missing file or element gives the default, a value of the wrong form is ignored with a log
// line naming the setting. Values are secrets: they never reach a log, a message, an exception
// text or a file.
//
// Foundation registers its own settings; a higher module registers more with RegisterDataKey
// (before or after LoadDataKeys: a value already read from the file is checked then).
// Values are read-only after start-up; tests replace them with SetDataKeys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

// Names of the settings foundation registers itself.
namespace DataKeyNames {
inline constexpr char ScramblerSeed[] = "ScramblerSeed";               // decimal 32-bit signed
inline constexpr char ScramblerHeader[] = "ScramblerHeader";           // 10 printable ASCII characters
inline constexpr char ElementModelKey[] = "ElementModelKey";           // 43 hexadecimal digits
inline constexpr char HierarchyPassPhrase[] = "HierarchyPassPhrase";   // 64 hexadecimal digits
inline constexpr char HierarchySalt[] = "HierarchySalt";               // 64 hexadecimal digits
inline constexpr char VoxelCachePassPhrase[] = "VoxelCachePassPhrase"; // 37 hexadecimal digits
} // namespace DataKeyNames

using DataKeyCheck = std::function<bool(const std::string& value)>;

// Form checks for settings.
DataKeyCheck HexDigitsForm(size_t count);      // exactly count digits 0-9, A-F, a-f
DataKeyCheck DecimalInt32Form();               // optional '-', digits, within 32-bit signed range
DataKeyCheck PrintableAsciiForm(size_t count); // exactly count characters 0x20 ... 0x7E

// Registers a setting. The default must pass its own check. False (and nothing changes) for an
// empty name, a name already registered or a default that fails the check.
bool RegisterDataKey(const std::string& name, DataKeyCheck check, const std::string& defaultValue);
bool IsDataKeyRegistered(const std::string& name);

// Reads "Oculent/Keys.xml" below the program folder (the working directory); as
// LoadDataKeysFile.
bool LoadDataKeys();
// Reads the given settings file; false when it is missing or cannot be parsed (every setting
// then has its default).
bool LoadDataKeysFile(const std::string& path);
// Tests: the values as if read from a file holding exactly these elements (same checks, same
// log lines). An empty map restores every default.
void SetDataKeys(const std::map<std::string, std::string>& values);

// The setting's value (file value of the right form, else its default); empty for a name that
// is not registered.
std::string GetDataKey(const std::string& name);
// The built-in default; empty for a name that is not registered.
std::string GetDataKeyDefault(const std::string& name);
// ScramblerSeed as a number.
int32_t GetScramblerSeed();
