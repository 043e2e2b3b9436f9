/*
 * Checks the reading of IPv4 and IPv6 addresses from text into bytes in network order. Each table
 * pairs a text with the expected bytes, or with nothing where it must be refused. The whole text
 * has to be an address: spaces, ports, brackets and zone names all make it fail.
 */
#include "src/core/util/ip_address.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(IpAddress, ReadsIpv4AddressesAsTheSystemDoes) {
    struct Case {
        const char* text;
        // Nothing means refused, which keeps a refusal apart from the valid address whose four
        // bytes are zero.
        std::optional<Ipv4Address> address;
    };
    const Case cases[] = {
        {"192.168.1.20", Ipv4Address{192, 168, 1, 20}},
        {"0.0.0.0", Ipv4Address{0, 0, 0, 0}},
        {"255.255.255.255", Ipv4Address{255, 255, 255, 255}},
        {"127.0.0.1", Ipv4Address{127, 0, 0, 1}},
        {"10.0.0.10", Ipv4Address{10, 0, 0, 10}},
        {"256.0.0.1", std::nullopt},
        {"1.2.3.2555", std::nullopt},
        {"010.0.0.1", std::nullopt},  // a leading zero: octal to some readers
        {"1.2.3.00", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.4.", std::nullopt},
        {".1.2.3.4", std::nullopt},
        {"1..2.3", std::nullopt},
        {"1.2.3.-4", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"0x1.2.3.4", std::nullopt},
        {"16909060", std::nullopt},  // one number: inet_aton's form, not inet_pton's
        {"1.2.3.4:80", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseIpv4Address(c.text), c.address);
    }
    // The text's own length counts, not a terminating zero inside it.
    EXPECT_EQ(parseIpv4Address(std::string_view("1.2.3.4\0junk", 12)), std::nullopt);
}

TEST(IpAddress, ReadsIpv6AddressesAsTheSystemDoes) {
    const Ipv6Address loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const Ipv6Address linkLocal{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const Ipv6Address mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 168, 1, 20};
    // Each group fills two bytes, the high one first: "db8" becomes 0x0d, 0xb8 and "1" becomes 0,
    // 1.
    const Ipv6Address full{0x20, 0x01, 0x0d, 0xb8, 0,    1,    0,    0x22,
                           0x03, 0x33, 0x44, 0x44, 0x55, 0x05, 0x06, 0x66};
    const Ipv6Address oneThenZeros{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // An IPv4 ending takes the place of two groups: six groups make 12 bytes and the ending 4,
    // which gives 16. With seven groups before it there would be 18, so that text is refused
    // below.
    const Ipv6Address sixGroupsAndIpv4{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 1, 2, 3, 4};
    struct Case {
        const char* text;
        std::optional<Ipv6Address> address;
    };
    const Case cases[] = {
        {"::1", loopback},
        {"0:0:0:0:0:0:0:1", loopback},
        {"0::001", loopback},
        {"::0.0.0.1", loopback},
        {"fe80::1", linkLocal},
        {"FE80:0::1", linkLocal},
        {"::ffff:192.168.1.20", mapped},
        {"2001:db8:1:22:333:4444:5505:666", full},
        {"1::", oneThenZeros},
        {"::", Ipv6Address{}},
        {"1:2:3:4:5:6:1.2.3.4", sixGroupsAndIpv4},
        {":1", std::nullopt},
        {"1:", std::nullopt},
        {":::1", std::nullopt},
        {"1::2::3", std::nullopt},
        {"1:2:3:4:5:6:7:8:9", std::nullopt},
        {"1:2:3:4:5:6:7::8", std::nullopt},  // "::" standing for no group
        {"1:2:3:4:5:6:7:8::", std::nullopt},
        {"1:2:3:4:5:6:7", std::nullopt},
        {"12345::", std::nullopt},
        {"::g", std::nullopt},
        {"fe80::1%eth0", std::nullopt},
        {"[::1]", std::nullopt},
        {"1:2:3:4:5:6:7:1.2.3.4", std::nullopt},
        {"::1.2.3", std::nullopt},
        {"::1.2.3.4.", std::nullopt},
        {"::1.2.3.04", std::nullopt},
        {"::1234.1.1.1", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"::1.2.3.4:5", std::nullopt},
        {"", std::nullopt},
        {":", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseIpv6Address(c.text), c.address);
    }
}

}  // namespace
}  // namespace quorvel
