// The plugin's whole pipeline over any file: decode (at a reduced scale where it can), turn, scale and
// encode a small output, then two outputs from one decode (the larger one's pixels kept for the smaller).
// It answers with a failure code, never a crash; a success leaves whole outputs.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "windows_plugin/process_image_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("quorvel-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    const auto source = folder / "source.jpg";
    const auto output = folder / "thumb.jpg";
    const auto smaller = folder / "smaller.jpg";
    {
        std::ofstream file(source, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::filesystem::remove(output);
    if (pixmill::succeeded(pixmill::ProcessImageFile(source, output, 64, 75)) &&
        std::filesystem::file_size(output) == 0) {
        std::abort();
    }
    std::filesystem::remove(output);
    std::filesystem::remove(smaller);
    const pixmill::ImageOutput outputs[] = {{smaller, 16, 75}, {output, 64, 90}};
    if (pixmill::succeeded(pixmill::ProcessImageOutputs(source, outputs)) &&
        (std::filesystem::file_size(output) == 0 || std::filesystem::file_size(smaller) == 0)) {
        std::abort();
    }
    return 0;
}
