// pixmill SRC OUT MAXDIM QUALITY [OUT MAXDIM QUALITY ...]: runs the plugin's image pipeline on one photo,
// as a "processImage" call would (one output) or a "processImageOutputs" call (several outputs from one
// decode), and prints its result code. For benchmarks and for looking into a photo that fails.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
    std::vector<pixmill::ImageOutput> outputs;
    bool readable = argc >= 5 && (argc - 2) % 3 == 0;
    for (int i = 2; readable && i + 2 < argc; i += 3) {
        pixmill::ImageOutput output{argv[i]};
        readable = parseInt(argv[i + 1], output.maxDimension) && parseInt(argv[i + 2], output.jpegQuality);
        outputs.push_back(std::move(output));
    }
    if (!readable) {
        std::fprintf(
            stderr,
            "usage: pixmill SRC OUT MAXDIM QUALITY [OUT MAXDIM QUALITY ...]\n"
            "  Decodes SRC, turns it by its EXIF orientation (not for Canon and Nikon cameras),\n"
            "  shrinks it so that its longest side is at most MAXDIM and writes it to OUT as a JPEG\n"
            "  of QUALITY (1-100). Several outputs are made from one decode, e.g.\n"
            "  pixmill SRC THUMB_OUT 400 75 PREVIEW_OUT 1920 90\n"
            "  Prints the result code; exit status 0 on success, 1 on failure.\n");
        return 2;
    }
    const pixmill::HRESULT result =
        outputs.size() == 1 ? pixmill::ProcessImageFile(argv[1], outputs[0].outputPath,
                                                        outputs[0].maxDimension, outputs[0].jpegQuality)
                            : pixmill::ProcessImageOutputs(argv[1], outputs);
    const char* name = pixmill::hresultName(result);
    std::printf("0x%08X%s%s\n", static_cast<unsigned>(result), *name != '\0' ? " " : "", name);
    return pixmill::failed(result) ? 1 : 0;
}
