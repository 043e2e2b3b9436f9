/*
 * Picks the computer's addresses worth offering to devices on the local network and writes them,
 * with the port, as the JSON text of the pairing code. getLocalNetworkIps filters the listed
 * interfaces through isValidServerIp, and its result can go straight into serverQrPayload. The
 * functions keep no state between calls.
 */
#include "src/features/api_server/presentation/server_addresses.hpp"

#include <charconv>
#include <optional>

#include "src/core/util/json.hpp"

namespace quorvel {
namespace {

// Accepts a part only when the number takes up all of it: "16a" stops at the a and gives nothing,
// and a value too large for int is reported as an error.
std::optional<int> parseInteger(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool isValidServerIp(std::string_view address) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = address.find('.', start);
        parts.push_back(address.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (parts.size() != 4) {
        return false;
    }
    const auto first = parseInteger(parts[0]);
    const auto second = parseInteger(parts[1]);
    if (!first || !second) {
        return false;
    }
    if (*first == 169) {
        return false;
    }
    if (*first == 10) {
        return true;
    }
    if (*first == 172 && *second >= 16 && *second <= 31) {
        return true;
    }
    if (*first == 192 && *second == 168) {
        return true;
    }
    return *first == 100;
}

std::vector<std::string> getLocalNetworkIps(const INetworkInterfaces& networkInterfaces) {
    try {
        std::vector<std::string> ips;
        for (const auto& interface : networkInterfaces.list()) {
            for (const auto& address : interface.addresses) {
                if (address.isLoopback || address.family != NetworkAddress::Family::ipv4) {
                    continue;
                }
                if (isValidServerIp(address.text)) {
                    ips.push_back(address.text);
                }
            }
        }
        return ips;
    } catch (...) {
        // A caller cannot tell a failed listing from a computer that has no suitable address.
        return {};
    }
}

std::string serverQrPayload(const std::vector<std::string>& ips, std::uint16_t port) {
    Json payload = Json::object();
    payload["ips"] = ips;
    payload["port"] = port;
    return toJsonText(payload);
}

}  // namespace quorvel
