#pragma once

#include <optional>
#include <string>
#include <vector>

#include "src/features/api_server/infrastructure/http/http_request.hpp"
#include "src/features/api_server/infrastructure/http/http_response.hpp"

namespace quorvel {

// Keeps web pages from acting on the API. The API has no login (the practice's network is its boundary),
// so a page of another site, open in a browser on that network, must not change anything, and DNS
// rebinding must not turn a foreign host name into a way in. The devices are native clients: they send
// no Origin (or their own host's) and use the addresses of the pairing QR code, so none of this concerns
// them.
//
// - A Host that is neither an IP literal (v4, or v6 in brackets), "localhost", nor one of this computer's
//   names (also with ".local") is refused: 421 "Unknown host". A request without Host passes (browsers
//   always send one).
// - An Origin whose host and port differ from the Host's is refused for every method but GET and HEAD:
//   403 "Cross-site request refused"; and so is a WebSocket upgrade with such an Origin (told by
//   asksForWebSocket, the handshake's own reading of the Upgrade header). Reads stay answered, without
//   any CORS header, so no page can read them.
//
// localNames: this computer's host names (letter case does not count). None when the request may go on.
std::optional<HttpResponse> refusalOfForeignRequest(const HttpRequest& request,
                                                    const std::vector<std::string>& localNames);

}  // namespace quorvel
