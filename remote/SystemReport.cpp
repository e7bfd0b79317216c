/*
 * Turns one SystemFacts snapshot into a report of labelled text lines. Each getter formats a
 * single value from the facts, apart from the build time, byte order and thin-client text, which
 * do not depend on them. BuildSystemReport gathers the getters' results and joins them in a fixed
 * order; its overload without arguments collects the facts first. A value that cannot be
 * determined mostly becomes an empty string, so its label still appears with nothing after it.
 */
#include "remote/SystemReport.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <sstream>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"

namespace {

// Reported both when the interface list could not be read and when no single interface matches the
// address list.
constexpr char NoMask[] = "255.255.255.255";
constexpr unsigned RelHorizontalWheel = 6; // REL_HWHEEL
constexpr unsigned RelWheel = 8;           // REL_WHEEL

// Zero becomes an empty field, not eight zeros, which keeps the CPU line short while the commas
// still show which register is which.
std::string Register(uint32_t value) {
    return value == 0 ? std::string() : FormatString("%08X", value);
}

// With eax 0x16 and the others zero this gives "00000016,,, ". The trailing space separates one
// leaf from the next; GetCpuText trims the last one.
std::string Registers(const CpuidRegisters& r) {
    return Register(r.eax) + "," + Register(r.ebx) + "," + Register(r.ecx) + "," + Register(r.edx) + " ";
}

bool AnyNonZero(const CpuidRegisters& r) {
    return r.eax != 0 || r.ebx != 0 || r.ecx != 0 || r.edx != 0;
}

// Serves both the IP line and the comparison in GetSubnetMaskText, so the separator and order are
// the same in both.
std::string JoinAddresses(const SystemFacts& facts) {
    std::string joined;
    for (const std::string& address : LocalIPv4Addresses(facts.interfaces)) {
        if (!joined.empty())
            joined += ",";
        joined += address;
    }
    return joined;
}

// The low word of an input device's "B: REL=" bitmap (hexadecimal words, the last the lowest).
uint64_t LowRelWord(const std::string& value) {
    // A value without a space is a single word and is used whole. Text that is not hexadecimal
    // yields 0, meaning no wheel bits. For example "103" has bit 8 set but not bit 6: a vertical
    // wheel only.
    const size_t last = value.find_last_of(' ');
    const std::string word = last == std::string::npos ? value : value.substr(last + 1);
    return std::strtoull(word.c_str(), nullptr, 16);
}

struct MouseFacts {
    bool mouse = false;
    bool wheel = false;
    bool horizontalWheel = false;
};

// The blocks of /proc/bus/input/devices, one per device, separated by blank lines.
MouseFacts ReadMice(const std::string& devices) {
    MouseFacts found;
    // The added line breaks guarantee a blank line after the last device; without it a final block
    // lacking one would never be evaluated.
    std::istringstream lines(devices + "\n\n");
    bool isMouse = false;
    uint64_t rel = 0;
    std::string line;
    while (std::getline(lines, line)) {
        line = TrimWhitespace(line);
        if (line.empty()) {
            if (isMouse) {
                found.mouse = true;
                found.wheel = found.wheel || ((rel >> RelWheel) & 1u);
                found.horizontalWheel = found.horizontalWheel || ((rel >> RelHorizontalWheel) & 1u);
            }
            // Reset per block, or a keyboard following a mouse would inherit its state.
            isMouse = false;
            rel = 0;
        } else if (line.rfind("H: Handlers=", 0) == 0) {
            std::istringstream handlers(line.substr(12));
            std::string handler;
            while (handlers >> handler)
                isMouse = isMouse || handler.rfind("mouse", 0) == 0;
        } else if (line.rfind("B: REL=", 0) == 0) {
            rel = LowRelWord(line.substr(7));
        }
    }
    return found;
}

// DISPLAY names another host when its host part (before the display number) is neither empty
// nor "unix".
bool DisplayIsRemote(const std::string& display) {
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = display.substr(0, colon);
    return !host.empty() && host != "unix";
}

std::string Line(const char* label, const std::string& value) {
    return std::string(label) + value + "\n";
}

} // namespace

// An unset variable and a blank one both give an empty string; callers that must tell them apart
// check the environment map first.
std::string GetEnvironmentText(const SystemFacts& facts, const std::string& name) {
    const auto found = facts.environment.find(name);
    return found == facts.environment.end() ? std::string() : TrimWhitespace(found->second);
}

// Formats exactly six bytes: shorter addresses are padded with zeros and longer ones cut. The two
// bytes 02 1a become "02-1a-00-00-00-00".
std::string FormatMacAddress(const std::vector<uint8_t>& hardware) {
    uint8_t bytes[6] = {};
    std::copy_n(hardware.begin(), std::min<size_t>(hardware.size(), 6), bytes);
    return FormatString("%.2x-%.2x-%.2x-%.2x-%.2x-%.2x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
}

// Keeps wired Ethernet links only. Sorting makes the result independent of the order in which the
// links were listed; duplicates stay.
std::vector<std::string> CollectMacAddresses(const SystemFacts& facts) {
    std::vector<std::string> texts;
    for (const NetworkLink& link : facts.links) {
        if (link.type == SystemFacts::EthernetType && !link.wireless)
            texts.push_back(FormatMacAddress(link.hardware));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

std::string FormatCpuidLeaf(uint32_t leaf, const CpuidRegisters& registers) {
    return FormatString("%08X", leaf) + "-" + Registers(registers);
}

// The leaf number is fixed text because these entries are subleaves of CPUID leaf 4. Index 1
// starts with "00000004,00000001-".
std::string FormatCpuidSubleaf(uint32_t index, const CpuidRegisters& registers) {
    return "00000004," + FormatString("%08X", index) + "-" + Registers(registers);
}

// The first PRETTY_NAME line decides, even if its value is empty.
std::string PrettyNameOfOsRelease(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0)
            continue;
        std::string value = TrimWhitespace(line.substr(12));
        // Quotes are removed only as a matching pair. The size check keeps a lone quote character
        // from being taken as both ends, which would make the substr length wrap around.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return TrimWhitespace(value);
    }
    return std::string();
}

// The moment this source file was compiled, so it does not change when only other files are
// rebuilt.
std::string GetBuildVersionText() {
    return __DATE__ " " __TIME__;
}

std::string GetEndiannessText() {
    return std::endian::native == std::endian::big ? "Big" : "Little";
}

std::string GetDebuggerText(const SystemFacts& facts) {
    return facts.debuggerAttached ? "Yes" : "No";
}

// Linux never sets "OS"; the line names the system the way Windows' "Windows_NT" does.
std::string GetOsText(const SystemFacts& facts) {
    if (facts.environment.count("OS"))
        return GetEnvironmentText(facts, "OS");
    const std::string pretty = PrettyNameOfOsRelease(facts.osReleaseText);
    if (!pretty.empty())
        return pretty;
    return TrimWhitespace(facts.systemName + " " + facts.systemRelease);
}

// The product UUID is preferred; the machine id stands in when it is blank.
std::string GetMachineUuid(const SystemFacts& facts) {
    const std::string product = TrimWhitespace(facts.productUuid);
    return product.empty() ? TrimWhitespace(facts.machineId) : product;
}

// Packs leaf 1 into one decimal number, edx in the upper 32 bits and eax in the lower. With edx 1
// and eax 2 the text is "4294967298". The cast before the shift is needed, since shifting a 32-bit
// value by 32 is undefined.
std::string GetCpuIdText(const SystemFacts& facts) {
    if (!facts.hasCpuid)
        return std::string();
    const unsigned long long value =
        (static_cast<unsigned long long>(facts.leaf1.edx) << 32) | static_cast<unsigned long long>(facts.leaf1.eax);
    return FormatString("%llu", value);
}

// Leaves whose four registers are all zero are left out. Ordinary leaves come first, then the
// cache subleaves, separated by single spaces.
std::string GetCpuText(const SystemFacts& facts) {
    std::string text;
    for (const CpuidLeaf& leaf : facts.leaves) {
        if (AnyNonZero(leaf.registers))
            text += FormatCpuidLeaf(leaf.leaf, leaf.registers);
    }
    for (const CpuidLeaf& leaf : facts.cacheLeaves) {
        if (AnyNonZero(leaf.registers))
            text += FormatCpuidSubleaf(leaf.subleaf, leaf.registers);
    }
    return TrimWhitespace(text);
}

std::string GetUserDomainText(const SystemFacts& facts) {
    return GetEnvironmentText(facts, "USERDOMAIN");
}

// Linux calls the same variable "USER".
std::string GetUserNameText(const SystemFacts& facts) {
    return facts.environment.count("USERNAME") ? GetEnvironmentText(facts, "USERNAME")
                                               : GetEnvironmentText(facts, "USER");
}

std::string GetHostNameText(const SystemFacts& facts) {
    return TrimWhitespace(facts.hostName);
}

std::string GetIPAddressesText(const SystemFacts& facts) {
    return JoinAddresses(facts);
}

// Only an interface whose address is the whole address list gives its mask, so a computer with
// more than one address reports no mask.
std::string GetSubnetMaskText(const SystemFacts& facts) {
    // Checked before the addresses are compared, so a failed query is logged and not mistaken for
    // a computer without a match.
    if (facts.interfaceListError != 0) {
        Log("GetAdaptersInfo failed with error: " + std::to_string(facts.interfaceListError));
        return NoMask;
    }
    const std::string addresses = JoinAddresses(facts);
    for (const InterfaceAddress& item : facts.interfaces) {
        if (DottedAddress(item.address) == addresses)
            return DottedAddress(item.netmask);
    }
    return NoMask;
}

std::string GetMacText(const SystemFacts& facts) {
    std::string joined;
    for (const std::string& text : CollectMacAddresses(facts)) {
        if (!joined.empty())
            joined += ",";
        joined += text;
    }
    // Upper-casing after the sort keeps the order, as digits come before letters in either case.
    return TrimWhitespace(ToUpper(joined));
}

// Printed in decimal. The separate flag lets a volume id of 0 appear as "0", while an unknown one
// leaves the value empty.
std::string GetVolumeSerialText(const SystemFacts& facts) {
    return facts.hasVolumeId ? FormatString("%lu", static_cast<unsigned long>(facts.volumeId)) : std::string();
}

// Shows the time stored in the snapshot, not the time at which the report is built.
std::string GetDateTimeText(const SystemFacts& facts) {
    return FormatTime("%Y-%m-%d %H:%M:%S", facts.now);
}

// The two halves are independent: the first comes from the session flag, the second from DISPLAY
// alone, so "Local Client / Remote Control" is possible.
std::string GetRemoteText(const SystemFacts& facts) {
    const bool remoteControl = DisplayIsRemote(GetEnvironmentText(facts, "DISPLAY"));
    return std::string(facts.remoteSession ? "Remote Client" : "Local Client") + " / " +
           (remoteControl ? "Remote Control" : "Local Control");
}

// The four parts appear in every case. Without a mouse both wheel parts read "No", but the button
// setting is still reported.
std::string GetMouseText(const SystemFacts& facts) {
    const MouseFacts mice = ReadMice(facts.inputDevicesText);
    return std::string(mice.mouse ? "Has Mouse" : "No Mouse") + " / " +
           (facts.swappedButtons ? "Swapped Buttons" : "Regular Buttons") + " / " +
           (mice.wheel ? "Has Wheel" : "No Wheel") + " / " +
           (mice.horizontalWheel ? "Has Horiz Wheel" : "No Horiz Wheel");
}

std::string GetTouchText(const SystemFacts& facts) {
    return FormatString("%ld", facts.maxTouches);
}

std::string GetThinClientText() {
    return std::string();
}

// Uses only the given facts, so the same snapshot yields the same text within one build and time
// zone. The thin-client text is appended last without a label or line break.
std::string BuildSystemReport(const SystemFacts& facts) {
    // Every value first, in the order the report has always computed them.
    const std::string thinClient = GetThinClientText();
    // Named locals fix the order of evaluation, which the operands of a long + chain do not
    // guarantee; it matters because GetSubnetMaskText may write to the log.
    const std::string touch = GetTouchText(facts);
    const std::string mouse = GetMouseText(facts);
    const std::string remote = GetRemoteText(facts);
    const std::string dateTime = GetDateTimeText(facts);
    const std::string volume = GetVolumeSerialText(facts);
    const std::string mac = GetMacText(facts);
    const std::string subnet = GetSubnetMaskText(facts);
    const std::string ip = GetIPAddressesText(facts);
    const std::string hostName = GetHostNameText(facts);
    const std::string userName = GetUserNameText(facts);
    const std::string domain = GetUserDomainText(facts);
    const std::string cpu = GetCpuText(facts);
    const std::string cpuId = GetCpuIdText(facts);
    const std::string uuid = GetMachineUuid(facts);
    const std::string os = GetOsText(facts);
    const std::string debugger = GetDebuggerText(facts);
    const std::string endianness = GetEndiannessText();
    const std::string version = GetBuildVersionText();
    return Line("Version: ", version) + Line("Endianness: ", endianness) + Line("Debugger: ", debugger) +
           Line("OS: ", os) + Line("UUID: ", uuid) + Line("CPUID: ", cpuId) + Line("CPU: ", cpu) +
           Line("Domain: ", domain) + Line("Username: ", userName) + Line("Hostname: ", hostName) + Line("IP: ", ip) +
           Line("Subnet: ", subnet) + Line("MAC: ", mac) + Line("Volume: ", volume) + Line("DateTime: ", dateTime) +
           Line("Remote: ", remote) + Line("Mouse: ", mouse) + Line("Touch: ", touch) + thinClient;
}

// Collects once, so all lines describe the same snapshot.
std::string BuildSystemReport() {
    return BuildSystemReport(CollectSystemFacts());
}
