#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Decodes every %XX sequence of a URI component as bytes read as UTF-8; a "+" stays a plus sign.
// std::nullopt when a "%" is not followed by two hexadecimal digits or the bytes are not valid UTF-8.
std::optional<std::string> tryDecodeUriComponent(std::string_view text);

// The same, throwing InvalidArgumentError("Illegal percent encoding in URI") on failure.
std::string decodeUriComponent(std::string_view text);

// Decodes a query component as HTML forms encode it: "+" is a blank, then %XX sequences as above.
std::optional<std::string> tryDecodeQueryComponent(std::string_view text);

bool isValidUtf8(std::string_view text);

// Encodes text as one URI component: letters, digits and - _ . ! ~ * ' ( ) stay as they are, every other
// byte (a "/" included) becomes "%" and two upper-case hexadecimal digits ("a/b c" gives "a%2Fb%20c").
std::string encodeUriComponent(std::string_view text);

}  // namespace quorvel
