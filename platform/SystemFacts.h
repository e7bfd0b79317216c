// The machine facts the system report is made of, read from Linux: environment, os-release,
// machine identity, processor identification, network interfaces, the root file system,
// input devices and the session. Collecting never fails, takes no lock of the system's,
// opens no network connection and resolves no name; a fact that cannot be read stays empty.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/LocalAddress.h"

struct CpuidRegisters {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// One processor identification query and its answer.
struct CpuidLeaf {
    uint32_t leaf = 0;
    uint32_t subleaf = 0;
    CpuidRegisters registers;
};

// One network link with a hardware address (AF_PACKET).
struct NetworkLink {
    std::string name;
    uint16_t type = 0; // ARPHRD_*
    bool wireless = false;
    std::vector<uint8_t> hardware;
};

struct SystemFacts {
    static constexpr uint16_t EthernetType = 1; // ARPHRD_ETHER

    bool debuggerAttached = false;
    // The variables the report reads ("OS", "USERDOMAIN", "USERNAME", "USER", "DISPLAY"); a
    // variable that is not set has no entry.
    std::map<std::string, std::string> environment;
    std::string osReleaseText; // /etc/os-release
    std::string systemName;    // uname
    std::string systemRelease;
    std::string productUuid; // /sys/class/dmi/id/product_uuid (readable by root only)
    std::string machineId;   // /etc/machine-id

    // x86-64 only: leaf 1, the basic leaves 1 to the highest and the extended leaves 0x80000000
    // to the highest (sub-leaf 0), in that order; then the walk of leaf 4's sub-leaves.
    bool hasCpuid = false;
    CpuidRegisters leaf1;
    std::vector<CpuidLeaf> leaves;
    std::vector<CpuidLeaf> cacheLeaves;

    std::string hostName;
    std::vector<InterfaceAddress> interfaces;
    int interfaceListError = 0; // errno of a failing getifaddrs, else 0
    std::vector<NetworkLink> links;

    bool hasVolumeId = false;
    uint32_t volumeId = 0; // low 32 bits of the root file system's id

    int64_t now = 0; // seconds since the epoch
    bool remoteSession = false;
    std::string inputDevicesText; // /proc/bus/input/devices
    bool swappedButtons = false;  // the X pointer mapping exchanges the first and third buttons
    long maxTouches = 0;          // the largest multi-touch slot count of the readable devices
};

// Reads every fact of this machine now.
SystemFacts CollectSystemFacts();
