// The system report: each line formatted from injected machine facts, and one real report.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <sstream>

#include "LogCapture.h"
#include "remote/SystemReport.h"

namespace {

uint32_t Address(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// A plain machine: nothing set but the clock.
SystemFacts BaseFacts() {
    SystemFacts facts;
    facts.now = 1425287107; // 2015-03-02 09:05:07 UTC
    return facts;
}

// The value of the line with the label; "<missing>" when the report has none.
std::string LineValue(const std::string& report, const std::string& label) {
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        // The colon and space belong to the match, so asking for "CPU" does not stop at the
        // "CPUID: " line. A line with nothing after its label gives an empty string, which differs
        // from "<missing>".
        if (line.rfind(label + ": ", 0) == 0)
            return line.substr(label.size() + 2);
    }
    return "<missing>";
}

// A final newline adds no empty entry, so "a\nb\n" gives two lines, while a blank line in the
// middle does count as one.
std::vector<std::string> Lines(const std::string& report) {
    std::vector<std::string> lines;
    std::istringstream stream(report);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

// The order matters: the real-report test compares line i with label i. The table test uses just
// the count.
const std::vector<std::string> Labels = {"Version", "Endianness", "Debugger", "OS",       "UUID",  "CPUID",
                                         "CPU",     "Domain",     "Username", "Hostname", "IP",    "Subnet",
                                         "MAC",     "Volume",     "DateTime", "Remote",   "Mouse", "Touch"};

// The keyboard block comes first and has no mouse handler, so the parser has to look past it. REL
// is a hexadecimal bit map: 903 sets bit 8, the vertical wheel, but not bit 6, the horizontal one.
const char WheelMouse[] = "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\n"
                          "N: Name=\"AT Translated Set 2 keyboard\"\n"
                          "H: Handlers=sysrq kbd event0 leds\n"
                          "B: EV=120013\n"
                          "\n"
                          "I: Bus=0003 Vendor=046d Product=c077 Version=0111\n"
                          "N: Name=\"Logitech USB Optical Mouse\"\n"
                          "H: Handlers=mouse0 event5 \n"
                          "B: PROP=0\n"
                          "B: EV=17\n"
                          "B: KEY=70000 0 0 0 0\n"
                          "B: REL=903\n"
                          "B: MSC=10\n";

// The type is the Linux hardware type: 1 is Ethernet and 772 is loopback. Wireless links also
// carry type 1, hence the separate flag.
NetworkLink Link(const std::string& name, uint16_t type, bool wireless, std::vector<uint8_t> hardware) {
    return NetworkLink{name, type, wireless, std::move(hardware)};
}

} // namespace

// Each case changes a fresh set of facts, builds the whole report and compares one line of it.
// Facts that a case does not set keep their defaults, so the cases do not depend on their order.
TEST(SystemReportTest, EveryLineIsFormattedFromTheFacts) {
    struct Case {
        const char* what;
        std::function<void(SystemFacts&)> set;
        std::string label;
        std::string value;
    };
    const Case cases[] = {
        {"CPU leaves and cache sub-leaves",
         [](SystemFacts& f) {
             f.hasCpuid = true;
             // Registers print in the order EAX, EBX, ECX, EDX, and a zero register prints as
             // nothing, which leaves two commas side by side. Leaf 2 is zero throughout and drops
             // out of the line.
             f.leaves = {{1, 0, {0x000306A9, 0, 0x7FFAFBBF, 0xBFEBFBFF}},
                         {2, 0, {0, 0, 0, 0}},
                         {0x80000000u, 0, {0x80000008u, 0, 0, 0}}};
             // Cache entries carry leaf and sub-leaf in their key, as in 00000004,00000001. Their
             // EDX is zero, so each ends in a bare comma.
             f.cacheLeaves = {{4, 0, {0x1C004121, 0x01C0003F, 0x3F, 0}}, {4, 1, {0x1C004122, 0x01C0003F, 0x3F, 0}}};
         },
         "CPU",
         "00000001-000306A9,,7FFAFBBF,BFEBFBFF 80000000-80000008,,, 00000004,00000000-1C004121,01C0003F,0000003F, "
         "00000004,00000001-1C004122,01C0003F,0000003F,"},
        {"no processor identification", [](SystemFacts&) {}, "CPU", ""},
        {"CPUID is EDX:EAX of leaf 1",
         [](SystemFacts& f) {
             f.hasCpuid = true;
             // EDX is the high half and EAX the low half: 0xBFEBFBFF000306A9 is
             // 13829424153406670505 in decimal. The EBX value is there to show that it does not
             // leak into the result.
             f.leaf1 = {0x000306A9, 0x12345678, 0x7FFAFBBF, 0xBFEBFBFF};
         },
         "CPUID", "13829424153406670505"},
        {"two addresses, lowest first, no mask",
         [](SystemFacts& f) {
             // The loopback address is left out, and the other two come back in numeric order, not
             // in the order listed here.
             f.interfaces = {{"lo", Address(127, 0, 0, 1), true, true, Address(255, 0, 0, 0)},
                             {"wlan0", Address(192, 168, 1, 20), true, false, Address(255, 255, 255, 0)},
                             {"eth0", Address(10, 0, 0, 5), true, false, Address(255, 0, 0, 0)}};
         },
         "IP", "10.0.0.5,192.168.1.20"},
        {"two addresses give no mask",
         [](SystemFacts& f) {
             // With two candidate addresses no single mask applies, so the all-ones mask stands
             // in, just as it does when the interface list cannot be read.
             f.interfaces = {{"wlan0", Address(192, 168, 1, 20), true, false, Address(255, 255, 255, 0)},
                             {"eth0", Address(10, 0, 0, 5), true, false, Address(255, 0, 0, 0)}};
         },
         "Subnet", "255.255.255.255"},
        {"one address gives its mask",
         [](SystemFacts& f) {
             // Loopback does not count as an address here; otherwise this would be the two-address
             // case and give 255.255.255.255.
             f.interfaces = {{"lo", Address(127, 0, 0, 1), true, true, Address(255, 0, 0, 0)},
                             {"eth0", Address(192, 168, 1, 20), true, false, Address(255, 255, 255, 0)}};
         },
         "Subnet", "255.255.255.0"},
        {"interfaces unreadable", [](SystemFacts& f) { f.interfaceListError = 12; }, "Subnet", "255.255.255.255"},
        {"wired Ethernet only, upper case, sorted",
         [](SystemFacts& f) {
             // Type 772 rules out lo and the wireless flag rules out wlan0. The two left are
             // listed by address, 08 before 52, although eth1 comes first in the input.
             f.links = {Link("lo", 772, false, {0, 0, 0, 0, 0, 0}),
                        Link("eth1", 1, false, {0x52, 0x54, 0x00, 0xab, 0xcd, 0xef}),
                        Link("wlan0", 1, true, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}),
                        Link("eth0", 1, false, {0x08, 0x00, 0x27, 0x0a, 0x0b, 0x0c})};
         },
         "MAC", "08-00-27-0A-0B-0C,52-54-00-AB-CD-EF"},
        {"no Ethernet",
         [](SystemFacts& f) {
             f.links = {Link("lo", 772, false, {0, 0, 0, 0, 0, 0})};
         },
         "MAC", ""},
        {"USERDOMAIN unset", [](SystemFacts&) {}, "Domain", ""},
        {"USERDOMAIN trimmed", [](SystemFacts& f) { f.environment["USERDOMAIN"] = " CLINIC "; }, "Domain", "CLINIC"},
        {"USERNAME unset, USER set", [](SystemFacts& f) { f.environment["USER"] = "anna"; }, "Username", "anna"},
        {"USERNAME first",
         [](SystemFacts& f) {
             f.environment["USERNAME"] = "ben";
             f.environment["USER"] = "anna";
         },
         "Username", "ben"},
        {"os-release with quotes",
         [](SystemFacts& f) {
             // NAME also occurs as the tail of PRETTY_NAME, so the key has to match as a whole.
             // The quotes are stripped, and systemName is ignored once a pretty name is found.
             f.osReleaseText = "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n";
             f.systemName = "Linux";
         },
         "OS", "Debian GNU/Linux 12 (bookworm)"},
        {"OS variable first",
         [](SystemFacts& f) {
             f.environment["OS"] = " Windows_NT ";
             f.osReleaseText = "PRETTY_NAME=Debian\n";
         },
         "OS", "Windows_NT"},
        {"no os-release",
         [](SystemFacts& f) {
             f.systemName = "Linux";
             f.systemRelease = "6.1.0-13-amd64";
         },
         "OS", "Linux 6.1.0-13-amd64"},
        {"product UUID first",
         [](SystemFacts& f) {
             // The text ends in a newline as a file would; left in place, it would split the
             // report line and upset the line count.
             f.productUuid = "4c4c4544-0042-3510-8052-b4c04f4e4d32\n";
             f.machineId = "0123456789abcdef0123456789abcdef\n";
         },
         "UUID", "4c4c4544-0042-3510-8052-b4c04f4e4d32"},
        {"machine id", [](SystemFacts& f) { f.machineId = "0123456789abcdef\n"; }, "UUID", "0123456789abcdef"},
        {"wheel mouse", [](SystemFacts& f) { f.inputDevicesText = WheelMouse; }, "Mouse",
         "Has Mouse / Regular Buttons / Has Wheel / No Horiz Wheel"},
        {"horizontal wheel, swapped buttons",
         [](SystemFacts& f) {
             // Bitmap words run from highest to lowest, so the low bits are in the last word.
             // There 1943 sets bit 6 and bit 8, the horizontal and the vertical wheel.
             f.inputDevicesText = "H: Handlers=event3 mouse1\nB: REL=1 0 1943\n";
             f.swappedButtons = true;
         },
         "Mouse", "Has Mouse / Swapped Buttons / Has Wheel / Has Horiz Wheel"},
        {"no input devices", [](SystemFacts&) {}, "Mouse", "No Mouse / Regular Buttons / No Wheel / No Horiz Wheel"},
        {"local display", [](SystemFacts& f) { f.environment["DISPLAY"] = ":0"; }, "Remote",
         "Local Client / Local Control"},
        {"unix display", [](SystemFacts& f) { f.environment["DISPLAY"] = "unix:0.0"; }, "Remote",
         "Local Client / Local Control"},
        {"display of another host", [](SystemFacts& f) { f.environment["DISPLAY"] = "otherhost:0"; }, "Remote",
         "Local Client / Remote Control"},
        {"remote session", [](SystemFacts& f) { f.remoteSession = true; }, "Remote", "Remote Client / Local Control"},
        {"touch slots", [](SystemFacts& f) { f.maxTouches = 10; }, "Touch", "10"},
        {"volume id",
         [](SystemFacts& f) {
             f.hasVolumeId = true;
             // The largest 32-bit value shows that the id prints as unsigned; a signed format
             // would give -1. The flag, not the number, says whether an id exists.
             f.volumeId = 4294967295u;
         },
         "Volume", "4294967295"},
        {"no volume id", [](SystemFacts&) {}, "Volume", ""},
        {"date and time in UTC", [](SystemFacts&) {}, "DateTime", "2015-03-02 09:05:07"},
        {"debugger", [](SystemFacts& f) { f.debuggerAttached = true; }, "Debugger", "Yes"},
        {"host name trimmed", [](SystemFacts& f) { f.hostName = "ws-01 "; }, "Hostname", "ws-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SystemFacts facts = BaseFacts();
        c.set(facts);
        const std::string report = BuildSystemReport(facts);
        EXPECT_EQ(LineValue(report, c.label), c.value) << report;
        // A fact without a value must still print its label: with no volume id the report keeps an
        // empty "Volume: " line.
        EXPECT_EQ(Lines(report).size(), Labels.size());
    }
}

TEST(SystemReportTest, UnreadableInterfacesAreLoggedAndGiveNoMask) {
    SystemFacts facts = BaseFacts();
    // The error number must reach the log text unchanged, while the caller still gets a usable
    // mask string.
    facts.interfaceListError = 12;
    LogCapture log;
    EXPECT_EQ(GetSubnetMaskText(facts), "255.255.255.255");
    EXPECT_TRUE(log.Contains("GetAdaptersInfo failed with error: 12\n")) << log.Text();
}

TEST(SystemReportTest, TheRealReportHasEighteenLinesInOrder) {
    // Read before the report is built, so the stamp can be compared with it at the end.
    const std::time_t before = std::time(nullptr);
    const std::string report = BuildSystemReport();
    const std::vector<std::string> lines = Lines(report);
    // Stops the test on a wrong count, which keeps back() off an empty string and lines[i] within
    // range.
    ASSERT_EQ(lines.size(), Labels.size()) << report;
    ASSERT_EQ(report.back(), '\n');
    EXPECT_EQ(report.find("\n\n"), std::string::npos);
    for (size_t i = 0; i < Labels.size(); ++i)
        EXPECT_EQ(lines[i].rfind(Labels[i] + ": ", 0), 0u) << lines[i];
    EXPECT_EQ(LineValue(report, "Endianness"), "Little");
    EXPECT_EQ(LineValue(report, "Version").size(), 20u);
#if defined(__x86_64__)
    // Checked on x86-64 alone, because the CPUID instruction belongs to that processor family.
    EXPECT_NE(LineValue(report, "CPUID"), "");
    EXPECT_NE(LineValue(report, "CPU"), "");
#endif
    EXPECT_NE(LineValue(report, "OS"), "");
    // Zeroed first, since strptime sets just the fields named in the format.
    std::tm when{};
    ASSERT_NE(strptime(LineValue(report, "DateTime").c_str(), "%Y-%m-%d %H:%M:%S", &when), nullptr);
    // timegm reads the fields as UTC, as the report writes them; mktime would shift them by the
    // local time zone and break the 60-second bound outside UTC.
    const std::time_t stamped = timegm(&when);
    EXPECT_LE(std::abs(static_cast<long>(stamped - before)), 60L);
}
