// The thumbnail (400 px box, quality 75) and the preview (1920 px box, quality 90) of every photo given,
// made in one process by the plugin's pipeline from one decode per photo, as a "processImageOutputs" call
// makes them: the counterpart of bench/vips_pair.c.
//
//     pixmill_pair_set OUTDIR PHOTO...
//
// Writes OUTDIR/<n>_400.jpg and OUTDIR/<n>_1920.jpg for the n-th photo (from 0). Exits 1 on the first
// failure, saying which photo.

#include <cstdio>
#include <filesystem>
#include <string>

#include "windows_plugin/process_image_file.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR PHOTO...\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string n = std::to_string(i - 2);
        const pixmill::ImageOutput outputs[] = {{folder / (n + "_400.jpg"), 400, 75},
                                                {folder / (n + "_1920.jpg"), 1920, 90}};
        if (const pixmill::HRESULT result = pixmill::ProcessImageOutputs(argv[i], outputs);
            pixmill::failed(result)) {
            std::fprintf(stderr, "%s: 0x%08X %s\n", argv[i], static_cast<unsigned>(result),
                         pixmill::hresultName(result));
            return 1;
        }
    }
    return 0;
}
