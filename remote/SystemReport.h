// The system report: a text of "Label: value\n" lines describing the computer the system runs
// on, shown by the connection-status form. Every value is formatted from a record of machine
// facts by a pure function, so the report can be checked with any facts; BuildSystemReport
// reads this machine's facts. Nothing here fails: a value that cannot be found is empty or has
// its fixed fallback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SystemFacts.h"

// The report of this machine now: 18 lines.
std::string BuildSystemReport();
std::string BuildSystemReport(const SystemFacts& facts);

// The value functions, one per line of the report.
std::string GetBuildVersionText();
std::string GetEndiannessText();
std::string GetDebuggerText(const SystemFacts& facts);
std::string GetOsText(const SystemFacts& facts);
std::string GetMachineUuid(const SystemFacts& facts);
std::string GetCpuIdText(const SystemFacts& facts);
std::string GetCpuText(const SystemFacts& facts);
std::string GetUserDomainText(const SystemFacts& facts);
std::string GetUserNameText(const SystemFacts& facts);
std::string GetHostNameText(const SystemFacts& facts);
// The addresses as GetLocalIPAddresses gives them: numerically ascending (octet by octet).
std::string GetIPAddressesText(const SystemFacts& facts);
std::string GetSubnetMaskText(const SystemFacts& facts);
std::string GetMacText(const SystemFacts& facts);
std::string GetVolumeSerialText(const SystemFacts& facts);
std::string GetDateTimeText(const SystemFacts& facts);
std::string GetRemoteText(const SystemFacts& facts);
std::string GetMouseText(const SystemFacts& facts);
std::string GetTouchText(const SystemFacts& facts);
// Linux keeps no terminal-services client record: always empty.
std::string GetThinClientText();

// Helpers.
// The variable's value, trimmed, or empty when it is not set.
std::string GetEnvironmentText(const SystemFacts& facts, const std::string& name);
// The hardware addresses of the wired Ethernet links, formatted and sorted.
std::vector<std::string> CollectMacAddresses(const SystemFacts& facts);
std::string FormatMacAddress(const std::vector<uint8_t>& hardware);
// "LLLLLLLL-EAX,EBX,ECX,EDX " with every register "%08X" or nothing when 0.
std::string FormatCpuidLeaf(uint32_t leaf, const CpuidRegisters& registers);
// "00000004,IIIIIIII-EAX,EBX,ECX,EDX " the same way.
std::string FormatCpuidSubleaf(uint32_t index, const CpuidRegisters& registers);
// PRETTY_NAME of an os-release text, its quotes removed; empty when absent.
std::string PrettyNameOfOsRelease(const std::string& text);
