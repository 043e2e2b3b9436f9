// pixmill_psnr A.jpg B.jpg: the peak signal-to-noise ratio between two JPEG images of the same size, in dB
// over the three colour channels ("inf" when identical). For comparing the plugin's output with other
// tools' in the benchmark. Exit status 2 when a file cannot be read or the sizes differ.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <turbojpeg.h>

namespace {

struct Image {
    int width{0};
    int height{0};
    std::vector<unsigned char> rgb;
};

bool decode(const char* path, Image& image) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    tjhandle handle = tjInitDecompress();
    if (handle == nullptr) {
        return false;
    }
    int subsampling = 0;
    int colourspace = 0;
    bool ok = tjDecompressHeader3(handle, bytes.data(), bytes.size(), &image.width, &image.height,
                                  &subsampling, &colourspace) == 0;
    if (ok) {
        image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
        ok = tjDecompress2(handle, bytes.data(), bytes.size(), image.rgb.data(), image.width, 0, image.height,
                           TJPF_RGB, 0) == 0;
    }
    tjDestroy(handle);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pixmill_psnr A.jpg B.jpg\n");
        return 2;
    }
    Image a;
    Image b;
    if (!decode(argv[1], a) || !decode(argv[2], b)) {
        std::fprintf(stderr, "pixmill_psnr: cannot decode the images\n");
        return 2;
    }
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "pixmill_psnr: sizes differ: %dx%d and %dx%d\n", a.width, a.height, b.width,
                     b.height);
        return 2;
    }
    double squares = 0.0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        const double difference = static_cast<double>(a.rgb[i]) - b.rgb[i];
        squares += difference * difference;
    }
    const double meanSquare = squares / static_cast<double>(a.rgb.size());
    if (meanSquare == 0.0) {
        std::printf("inf\n");
    } else {
        std::printf("%.2f\n", 10.0 * std::log10(255.0 * 255.0 / meanSquare));
    }
    return 0;
}
