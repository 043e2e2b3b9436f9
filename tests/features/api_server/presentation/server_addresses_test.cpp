/*
 * Fixes which IPv4 addresses are offered to another device and how they are packed into the QR
 * payload. A table of plain strings drives isValidServerIp. The getLocalNetworkIps tests then feed
 * whole adapters through FakeNetworkInterfaces, so that family, loopback flag, order and failure
 * count as well, and the results do not depend on the machine's own network. The last test
 * compares the exact JSON text that serverQrPayload builds.
 */
#include "src/features/api_server/presentation/server_addresses.hpp"

#include <gtest/gtest.h>

#include "src/core/util/json.hpp"
#include "tests/support/ui/fake_network_interfaces.hpp"

namespace quorvel::test {
namespace {

struct IpCase {
    const char* address;
    bool offered;
};

class IsValidServerIpTest : public ::testing::TestWithParam<IpCase> {};

TEST_P(IsValidServerIpTest, OffersOnlyLocalNetworkAddresses) {
    EXPECT_EQ(isValidServerIp(GetParam().address), GetParam().offered) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, IsValidServerIpTest,
    ::testing::Values(
        // Private ranges and the 100.x range.
        IpCase{"10.0.0.7", true}, IpCase{"172.16.4.2", true}, IpCase{"172.31.255.1", true},
        IpCase{"192.168.0.12", true}, IpCase{"100.101.5.9", true}, IpCase{"100.0.0.1", true},
        // Just outside them, link-local, public, loopback.
        IpCase{"172.15.0.1", false}, IpCase{"172.32.0.1", false}, IpCase{"169.254.3.3", false},
        IpCase{"192.169.1.1", false}, IpCase{"8.8.8.8", false}, IpCase{"127.0.0.1", false},
        // Not four parts, or parts that are not numbers; the last two parts are not looked at.
        IpCase{"10.0.0", false}, IpCase{"10.0.0.1.5", false}, IpCase{"", false}, IpCase{"fe80::1", false},
        IpCase{"x.0.0.1", false}, IpCase{"10.y.0.1", false}, IpCase{"10..0.1", false},
        IpCase{"10.0.a.b", true}, IpCase{"192.168.999.999", true}),
    [](const ::testing::TestParamInfo<IpCase>& info) {
        // googletest wants unique names made of letters, digits and underscores. The index gives
        // the uniqueness: "10.0.0" at index 12 becomes case12_10_0_0, and the empty address at
        // index 14 still gets the name case14_.
        std::string name = info.param.address;
        for (char& c : name) {
            // std::isalnum is undefined for a negative char, hence the cast.
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return "case" + std::to_string(info.index) + "_" + name;
    });

TEST(GetLocalNetworkIpsTest, TwoAdaptersGiveTheirAddressesInInterfaceOrder) {
    FakeNetworkInterfaces network;
    network.set({FakeNetworkInterfaces::ipv4Interface("eth0", {"192.168.1.20"}),
                 FakeNetworkInterfaces::ipv4Interface("wlan0", {"10.0.0.7"})});
    EXPECT_EQ(getLocalNetworkIps(network), (std::vector<std::string>{"192.168.1.20", "10.0.0.7"}));
}

TEST(GetLocalNetworkIpsTest, LeavesOutIpv6LoopbackAndPublicAddressesAndKeepsDuplicates) {
    FakeNetworkInterfaces network;
    NetworkInterfaceInfo first{"eth0",
                               {{"fd00::5", NetworkAddress::Family::ipv6, false},
                                {"8.8.4.4", NetworkAddress::Family::ipv4, false},
                                {"192.168.1.20", NetworkAddress::Family::ipv4, false},
                                {"10.1.1.1", NetworkAddress::Family::ipv4, true}}};
    network.set({first, FakeNetworkInterfaces::ipv4Interface("eth1", {"192.168.1.20", "172.20.0.3"})});
    EXPECT_EQ(getLocalNetworkIps(network),
              (std::vector<std::string>{"192.168.1.20", "192.168.1.20", "172.20.0.3"}));
}

TEST(GetLocalNetworkIpsTest, OnlyPublicOrLoopbackAddressesGiveNone) {
    FakeNetworkInterfaces network;
    network.set({FakeNetworkInterfaces::ipv4Interface("eth0", {"8.8.8.8", "127.0.0.1"})});
    EXPECT_TRUE(getLocalNetworkIps(network).empty());
}

TEST(GetLocalNetworkIpsTest, AFailedListingGivesAnEmptyList) {
    FakeNetworkInterfaces network;
    // A good address is present, so an empty result can come from the failure alone.
    network.set({FakeNetworkInterfaces::ipv4Interface("eth0", {"192.168.1.20"})});
    network.setFailing(true);
    EXPECT_TRUE(getLocalNetworkIps(network).empty());
}

TEST(ServerQrPayloadTest, IsCompactJsonWithTheAddressesInOrderAndThePortAsANumber) {
    EXPECT_EQ(serverQrPayload({"192.168.1.20", "10.0.0.7"}, 32768),
              R"({"ips":["192.168.1.20","10.0.0.7"],"port":32768})");
    const Json parsed = Json::parse(serverQrPayload({"10.0.0.7"}, 32768));
    ASSERT_EQ(parsed.size(), 2U);
    EXPECT_EQ(parsed.begin().key(), "ips");
    EXPECT_TRUE(parsed["port"].is_number_integer());
}

}  // namespace
}  // namespace quorvel::test
