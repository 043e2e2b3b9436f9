// pixmill SRC OUT MAXDIM QUALITY: runs the plugin's image pipeline on one photo, as a "processImage" call
// would, and prints its result code. For benchmarks and for looking into a photo that fails.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "windows_plugin/process_image_file.hpp"

namespace {

bool parseInt(const char* text, std::int32_t& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    value = static_cast<std::int32_t>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::int32_t maxDimension = 0;
    std::int32_t quality = 0;
    if (argc != 5 || !parseInt(argv[3], maxDimension) || !parseInt(argv[4], quality)) {
        std::fprintf(
            stderr,
            "usage: pixmill SRC OUT MAXDIM QUALITY\n"
            "  Decodes SRC, turns it by its EXIF orientation (not for Canon and Nikon cameras),\n"
            "  shrinks it so that its longest side is at most MAXDIM and writes it to OUT as a JPEG\n"
            "  of QUALITY (1-100). Prints the result code; exit status 0 on success, 1 on failure.\n");
        return 2;
    }
    const pixmill::HRESULT result = pixmill::ProcessImageFile(argv[1], argv[2], maxDimension, quality);
    const char* name = pixmill::hresultName(result);
    std::printf("0x%08X%s%s\n", static_cast<unsigned>(result), *name != '\0' ? " " : "", name);
    return pixmill::failed(result) ? 1 : 0;
}
