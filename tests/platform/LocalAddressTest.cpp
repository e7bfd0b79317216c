// The machine's own IPv4 addresses from its interface list.
#include <gtest/gtest.h>

#include "platform/LocalAddress.h"

namespace {

uint32_t Address(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

} // namespace

TEST(LocalAddressTest, TakesInterfacesThatAreUpLeavingLoopbackOut) {
    // The two flags say whether the interface is up and whether it is loopback.
    const InterfaceAddress lo{"lo", Address(127, 0, 0, 1), true, true};
    const InterfaceAddress eth0{"eth0", Address(10, 0, 0, 5), true, false};
    const InterfaceAddress wlan0{"wlan0", Address(192, 168, 1, 2), true, false};
    const InterfaceAddress down{"eth1", Address(10, 0, 0, 1), false, false};
    struct Case {
        const char* what;
        std::vector<InterfaceAddress> interfaces;
        std::vector<std::string> addresses;
        std::string first;
    };
    // Addresses come out ascending and without duplicates, although wlan0 is passed before eth0.
    // The single address is the first of that list; only when the list is empty does a loopback
    // that is up stand in for it.
    const Case cases[] = {
        {"loopback and two", {lo, wlan0, eth0}, {"10.0.0.5", "192.168.1.2"}, "10.0.0.5"},
        {"loopback only", {lo}, {}, "127.0.0.1"},
        {"none", {}, {}, ""},
        {"one down", {lo, down, wlan0}, {"192.168.1.2"}, "192.168.1.2"},
        {"loopback down", {{"lo", Address(127, 0, 0, 1), false, true}}, {}, ""},
        {"the same address twice", {eth0, eth0}, {"10.0.0.5"}, "10.0.0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LocalIPv4Addresses(c.interfaces), c.addresses);
        EXPECT_EQ(LocalIPv4Address(c.interfaces), c.first);
    }
}

TEST(LocalAddressTest, ThisMachineHasLoopbackAtLeast) {
    const std::string address = LocalIPv4Address();
    EXPECT_FALSE(address.empty());
    // Debian-style hosts files give this address to the machine's own name, so it would point to a
    // name lookup instead of the interface list.
    EXPECT_NE(address, "127.0.1.1");
    EXPECT_EQ(DottedAddress(Address(192, 168, 1, 255)), "192.168.1.255");
}
