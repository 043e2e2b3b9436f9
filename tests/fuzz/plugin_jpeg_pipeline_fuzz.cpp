// The plugin's whole pipeline over any file: decode (at a reduced scale where it can), turn, scale and
// encode a small output. It answers with a failure code, never a crash; a success leaves a whole output.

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
    {
        std::ofstream file(source, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::filesystem::remove(output);
    const auto result = pixmill::ProcessImageFile(source, output, 64, 75);
    if (pixmill::succeeded(result) && std::filesystem::file_size(output) == 0) {
        std::abort();
    }
    return 0;
}
