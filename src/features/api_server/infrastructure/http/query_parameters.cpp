/*
 * Looks up one parameter in a raw query string by splitting it into pairs and decoding them, with
 * a second decoding on top for the API's own parameters.
 */
#include "src/features/api_server/infrastructure/http/query_parameters.hpp"

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/util/percent_decoding.hpp"

namespace quorvel {
namespace {

std::string decodeQueryComponentOrThrow(std::string_view component) {
    auto decoded = tryDecodeQueryComponent(component);
    if (!decoded) {
        throw InvalidArgumentError("Illegal percent encoding in URI");
    }
    return *std::move(decoded);
}

}  // namespace

std::optional<std::string> queryParameterValue(std::string_view query, std::string_view name) {
    std::optional<std::string> found;
    while (!query.empty()) {
        const std::size_t ampersand = query.find('&');
        const std::string_view pair = query.substr(0, ampersand);
        query = ampersand == std::string_view::npos ? std::string_view() : query.substr(ampersand + 1);
        if (pair.empty()) {
            continue;
        }
        const std::size_t equals = pair.find('=');
        if (equals == 0) {
            continue;  // no key
        }
        // Decoding comes after the split, so an encoded "&" or "=" stays part of its key or value.
        // Pairs with other names are decoded too, so a malformed one among them also throws.
        const std::string key = decodeQueryComponentOrThrow(pair.substr(0, equals));
        std::string value = equals == std::string_view::npos
                                ? std::string()
                                : decodeQueryComponentOrThrow(pair.substr(equals + 1));
        if (key == name) {
            // The loop runs on after a hit, so a=1&a=2 gives 2.
            found = std::move(value);
        }
    }
    return found;
}

std::optional<std::string> readQueryParameter(const HttpRequest& request, std::string_view name) {
    const auto value = queryParameterValue(request.query, name);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    // A value sent as a%252Fb is a%2Fb after the parser and a/b after this second decoding.
    return decodeUriComponent(*value);
}

}  // namespace quorvel
