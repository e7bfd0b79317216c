/*
 * Fills one SystemFacts value from the environment, small /proc, /sys and /etc files, CPUID,
 * getifaddrs, the X display and the /dev/input devices. CollectSystemFacts runs the helpers one
 * after another on a single local value and returns it; the helpers share no state between calls.
 * None of them passes an error up: a source that cannot be opened or queried leaves its fields at
 * their defaults, and the next helper still runs. The button mapping depends on the display from
 * MainX11Display, so collecting before that display exists yields the regular mapping.
 */
#include "platform/SystemFacts.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <linux/input.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "foundation/Log.h"
#include "platform/Session.h"
#include "platform/VideoInternal.h"

#include <X11/Xlib.h>

namespace {

// /proc and /sys files report no useful size: read until the end, up to a cap.
std::string ReadSmallTextFile(const std::string& path, size_t maximum = 1 << 20) {
    // O_NONBLOCK keeps a special file from blocking here, and O_CLOEXEC keeps the descriptor out
    // of programs started meanwhile.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return std::string();
    std::string text;
    char piece[4096];
    while (text.size() < maximum) {
        const ssize_t count = ::read(descriptor, piece, sizeof piece);
        // A read interrupted by a signal is repeated; another error ends the loop like the end of
        // the file, and the text read so far is kept.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(piece, static_cast<size_t>(count));
    }
    ::close(descriptor);
    // The size is tested before a read, not after, so the last piece can overshoot: with a maximum
    // of 256, one read may bring 4096 bytes, cut to 256 here.
    if (text.size() > maximum)
        text.resize(maximum);
    return text;
}

void ReadEnvironment(SystemFacts& facts) {
    for (const char* name : {"OS", "USERDOMAIN", "USERNAME", "USER", "DISPLAY"}) {
        // A variable set to nothing still gets an entry, with an empty value; only an unset one is
        // left out.
        if (const char* value = std::getenv(name))
            facts.environment[name] = value;
    }
}

void ReadCpuid(SystemFacts& facts) {
#if defined(__x86_64__) || defined(__i386__)
    // For a leaf above the processor's highest, __get_cpuid_count returns 0 and leaves the
    // registers as they were, here zero.
    auto query = [](uint32_t leaf, uint32_t subleaf, CpuidRegisters& r) {
        return __get_cpuid_count(leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx) != 0;
    };
    CpuidRegisters zero;
    unsigned highest = __get_cpuid_max(0, nullptr);
    // A highest leaf of 0 means there is nothing to query, so hasCpuid stays false and the lists
    // stay empty.
    if (highest == 0)
        return;
    facts.hasCpuid = true;
    query(1, 0, facts.leaf1);
    for (uint32_t leaf = 1; leaf <= highest; ++leaf) {
        CpuidRegisters r;
        query(leaf, 0, r);
        facts.leaves.push_back({leaf, 0, r});
    }
    const unsigned extended = __get_cpuid_max(0x80000000u, nullptr);
    // A bound against processors that report nonsense as their highest extended leaf.
    if (extended >= 0x80000000u && extended < 0x80000000u + 256) {
        // A highest extended leaf of 0x80000008 adds nine entries after the basic ones.
        for (uint32_t leaf = 0x80000000u; leaf <= extended; ++leaf) {
            CpuidRegisters r;
            query(leaf, 0, r);
            facts.leaves.push_back({leaf, 0, r});
        }
    }
    if (highest >= 4) {
        // The cache descriptors end with a sub-leaf whose level bits are 0.
        for (uint32_t i = 0; i < 64; ++i) {
            CpuidRegisters r = zero;
            query(4, i, r);
            // An eax of 0x121 leaves 0x20 under the mask and is kept; the sub-leaf that gives 0
            // ends the walk and is not stored.
            if ((r.eax & 0xF0u) == 0)
                break;
            facts.cacheLeaves.push_back({4, i, r});
        }
    }
#else
    (void)facts;
#endif
}

void ReadLinks(SystemFacts& facts) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs may list entries without an address, so the pointer is tested before the
        // family. The AF_PACKET entries are the ones carrying a hardware address.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_name)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        NetworkLink item;
        item.name = entry->ifa_name;
        item.type = link->sll_hatype;
        // sll_addr holds 8 bytes while sll_halen can name a longer address, so the copy is capped:
        // Ethernet gives 6 bytes, a 20-byte address its first 8.
        const size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
        item.hardware.assign(link->sll_addr, link->sll_addr + length);
        struct stat info {};
        // The existence of this directory alone decides; its content is not read.
        item.wireless = ::stat(("/sys/class/net/" + item.name + "/wireless").c_str(), &info) == 0;
        facts.links.push_back(std::move(item));
    }
    ::freeifaddrs(list);
}

// X reports the pointer mapping of the display the program draws on; without one the buttons
// count as regular.
bool ReadSwappedButtons() {
    auto* display = static_cast<Display*>(MainX11Display());
    if (!display)
        return false;
    unsigned char map[16] = {};
    const int count = XGetPointerMapping(display, map, sizeof map);
    // map[i] is the logical button of physical button i + 1: 3, 2, 1 counts as swapped, 1, 2, 3
    // does not. The count is tested first, as a pointer with fewer than three buttons leaves
    // map[2] unset.
    return count >= 3 && map[0] == 3 && map[2] == 1;
}

bool HasBit(const unsigned long* bits, unsigned bit) {
    constexpr unsigned width = 8 * sizeof(unsigned long);
    // With 64-bit words, bit 70 is bit 6 of word 1.
    return (bits[bit / width] >> (bit % width)) & 1ul;
}

long ReadMaxTouches() {
    long largest = 0;
    DIR* folder = ::opendir("/dev/input");
    if (!folder)
        return 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.rfind("event", 0) != 0)
            continue;
        const int descriptor = ::open(("/dev/input/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // A device this user may not open is skipped, so a result of 0 can also mean that no
        // device was readable.
        if (descriptor < 0)
            continue;
        unsigned long absBits[(ABS_MAX + 1) / (8 * sizeof(unsigned long)) + 1] = {};
        input_absinfo slot{};
        // The slot range is asked for only if the device announces the slot axis. Its maximum is
        // the highest slot index counted from 0, so 9 means 10 touches.
        if (::ioctl(descriptor, EVIOCGBIT(EV_ABS, sizeof absBits), absBits) >= 0 && HasBit(absBits, ABS_MT_SLOT) &&
            ::ioctl(descriptor, EVIOCGABS(ABS_MT_SLOT), &slot) >= 0)
            largest = std::max<long>(largest, static_cast<long>(slot.maximum) + 1);
        ::close(descriptor);
    }
    ::closedir(folder);
    return largest;
}

} // namespace

SystemFacts CollectSystemFacts() {
    SystemFacts facts;
    facts.debuggerAttached = IsDebuggerAttached();
    ReadEnvironment(facts);
    facts.osReleaseText = ReadSmallTextFile("/etc/os-release");
    utsname names{};
    if (::uname(&names) == 0) {
        facts.systemName = names.sysname;
        facts.systemRelease = names.release;
    }
    // Both identity texts keep the line end their file has; code that compares them must allow for
    // it.
    facts.productUuid = ReadSmallTextFile("/sys/class/dmi/id/product_uuid", 256);
    facts.machineId = ReadSmallTextFile("/etc/machine-id", 256);
    ReadCpuid(facts);
    facts.hostName = GetLocalHostName();
    facts.interfaces = ListInterfaceAddresses(&facts.interfaceListError);
    ReadLinks(facts);
    struct statvfs volume {};
    // hasVolumeId tells an id that really is 0 from one that could not be read.
    if (::statvfs("/", &volume) == 0) {
        facts.hasVolumeId = true;
        facts.volumeId = static_cast<uint32_t>(volume.f_fsid & 0xFFFFFFFFu);
    }
    facts.now = static_cast<int64_t>(std::time(nullptr));
    facts.remoteSession = IsRemoteSession();
    facts.inputDevicesText = ReadSmallTextFile("/proc/bus/input/devices");
    facts.swappedButtons = ReadSwappedButtons();
    facts.maxTouches = ReadMaxTouches();
    return facts;
}
