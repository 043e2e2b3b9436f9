// A small fuzz loop over real photos: truncations, flipped bytes, huge offsets and counts, directory
// loops. The EXIF reader must never crash or throw and must keep every tag it can reach; the in-process
// resizer must answer true or false, and true only with a readable JPEG written. The seed is fixed, so
// a failure reproduces; QUORVEL_FUZZ_ROUNDS multiplies the work for a longer run.
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "src/core/exif/exif_reader.hpp"
#include "src/features/image_processing/data/repositories/portable_image_resizer_repository.hpp"
#include "tests/features/image_processing/support/test_jpeg.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

using namespace test;
namespace fs = std::filesystem;

int rounds() {
    const char* value = std::getenv("QUORVEL_FUZZ_ROUNDS");
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 1;
}

// A photo cut down to its metadata (everything before the image data, plus a little of it), with the
// place of its TIFF structure.
struct Seed {
    std::string name;
    std::string bytes;
    std::size_t tiffStart{0};  // 0 when the photo has no Exif segment
    std::size_t tiffEnd{0};
    std::size_t exifSegmentEnd{0};
};

unsigned byteAt(const std::string& bytes, std::size_t index) {
    return static_cast<unsigned char>(bytes[index]);
}

Seed seedFrom(std::string name, const std::string& photo) {
    Seed seed{std::move(name), {}, 0, 0, 0};
    std::size_t position = 2;
    while (position + 4 <= photo.size() && byteAt(photo, position) == 0xFF) {
        const unsigned marker = byteAt(photo, position + 1);
        const std::size_t length = (byteAt(photo, position + 2) << 8) | byteAt(photo, position + 3);
        if (marker == 0xDA) {
            break;
        }
        if (marker == 0xE1 && seed.tiffStart == 0 &&
            photo.compare(position + 4, 6, std::string("Exif\0\0", 6)) == 0) {
            seed.tiffStart = position + 10;
            seed.tiffEnd = position + 2 + length;
            seed.exifSegmentEnd = seed.tiffEnd;
        }
        position += 2 + length;
    }
    seed.bytes = photo.substr(0, std::min(photo.size(), position + 512));
    return seed;
}

std::vector<Seed> seeds() {
    std::vector<Seed> result;
    for (const auto& entry : fs::directory_iterator(testDataDir() / "exif")) {
        if (entry.path().extension() == ".jpg") {
            result.push_back(seedFrom(entry.path().filename().string(), readFile(entry.path())));
        }
    }
    std::sort(result.begin(), result.end(), [](const Seed& a, const Seed& b) { return a.name < b.name; });
    result.push_back(seedFrom("generated", testPhoto(64, 48,
                                                     {.make = "Canon",
                                                      .orientation = 6,
                                                      .dateTimeOriginal = "2023:05:17 14:22:31",
                                                      .withThumbnail = true})));
    return result;
}

class Mutator {
  public:
    explicit Mutator(std::uint32_t seed) : _random(seed) {}

    std::size_t below(std::size_t bound) {
        return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(_random);
    }

    std::string mutate(const Seed& seed) {
        std::string bytes = seed.bytes;
        const bool hasTiff = seed.tiffStart != 0 && seed.tiffEnd > seed.tiffStart + 8;
        switch (below(hasTiff ? 5 : 2)) {
            case 0:  // cut anywhere
                bytes.resize(below(bytes.size() + 1));
                break;
            case 1:  // flip a few bytes anywhere
                for (std::size_t count = 1 + below(8); count > 0; --count) {
                    bytes[below(bytes.size())] ^= static_cast<char>(1 + below(255));
                }
                break;
            case 2:  // flip bytes inside the TIFF structure
                for (std::size_t count = 1 + below(4); count > 0; --count) {
                    bytes[seed.tiffStart + below(seed.tiffEnd - seed.tiffStart)] ^=
                        static_cast<char>(1 + below(255));
                }
                break;
            case 3: {  // a huge or odd 32-bit value (offset or count) somewhere in the TIFF structure
                static constexpr std::uint32_t values[] = {0xFFFFFFFF, 0xFFFFFFF0, 0x7FFFFFFF, 0x80000000,
                                                           0x0000FFFF, 0x00010000, 8,          0};
                const std::uint32_t value = values[below(std::size(values))];
                const std::size_t at =
                    seed.tiffStart + (below(seed.tiffEnd - seed.tiffStart - 4) & ~std::size_t{1});
                for (int index = 0; index < 4; ++index) {
                    bytes[at + static_cast<std::size_t>(index)] =
                        static_cast<char>((value >> (8 * index)) & 0xFF);
                }
                break;
            }
            default:  // a directory that points back at IFD0: a loop
                _makeLoop(bytes, seed);
                break;
        }
        return bytes;
    }

  private:
    // Points the next-directory link of IFD0, or the offset value of one of its entries, at IFD0 itself.
    void _makeLoop(std::string& bytes, const Seed& seed) {
        const std::size_t tiff = seed.tiffStart;
        const bool little = bytes[tiff] == 'I';
        const auto read = [&](std::size_t at, int size) {
            std::uint32_t value = 0;
            for (int index = 0; index < size; ++index) {
                const std::uint32_t part = byteAt(bytes, at + static_cast<std::size_t>(index));
                value |= little ? part << (8 * index) : part << (8 * (size - 1 - index));
            }
            return value;
        };
        const auto write32 = [&](std::size_t at, std::uint32_t value) {
            for (int index = 0; index < 4; ++index) {
                const int shift = little ? 8 * index : 8 * (3 - index);
                bytes[at + static_cast<std::size_t>(index)] = static_cast<char>((value >> shift) & 0xFF);
            }
        };
        const std::uint32_t ifd0 = read(tiff + 4, 4);
        if (tiff + ifd0 + 2 > seed.tiffEnd) {
            return;
        }
        const std::uint32_t entries = read(tiff + ifd0, 2);
        const std::size_t next = tiff + ifd0 + 2 + entries * 12;
        if (entries == 0 || next + 4 > seed.tiffEnd) {
            return;
        }
        if (below(2) == 0) {
            write32(next, ifd0);
        } else {
            write32(tiff + ifd0 + 2 + below(entries) * 12 + 8, ifd0);
        }
    }

    std::mt19937 _random;
};

TEST(ExifReaderFuzzTest, neverThrowsAndKeepsWhatItCanReadOfMutatedPhotos) {
    TempDir dir;
    Mutator mutator(20261215);
    std::size_t readings = 0;
    for (int round = 0; round < rounds(); ++round) {
        for (const Seed& seed : seeds()) {
            SCOPED_TRACE(seed.name);
            const ExifTags complete = ExifReader::readFromBytes(seed.bytes);
            // A photo cut anywhere after its Exif segment keeps every tag.
            if (seed.exifSegmentEnd != 0) {
                for (std::size_t cut = seed.exifSegmentEnd; cut <= seed.bytes.size(); cut += 97) {
                    EXPECT_TRUE(ExifReader::readFromBytes(std::string_view(seed.bytes).substr(0, cut)) ==
                                complete)
                        << "cut at " << cut;
                }
            }
            for (int iteration = 0; iteration < 600; ++iteration) {
                const std::string mutated = mutator.mutate(seed);
                const ExifTags tags = ExifReader::readFromBytes(mutated);
                for (const auto& [key, tag] : tags) {
                    ASSERT_FALSE(key.empty());
                }
                if (iteration % 25 == 0) {  // the file path goes through other reading code
                    writeFile(dir / "mutated.jpg", mutated);
                    EXPECT_EQ(ExifReader::readFromFile(dir / "mutated.jpg").size(), tags.size());
                }
                ++readings;
            }
        }
    }
    EXPECT_GT(readings, 0u);
}

TEST(ExifReaderFuzzTest, theResizerAnswersTrueOnlyWithAReadableJpegForMutatedPhotos) {
    TempDir dir;
    Mutator mutator(4242);
    PortableImageResizerRepository resizer;
    const fs::path output = dir / "thumb" / "out.jpg";
    std::vector<Seed> photos;
    for (const char* name : {"exifsamples_Nikon_D70.jpg", "exifsamples_Canon_40D_photoshop_import.jpg",
                             "mei_Olympus_C4040Z.jpg", "exifsamples_Panasonic_DMC-FZ30.jpg"}) {
        Seed seed = seedFrom(name, readFile(testDataDir() / "exif" / name));
        seed.bytes = readFile(testDataDir() / "exif" / name);  // whole photos: the pixels matter here
        photos.push_back(std::move(seed));
    }
    int written = 0;
    for (int round = 0; round < rounds(); ++round) {
        for (const Seed& photo : photos) {
            SCOPED_TRACE(photo.name);
            for (int iteration = 0; iteration < 100; ++iteration) {
                std::error_code ignored;
                fs::remove(output, ignored);
                const std::string mutated = mutator.mutate(photo);
                if (resizer.resizeAndRotateToFile(output.string(), 75, mutated, photo.name, 40, 40)) {
                    ++written;
                    const Pixels pixels = decodeJpeg(readFile(output));
                    EXPECT_LE(std::max(pixels.width, pixels.height), 40);
                    EXPECT_EQ(ExifReader::readFromFile(output).count("Image Orientation"), 0u);
                } else {
                    EXPECT_FALSE(fs::exists(output));
                }
            }
        }
    }
    EXPECT_GT(written, 0);
}

}  // namespace
}  // namespace quorvel
