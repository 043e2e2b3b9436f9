#pragma once

#include <exception>
#include <string>

namespace quorvel {

// The text form of a caught failure: what() of a standard exception (our error kinds put their kind in
// front: "Bad state: ..."), "Unknown error" for anything else, "" for no error.
std::string errorText(const std::exception_ptr& error);

}  // namespace quorvel
