// This computer's own IPv4 addresses, read from its network interfaces (getifaddrs), for the
// greeting sent to remote service hosts and the machine facts of the system report. The host
// name's lookup is not used: Debian maps it to 127.0.1.1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One IPv4 address of one interface.
struct InterfaceAddress {
    std::string name;     // "eth0"
    uint32_t address = 0; // host byte order
    bool up = false;
    bool loopback = false;
    uint32_t netmask = 0; // host byte order
};

// The IPv4 addresses of the machine's interfaces; empty when they cannot be listed (then error,
// when given, holds the errno of the failure, else 0).
std::vector<InterfaceAddress> ListInterfaceAddresses(int* error = nullptr);

// The dotted addresses of interfaces that are up, loopback left out, numerically lowest first,
// each address once.
std::vector<std::string> LocalIPv4Addresses(const std::vector<InterfaceAddress>& interfaces);
std::vector<std::string> LocalIPv4Addresses();
// The first of those; "127.0.0.1" when loopback is the only interface up; "" when none is.
std::string LocalIPv4Address(const std::vector<InterfaceAddress>& interfaces);
std::string LocalIPv4Address();

// "a.b.c.d" of an address in host byte order.
std::string DottedAddress(uint32_t address);

// The machine's host name ("" when unknown) and its local addresses joined by ","; the
// start-up's "Local Information: " line.
std::string GetLocalHostName();
std::string GetLocalIPAddresses();
