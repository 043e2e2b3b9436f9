#include "windows_plugin/imaging/resampler.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define PIXMILL_X86 1
// Lambdas inside target-specific functions need the target too.
#define SSSE3_LAMBDA __attribute__((target("ssse3")))
#endif

namespace pixmill::imaging {

namespace {

// Weights in fixed point: 1.0 == 1 << 14. Products of a byte and a weight, and their sums, fit in 32 bits.
constexpr int precisionBits = 14;
constexpr std::int32_t one = 1 << precisionBits;
constexpr std::int32_t half = one >> 1;

double kernel(ResampleFilter filter, double x) {
    x = std::fabs(x);
    if (filter == ResampleFilter::triangle) {
        return x < 1.0 ? 1.0 - x : 0.0;
    }
    constexpr double a = -0.5;
    if (x < 1.0) {
        return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    }
    if (x < 2.0) {
        return ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
    }
    return 0.0;
}

double kernelSupport(ResampleFilter filter) {
    return filter == ResampleFilter::triangle ? 1.0 : 2.0;
}

// The taps of every output position along one axis: the first source index, the count, and the weights
// (normalised so that they sum to exactly `one`). Each position has `stride` weight slots, a multiple of
// eight, the unused ones zero, so that taps can be taken two or eight at a time.
struct AxisTaps {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<std::int16_t> weights;  // output * stride
    std::uint32_t stride{0};
};

AxisTaps computeTaps(std::uint32_t sourceSize, std::uint32_t targetSize, ResampleFilter filter) {
    // When shrinking, the kernel is stretched by the reduction factor: each output pixel then averages
    // the whole area it covers.
    const double scale = static_cast<double>(sourceSize) / targetSize;
    const double filterScale = std::max(scale, 1.0);
    const double support = kernelSupport(filter) * filterScale;
    const auto maxTaps = static_cast<std::uint32_t>(std::ceil(support)) * 2 + 1;

    AxisTaps taps;
    taps.stride = (maxTaps + 7) & ~7u;
    taps.first.resize(targetSize);
    taps.count.resize(targetSize);
    taps.weights.assign(std::size_t{targetSize} * taps.stride, 0);

    std::vector<double> raw(maxTaps);
    for (std::uint32_t i = 0; i < targetSize; ++i) {
        const double center = (i + 0.5) * scale;
        const auto low = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(center - support)), 0);
        const auto high =
            std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(center + support)), sourceSize);
        double total = 0.0;
        std::uint32_t n = 0;
        for (std::int64_t k = low; k < high && n < maxTaps; ++k, ++n) {
            raw[n] = kernel(filter, (static_cast<double>(k) + 0.5 - center) / filterScale);
            total += raw[n];
        }
        // Taps of zero weight at either end cost time and change nothing.
        std::uint32_t begin = 0;
        while (begin + 1 < n && raw[begin] == 0.0) {
            ++begin;
        }
        while (n > begin + 1 && raw[n - 1] == 0.0) {
            --n;
        }
        if (total <= 0.0) {  // not with these kernels; take the nearest pixel rather than divide by zero
            raw[begin] = total = 1.0;
            n = begin + 1;
        }
        taps.first[i] = static_cast<std::uint32_t>(low) + begin;
        taps.count[i] = n - begin;
        std::int16_t* weights = &taps.weights[std::size_t{i} * taps.stride];
        std::int32_t sum = 0;
        std::uint32_t largest = 0;
        for (std::uint32_t k = 0; k < taps.count[i]; ++k) {
            weights[k] = static_cast<std::int16_t>(std::lround(raw[begin + k] / total * one));
            sum += weights[k];
            if (weights[k] > weights[largest]) {
                largest = k;
            }
        }
        // Rounding must neither brighten nor darken a flat area.
        weights[largest] = static_cast<std::int16_t>(weights[largest] + one - sum);
    }
    return taps;
}

inline std::uint8_t toByte(std::int32_t sum) {
    const std::int32_t value = sum >> precisionBits;
    return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// One output row of the vertical pass: a weighted sum of `count` source rows, byte by byte. Plain loops
// over contiguous bytes, which the compiler vectorises (twice where the loader picks the build for the
// processor: ELF's ifunc; Windows binaries have one).
#if defined(PIXMILL_X86) && defined(__GNUC__) && defined(__ELF__)
__attribute__((target_clones("avx2", "default")))
#endif
void filterColumns(const std::uint8_t* const* rows, const std::int16_t* weights, std::uint32_t count,
                   std::size_t length, std::int32_t* sums, std::uint8_t* out) {
    const std::uint8_t* first = rows[0];
    const std::int32_t firstWeight = weights[0];
    for (std::size_t x = 0; x < length; ++x) {
        sums[x] = half + firstWeight * first[x];
    }
    for (std::uint32_t k = 1; k < count; ++k) {
        const std::uint8_t* row = rows[k];
        const std::int32_t weight = weights[k];
        for (std::size_t x = 0; x < length; ++x) {
            sums[x] += weight * row[x];
        }
    }
    for (std::size_t x = 0; x < length; ++x) {
        const std::int32_t value = sums[x] >> precisionBits;
        out[x] = static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
}

// One output row of the horizontal pass, any number of channels.
void filterRowPortable(const std::uint8_t* in, const AxisTaps& taps, std::uint32_t channels,
                       std::uint32_t width, std::uint8_t* out) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* pixel = in + std::size_t{taps.first[x]} * channels;
        const std::int16_t* weights = &taps.weights[std::size_t{x} * taps.stride];
        for (std::uint32_t c = 0; c < channels; ++c) {
            std::int32_t sum = half;
            for (std::uint32_t k = 0; k < taps.count[x]; ++k) {
                sum += weights[k] * pixel[std::size_t{k} * channels + c];
            }
            *out++ = toByte(sum);
        }
    }
}

#if defined(PIXMILL_X86)
// The horizontal pass for 3-byte pixels, two taps at a time: the bytes of two neighbouring pixels are
// spread into 16-bit pairs (b0 b1, g0 g1, r0 r1) and multiplied with the pair of weights and summed in one
// instruction. Reads up to 8 bytes past the last tap, which the row buffer and bitmaps have to spare; an
// odd tap count pairs its last tap with a zero weight.
__attribute__((target("ssse3"))) void filterRowBgrSsse3(const std::uint8_t* in, const AxisTaps& taps,
                                                        std::uint32_t width, std::uint8_t* out) {
    // Locals, so that the stores to out (which may alias anything) do not reload them.
    const std::uint32_t* const first = taps.first.data();
    const std::uint32_t* const counts = taps.count.data();
    const std::int16_t* const allWeights = taps.weights.data();
    const std::size_t stride = taps.stride;
    const __m128i spread = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
    const __m128i zero = _mm_setzero_si128();
    for (std::uint32_t x = 0; x < width; ++x, out += 3) {
        const std::uint8_t* pixel = in + std::size_t{first[x]} * 3;
        const std::int16_t* weights = allWeights + x * stride;
        const std::uint32_t count = counts[x];
        __m128i sum = _mm_set1_epi32(half);
        for (std::uint32_t k = 0; k < count; k += 2, pixel += 6) {
            const __m128i pairs =
                _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel)), spread);
            std::int32_t weightPair;
            std::memcpy(&weightPair, weights + k, sizeof weightPair);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(pairs, _mm_set1_epi32(weightPair)));
        }
        const __m128i values = _mm_srai_epi32(sum, precisionBits);
        const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(values, zero), zero));
        std::memcpy(out, &packed, 3);
    }
}

// The horizontal pass for 1-byte pixels (the planes of YCbCr), eight taps at a time and four output
// pixels together: their four partial sums are added up across with two rounds of horizontal adds.
// Reads up to 7 bytes past the last tap.
__attribute__((target("ssse3"))) inline __m128i sumTaps(const std::uint8_t* pixel,
                                                        const std::int16_t* weights, std::uint32_t count) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = _mm_setzero_si128();
    for (std::uint32_t k = 0; k < count; k += 8) {
        const __m128i values =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + k)), zero);
        sum = _mm_add_epi32(
            sum, _mm_madd_epi16(values, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k))));
    }
    return sum;
}

// Four output pixels from their partial sums: added up across, rounded, clamped and stored.
__attribute__((target("ssse3"))) inline void storeFour(__m128i s0, __m128i s1, __m128i s2, __m128i s3,
                                                       std::uint8_t* out) {
    __m128i sums = _mm_hadd_epi32(_mm_hadd_epi32(s0, s1), _mm_hadd_epi32(s2, s3));
    sums = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(half)), precisionBits);
    const __m128i zero = _mm_setzero_si128();
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(sums, zero), zero));
    std::memcpy(out, &packed, sizeof packed);
}

__attribute__((target("ssse3"))) void filterRowGraySsse3(const std::uint8_t* in, const AxisTaps& taps,
                                                         std::uint32_t width, std::uint8_t* out) {
    const std::uint32_t* const first = taps.first.data();
    const std::uint32_t* const counts = taps.count.data();
    const std::int16_t* weights = taps.weights.data();
    const std::size_t stride = taps.stride;
    std::uint32_t x = 0;
    if (stride == 8) {
        // Up to eight taps (every reduction below about 3.5 with the triangle, 1.7 with the cubic): one
        // multiply-add per output pixel, no loop.
        const __m128i zero = _mm_setzero_si128();
        const auto eightTaps = [&](std::uint32_t i) SSSE3_LAMBDA {
            const __m128i values =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + first[i])), zero);
            return _mm_madd_epi16(values, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i * 8)));
        };
        for (; x + 4 <= width; x += 4) {
            storeFour(eightTaps(x), eightTaps(x + 1), eightTaps(x + 2), eightTaps(x + 3), out + x);
        }
    } else {
        for (; x + 4 <= width; x += 4) {
            storeFour(sumTaps(in + first[x], weights + x * stride, counts[x]),
                      sumTaps(in + first[x + 1], weights + (x + 1) * stride, counts[x + 1]),
                      sumTaps(in + first[x + 2], weights + (x + 2) * stride, counts[x + 2]),
                      sumTaps(in + first[x + 3], weights + (x + 3) * stride, counts[x + 3]), out + x);
        }
    }
    for (; x < width; ++x) {
        __m128i sum = sumTaps(in + first[x], weights + x * stride, counts[x]);
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
        out[x] = toByte(_mm_cvtsi128_si32(sum) + half);
    }
}

bool hasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

void filterRow(const std::uint8_t* in, const AxisTaps& taps, std::uint32_t channels, std::uint32_t width,
               std::uint8_t* out) {
#if defined(PIXMILL_X86)
    if (channels == 1 && hasSsse3()) {
        filterRowGraySsse3(in, taps, width, out);
        return;
    }
    if (channels == 3 && hasSsse3()) {
        filterRowBgrSsse3(in, taps, width, out);
        return;
    }
#endif
    filterRowPortable(in, taps, channels, width, out);
}

}  // namespace

// The filters of one plane's resize, and the scratch memory of its passes.
struct PlaneFilter {
    PlaneFilter(std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t targetWidth,
                std::uint32_t targetHeight, std::uint32_t channels, ResampleFilter filter)
        : channels(channels)
        , targetWidth(targetWidth)
        , sourceRowBytes(std::size_t{sourceWidth} * channels)
        , sameWidth(sourceWidth == targetWidth)
        , sameHeight(sourceHeight == targetHeight)
        , rowTaps(computeTaps(sourceHeight, targetHeight, filter))
        , columnTaps(sameWidth ? AxisTaps{} : computeTaps(sourceWidth, targetWidth, filter))
        , sums(sourceRowBytes)
        , rowBuffer(sourceRowBytes + Bitmap::padding)
        , rows(rowTaps.stride) {}

    // The source rows that target row y needs.
    [[nodiscard]] std::uint32_t firstRow(std::uint32_t y) const { return sameHeight ? y : rowTaps.first[y]; }
    [[nodiscard]] std::uint32_t lastRow(std::uint32_t y) const {
        return sameHeight ? y : rowTaps.first[y] + rowTaps.count[y] - 1;
    }

    // Target row y from the source rows that rowOf(k) gives (each with spare bytes after its end).
    template <typename RowOf>
    void filterRow(std::uint32_t y, RowOf rowOf, std::uint8_t* out) {
        // Vertical pass into the row buffer, or straight into the target when the width stays.
        const std::uint8_t* filtered = nullptr;
        if (sameHeight) {
            filtered = rowOf(y);
            if (sameWidth) {
                std::memcpy(out, filtered, sourceRowBytes);
            }
        } else {
            std::uint8_t* columnsOut = sameWidth ? out : rowBuffer.data();
            const std::uint32_t count = rowTaps.count[y];
            for (std::uint32_t k = 0; k < count; ++k) {
                rows[k] = rowOf(rowTaps.first[y] + k);
            }
            filterColumns(rows.data(), &rowTaps.weights[std::size_t{y} * rowTaps.stride], count,
                          sourceRowBytes, sums.data(), columnsOut);
            filtered = columnsOut;
        }
        if (!sameWidth) {
            // Both the row buffer and the source rows have spare bytes after their last pixel.
            pixmill::imaging::filterRow(filtered, columnTaps, channels, targetWidth, out);
        }
    }

    const std::uint32_t channels;
    const std::uint32_t targetWidth;
    const std::size_t sourceRowBytes;
    const bool sameWidth;
    const bool sameHeight;
    const AxisTaps rowTaps;
    const AxisTaps columnTaps;
    std::vector<std::int32_t> sums;
    std::vector<std::uint8_t> rowBuffer;
    std::vector<const std::uint8_t*> rows;
};

namespace {

// Resizes one plane into another of the same kind.
void resamplePlane(const Plane& source, const Plane& target, ResampleFilter filter) {
    PlaneFilter planeFilter(source.width, source.height, target.width, target.height, source.channels,
                            filter);
    for (std::uint32_t y = 0; y < target.height; ++y) {
        planeFilter.filterRow(
            y, [&source](std::uint32_t row) { return source.row(row); }, target.row(y));
    }
}

}  // namespace

HRESULT resample(const Bitmap& source, Bitmap& target, ResampleFilter filter) {
    if (source.format() != target.format()) {
        return hr::invalidArgument;
    }
    try {
        for (std::uint32_t i = 0; i < source.planeCount(); ++i) {
            resamplePlane(source.plane(i), target.plane(i), filter);
        }
    } catch (const std::bad_alloc&) {
        return hr::outOfMemory;
    }
    target.completeLumaPadding();
    return hr::ok;
}

void halveRows(const std::uint8_t* first, const std::uint8_t* second, std::uint32_t width,
               std::uint8_t* out) {
    const std::uint32_t pairs = width / 2;
    for (std::uint32_t x = 0; x < pairs; ++x) {
        out[x] = static_cast<std::uint8_t>(
            (first[2 * x] + first[2 * x + 1] + second[2 * x] + second[2 * x + 1] + 2) >> 2);
    }
    if (width % 2 != 0) {
        out[pairs] = static_cast<std::uint8_t>((first[width - 1] + second[width - 1] + 1) >> 1);
    }
}

RowResampler::RowResampler(std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t targetWidth,
                           std::uint32_t targetHeight, std::uint32_t channels, ResampleFilter filter)
    : _filter(std::make_unique<PlaneFilter>(sourceWidth, sourceHeight, targetWidth, targetHeight, channels,
                                            filter))
    , _keepFrom(targetHeight) {
    // Rows below the first one of every later target row are no longer needed.
    std::uint32_t keep = sourceHeight;
    for (std::uint32_t y = targetHeight; y-- > 0;) {
        keep = std::min(keep, _filter->firstRow(y));
        _keepFrom[y] = keep;
    }
}

RowResampler::~RowResampler() = default;
RowResampler::RowResampler(RowResampler&&) noexcept = default;

std::uint32_t RowResampler::lastSourceRow(std::uint32_t y) const {
    return _filter->lastRow(y);
}

void RowResampler::pushRow(const std::uint8_t* row) {
    std::vector<std::uint8_t> copy;
    if (_spare.empty()) {
        copy.resize(_filter->sourceRowBytes + Bitmap::padding);
    } else {
        copy = std::move(_spare.back());
        _spare.pop_back();
    }
    std::memcpy(copy.data(), row, _filter->sourceRowBytes);
    _kept.push_back(std::move(copy));
    ++_rowsPushed;
}

void RowResampler::produceRow(std::uint32_t y, std::uint8_t* out) {
    _filter->filterRow(
        y, [this](std::uint32_t row) { return _kept[row - _firstKept].data(); }, out);
    // Hand the rows that no later target row needs back for reuse.
    const std::uint32_t keepFrom = y + 1 < _keepFrom.size() ? _keepFrom[y + 1] : _rowsPushed;
    while (_firstKept < keepFrom && !_kept.empty()) {
        _spare.push_back(std::move(_kept.front()));
        _kept.pop_front();
        ++_firstKept;
    }
}

}  // namespace pixmill::imaging
