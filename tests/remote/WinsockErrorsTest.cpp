// Winsock error names and the leading-number reading shared by the transfers.
#include <gtest/gtest.h>

#include "remote/WinsockErrors.h"

namespace {

// Walks a table of code and name pairs, streaming the code on a mismatch so that the failing row
// can be found. The codes are not contiguous (10014 is followed by 10022, 10071 by 10091), so a
// name cannot be found from an offset alone.
TEST(WinsockErrorNameTest, NamesEveryWinsockCode) {
    const std::pair<int32_t, const char*> names[] = {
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
    // Pins the row count, so a row lost or added by accident fails here even though the loop below
    // would still pass.
    EXPECT_EQ(std::size(names), 62u);
    for (const auto& [code, name] : names)
        EXPECT_EQ(WinsockErrorName(code), name) << code;
}

// Values without a name come back as decimal text. 10000 lies just below the first named code,
// 10004, so being near the range is not enough to get a name, and -1 keeps its sign.
TEST(WinsockErrorNameTest, OtherValuesGiveTheirNumber) {
    EXPECT_EQ(WinsockErrorName(0), "0");
    EXPECT_EQ(WinsockErrorName(99999), "99999");
    EXPECT_EQ(WinsockErrorName(10000), "10000");
    EXPECT_EQ(WinsockErrorName(-1), "-1");
}

TEST(ReadLeadingIntegerTest, ReadsAsTheCLibraryDoes) {
    struct Case {
        const char* text;
        bool reads;
        int64_t value;
    };
    // Leading white space is skipped, a sign is optional and reading stops at the first non-digit,
    // so "12abc" gives 12. 3000000000 is above the 32-bit maximum of 2147483647 and must still
    // read; twenty nines exceed the 64-bit maximum of 9223372036854775807 and are refused.
    const Case cases[] = {
        {"12abc", true, 12}, {" 3\n", true, 3}, {"-7", true, -7}, {"+5", true, 5}, {"3000000000", true, 3000000000LL},
        {"abc", false, 0},   {"", false, 0},    {"-", false, 0},  {" ", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        int64_t value = 0;
        EXPECT_EQ(ReadLeadingInteger(c.text, value), c.reads) << c.text;
        // The value is compared only for text that reads, so these cases fix nothing about what a
        // refused text leaves in the output.
        if (c.reads) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

} // namespace
