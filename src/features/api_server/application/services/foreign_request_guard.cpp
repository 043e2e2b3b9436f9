/*
 * Decides from the Host and Origin headers whether a request may go on. Host is split into name
 * and port and must name this machine or be an IP literal; only then is Origin read the same way
 * and compared with it. Both go through readAuthority, so letter case and an omitted port are
 * levelled before the comparison. An empty result means the request passes, otherwise it holds the
 * response to send.
 */
#include "src/features/api_server/application/services/foreign_request_guard.hpp"

#include <algorithm>
#include <charconv>

#include "src/core/util/ip_address.hpp"
#include "src/core/util/text.hpp"
#include "src/features/api_server/infrastructure/http/websocket_upgrade.hpp"

namespace quorvel {
namespace {

// A host and a port as a Host header or an Origin gives them; the host lowercased, IPv6 in brackets.
struct Authority {
    std::string host;
    unsigned port{0};
    bool operator==(const Authority&) const = default;
};

// "host", "host:port", "[v6]" or "[v6]:port"; none when it does not read as one.
std::optional<Authority> readAuthority(std::string_view text, unsigned defaultPort) {
    // Starting from the default port makes "desk" and "desk:80" equal when the default is 80.
    Authority authority{{}, defaultPort};
    std::string_view port;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // The brackets stay part of the host: "[::1]:8080" gives the host "[::1]" and the port
        // text "8080".
        authority.host = toLowerAscii(text.substr(0, close + 1));
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':')) {
                return std::nullopt;
            }
            port = rest.substr(1);
        }
    } else {
        const std::size_t colon = text.rfind(':');
        authority.host = toLowerAscii(text.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = text.substr(colon + 1);
        }
    }
    if (authority.host.empty() || authority.host == "[]") {
        return std::nullopt;
    }
    // An empty port text, as in "desk:", leaves the default in place. Otherwise the digits must
    // fill the whole text: "80x" and 65536 are both refused.
    if (!port.empty()) {
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), authority.port);
        if (error != std::errc() || end != port.data() + port.size() || authority.port > 65535) {
            return std::nullopt;
        }
    }
    return authority;
}

// The authority of an Origin ("scheme://host[:port]"), with the scheme's default port.
std::optional<Authority> originAuthority(std::string_view origin) {
    const std::size_t separator = origin.find("://");
    if (separator == std::string_view::npos) {
        return std::nullopt;  // "null" and the like: no site to compare
    }
    const std::string scheme = toLowerAscii(origin.substr(0, separator));
    std::string_view rest = origin.substr(separator + 3);
    rest = rest.substr(0, rest.find('/'));
    return readAuthority(rest, scheme == "https" || scheme == "wss" ? 443 : 80);
}

bool isIpLiteral(std::string_view host) {
    if (host.starts_with('[') && host.ends_with(']')) {
        return parseIpv6Address(host.substr(1, host.size() - 2)).has_value();
    }
    return parseIpv4Address(host).has_value();
}

bool isLocalName(const std::string& host, const std::vector<std::string>& localNames) {
    std::string name = host;
    if (name.ends_with('.')) {
        name.pop_back();  // the fully qualified form "host."
    }
    if (name == "localhost") {
        return true;
    }
    // With the local name "Desk", the hosts "desk", "desk.local" and "desk.local." match. Empty
    // names are skipped, since the host "." has become an empty string by now and would equal
    // them.
    return std::any_of(localNames.begin(), localNames.end(), [&name](const std::string& localName) {
        const std::string lowered = toLowerAscii(localName);
        return !lowered.empty() && (name == lowered || name == lowered + ".local");
    });
}

}  // namespace

std::optional<HttpResponse> refusalOfForeignRequest(const HttpRequest& request,
                                                    const std::vector<std::string>& localNames) {
    const auto hostHeader = request.header("Host");
    if (!hostHeader) {
        return std::nullopt;
    }
    const auto host = readAuthority(trimAscii(*hostHeader), 80);
    if (!host || !(isIpLiteral(host->host) || isLocalName(host->host, localNames))) {
        return jsonErrorResponse(421, ApiErrorCode::invalidRequest, "Unknown host");
    }
    const auto origin = request.header("Origin");
    // A WebSocket handshake is a GET too, but it opens a two-way channel, so it does not count as
    // a read and its Origin is compared.
    const bool reads = (request.method == "GET" || request.method == "HEAD") && !asksForWebSocket(request);
    if (!origin || reads) {
        return std::nullopt;
    }
    if (originAuthority(trimAscii(*origin)) != host) {
        return jsonErrorResponse(403, ApiErrorCode::invalidRequest, "Cross-site request refused");
    }
    return std::nullopt;
}

}  // namespace quorvel
