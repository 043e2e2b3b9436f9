// The streaming multipart reader: any body, with a boundary taken from the input, read whole and in pieces
// of every size the input picks. Besides crashes and sanitizer reports, a difference between the parts
// read whole and those read in pieces is a fault.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/features/api_server/infrastructure/http/multipart_form_data_reader.hpp"

namespace {

using quorvel::MultipartFormDataReader;
using quorvel::MultipartPart;

struct Collected {
    std::vector<std::pair<MultipartPart, std::string>> parts;
    std::string error;
    bool operator==(const Collected& other) const {
        if (error != other.error || parts.size() != other.parts.size()) {
            return false;
        }
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].first.headers != other.parts[i].first.headers || parts[i].second != other.parts[i].second) {
                return false;
            }
        }
        return true;
    }
};

class Collector final : public MultipartFormDataReader::Receiver {
  public:
    explicit Collector(Collected& out) : _out(out) {}
    void onPartBegin(MultipartPart part) override { _out.parts.emplace_back(std::move(part), std::string()); }
    void onPartContent(std::string_view bytes) override {
        if (bytes.empty() || _out.parts.empty()) {
            std::abort();  // content is never empty and always belongs to a part
        }
        _out.parts.back().second += bytes;
    }
    void onPartEnd() override {}

  private:
    Collected& _out;
};

Collected read(std::string_view boundary, std::string_view body, std::size_t pieceSize) {
    Collected collected;
    Collector collector(collected);
    try {
        MultipartFormDataReader reader(boundary, collector);
        for (std::size_t at = 0; at < body.size(); at += pieceSize) {
            reader.read(body.substr(at, pieceSize));
        }
        reader.finish();
    } catch (const quorvel::InvalidArgumentError& error) {
        collected.error = error.message();
    }
    return collected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t pieceSize = data[0] % 97 + 1;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t newline = input.find('\n');
    const std::string_view boundary = input.substr(0, newline == std::string_view::npos ? 8 : newline);
    const std::string_view body = newline == std::string_view::npos ? input : input.substr(newline + 1);
    const Collected whole = read(boundary, body, body.empty() ? 1 : body.size());
    if (!(read(boundary, body, pieceSize) == whole) || !(read(boundary, body, 1) == whole)) {
        std::abort();
    }
    return 0;
}
