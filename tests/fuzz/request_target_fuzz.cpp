// What the server decodes of a request target: the split into path and query, the path segments' and
// the query parameters' percent-decoding. Only the documented refusal may come out of them.

#include <cstdint>
#include <string>

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/util/percent_decoding.hpp"
#include "src/features/api_server/infrastructure/http/http_request.hpp"
#include "src/features/api_server/infrastructure/http/query_parameters.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvel::HttpRequest request;
    request.target.assign(reinterpret_cast<const char*>(data), size);
    quorvel::splitRequestTarget(request.target, request.path, request.query);
    (void)quorvel::tryDecodeUriComponent(request.path);
    try {
        (void)quorvel::decodeUriComponent(request.path);
    } catch (const quorvel::InvalidArgumentError&) {
    }
    for (const char* name : {"userId", "deviceId", ""}) {
        try {
            (void)quorvel::readQueryParameter(request, name);
        } catch (const quorvel::InvalidArgumentError&) {
        }
    }
    return 0;
}
