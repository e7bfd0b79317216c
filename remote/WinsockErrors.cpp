/*
 * Supplies the text side of error reporting for the socket code, plus the number parsing its
 * messages need. An error code is looked up in a fixed table and its name, or its decimal digits,
 * becomes the text that callers hand on to the log line. Nothing here changes shared state except
 * errno and the log.
 */
#include "remote/WinsockErrors.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "platform/Sockets.h"

namespace {

// Pairs a code with a string literal, so the returned names need no ownership.
struct NamedCode {
    int32_t code;
    const char* name;
};

// Every code the Winsock headers name from WSAEINTR to WSAEREFUSED and the name look-up codes.
constexpr NamedCode Names[] = {
    {10004, "WSAEINTR"},
    {10009, "WSAEBADF"},
    {10013, "WSAEACCES"},
    {10014, "WSAEFAULT"},
    {10022, "WSAEINVAL"},
    {10024, "WSAEMFILE"},
    {10035, "WSAEWOULDBLOCK"},
    {10036, "WSAEINPROGRESS"},
    {10037, "WSAEALREADY"},
    {10038, "WSAENOTSOCK"},
    {10039, "WSAEDESTADDRREQ"},
    {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"},
    {10042, "WSAENOPROTOOPT"},
    {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"},
    {10045, "WSAEOPNOTSUPP"},
    {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE"},
    {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"},
    {10051, "WSAENETUNREACH"},
    {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"},
    {10054, "WSAECONNRESET"},
    {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN"},
    {10057, "WSAENOTCONN"},
    {10058, "WSAESHUTDOWN"},
    {10059, "WSAETOOMANYREFS"},
    {10060, "WSAETIMEDOUT"},
    {10061, "WSAECONNREFUSED"},
    {10062, "WSAELOOP"},
    {10063, "WSAENAMETOOLONG"},
    {10064, "WSAEHOSTDOWN"},
    {10065, "WSAEHOSTUNREACH"},
    {10066, "WSAENOTEMPTY"},
    {10067, "WSAEPROCLIM"},
    {10068, "WSAEUSERS"},
    {10069, "WSAEDQUOT"},
    {10070, "WSAESTALE"},
    {10071, "WSAEREMOTE"},
    {10091, "WSASYSNOTREADY"},
    {10092, "WSAVERNOTSUPPORTED"},
    {10093, "WSANOTINITIALISED"},
    {10101, "WSAEDISCON"},
    {10102, "WSAENOMORE"},
    {10103, "WSAECANCELLED"},
    {10104, "WSAEINVALIDPROCTABLE"},
    {10105, "WSAEINVALIDPROVIDER"},
    {10106, "WSAEPROVIDERFAILEDINIT"},
    {10107, "WSASYSCALLFAILURE"},
    {10108, "WSASERVICE_NOT_FOUND"},
    {10109, "WSATYPE_NOT_FOUND"},
    {10110, "WSA_E_NO_MORE"},
    {10111, "WSA_E_CANCELLED"},
    {10112, "WSAEREFUSED"},
    {11001, "WSAHOST_NOT_FOUND"},
    {11002, "WSATRY_AGAIN"},
    {11003, "WSANO_RECOVERY"},
    {11004, "WSANO_DATA"},
};

} // namespace

// A linear scan is enough for this short table. A code without an entry still yields something
// readable: 0 gives "0".
std::string WinsockErrorName(int32_t code) {
    for (const NamedCode& entry : Names) {
        if (entry.code == code)
            return entry.name;
    }
    return std::to_string(code);
}

// Call it before another socket operation on this thread can replace the error.
std::string LastSocketErrorName() {
    return WinsockErrorName(LastSocketError());
}

void LogErrorLine(int line, const char* operation, const std::string& text) {
    Log("* " + std::to_string(line) + "|" + operation + " " + text);
}

bool ReadLeadingInteger(const std::string& text, int64_t& value) {
    const char* start = text.c_str(); // stops at an embedded zero byte, as the C library would
    // The cast matters: passing a negative char to isspace or isdigit is undefined.
    while (*start != '\0' && std::isspace(static_cast<unsigned char>(*start)))
        ++start;
    // Steps over at most one sign, only to test for a digit. Without that test strtoll would
    // return 0 for text such as "abc", indistinguishable from a real zero; "+-5" and "- 5" are
    // refused too.
    const char* digits = start + ((*start == '+' || *start == '-') ? 1 : 0);
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise reject
    // a good number.
    errno = 0;
    char* end = nullptr;
    // Parsing begins at the sign, not at the digits: " -42x" gives -42. Base 10 is fixed, so
    // "0x10" reads as 0.
    long long read = std::strtoll(start, &end, 10);
    if (errno == ERANGE)
        return false;
    // Assigned only on success; after a false return the caller's value is unchanged.
    value = read;
    return true;
}
