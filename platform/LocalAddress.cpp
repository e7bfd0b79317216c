/*
 * Lists the machine's IPv4 interfaces and turns them into sorted, dotted text. The overloads that
 * take a list work on that data alone, so they can run on made-up interfaces; those without one
 * read the system anew at each call.
 */
#include "platform/LocalAddress.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

std::vector<InterfaceAddress> ListInterfaceAddresses(int* error) {
    std::vector<InterfaceAddress> result;
    ifaddrs* list = nullptr;
    if (error)
        *error = 0;
    if (::getifaddrs(&list) != 0) {
        if (error)
            *error = errno;
        return result;
    }
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface can come without an address, so the pointer is tested before its family is
        // read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        InterfaceAddress item;
        item.name = entry->ifa_name ? entry->ifa_name : "";
        item.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        if (entry->ifa_netmask && entry->ifa_netmask->sa_family == AF_INET)
            item.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        item.up = (entry->ifa_flags & IFF_UP) != 0;
        item.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        result.push_back(item);
    }
    ::freeifaddrs(list);
    return result;
}

std::string DottedAddress(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::vector<std::string> LocalIPv4Addresses(const std::vector<InterfaceAddress>& interfaces) {
    std::vector<uint32_t> addresses;
    for (const InterfaceAddress& item : interfaces) {
        if (item.up && !item.loopback)
            addresses.push_back(item.address);
    }
    // Sorting as numbers puts 9.x before 10.x, which text order would not. It also brings equal
    // addresses together, as std::unique removes only neighbours.
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    std::vector<std::string> dotted;
    for (uint32_t address : addresses)
        dotted.push_back(DottedAddress(address));
    return dotted;
}

std::vector<std::string> LocalIPv4Addresses() {
    return LocalIPv4Addresses(ListInterfaceAddresses());
}

std::string LocalIPv4Address(const std::vector<InterfaceAddress>& interfaces) {
    const std::vector<std::string> addresses = LocalIPv4Addresses(interfaces);
    if (!addresses.empty())
        return addresses.front();
    // Reached when no other interface is up. The answer is the fixed loopback text, whatever
    // address the interface itself has.
    for (const InterfaceAddress& item : interfaces) {
        if (item.up && item.loopback)
            return "127.0.0.1";
    }
    return "";
}

std::string LocalIPv4Address() {
    return LocalIPv4Address(ListInterfaceAddresses());
}

std::string GetLocalHostName() {
    // The zeroed buffer and the size less one keep the name terminated even if it is cut short.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return "";
    return name;
}

std::string GetLocalIPAddresses() {
    std::string joined;
    for (const std::string& address : LocalIPv4Addresses()) {
        if (!joined.empty())
            joined += ",";
        joined += address;
    }
    return joined;
}
