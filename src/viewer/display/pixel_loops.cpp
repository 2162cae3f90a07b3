#include "viewer/display/pixel_loops.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

namespace {

// Whole bytes: `bytes` of them from `p`, eight or two pixels each.
[[gnu::always_inline]] inline void bitLoop(const std::uint8_t* __restrict p, int bytes, std::uint8_t* __restrict colours)
{
    for (int i = 0; i < bytes; ++i) {
        unsigned b = chunkByte(p + i);
        for (int k = 0; k < 8; ++k) colours[8 * i + k] = static_cast<std::uint8_t>((b >> (7 - k)) & 1);
    }
}

[[gnu::always_inline]] inline void nibbleLoop(const std::uint8_t* __restrict p, int bytes, std::uint8_t* __restrict colours)
{
    for (int i = 0; i < bytes; ++i) {
        unsigned b = chunkByte(p + i);
        colours[2 * i] = static_cast<std::uint8_t>(b >> 4);
        colours[2 * i + 1] = static_cast<std::uint8_t>(b & 0x0f);
    }
}

// Pixel `index` of packed data, one at a time: the ends of a run that do
// not fill a byte.
template <int PIXEL_BITS>
std::uint8_t packedPixel(const std::uint8_t* p, int index)
{
    constexpr int PER_BYTE = 8 / PIXEL_BITS;
    int shift = 8 - PIXEL_BITS * (index % PER_BYTE + 1);
    return static_cast<std::uint8_t>((chunkByte(p + index / PER_BYTE) >> shift) & ((1 << PIXEL_BITS) - 1));
}

// A run split into the pixels before the first whole byte, the whole
// bytes (to `wholeBytes`) and the pixels after them.
template <int PIXEL_BITS, typename WholeBytes>
void unpackRun(const std::uint8_t* p, int first, int count, std::uint8_t* colours, WholeBytes wholeBytes)
{
    constexpr int PER_BYTE = 8 / PIXEL_BITS;
    int end = first + count;
    int i = first;
    for (; i < end && i % PER_BYTE != 0; ++i) *colours++ = packedPixel<PIXEL_BITS>(p, i);
    int bytes = (end - i) / PER_BYTE;
    if (bytes > 0) {
        wholeBytes(p + i / PER_BYTE, bytes, colours);
        colours += bytes * PER_BYTE;
        i += bytes * PER_BYTE;
    }
    for (; i < end; ++i) *colours++ = packedPixel<PIXEL_BITS>(p, i);
}

[[gnu::always_inline]] inline void greyLoop(const std::uint8_t* __restrict p, int pixels, std::uint8_t* __restrict greys)
{
    for (int i = 0; i < pixels; ++i) {
        unsigned sum = unsigned{chunkByte(p + 3 * i)} + chunkByte(p + 3 * i + 1) + chunkByte(p + 3 * i + 2);
        greys[i] = static_cast<std::uint8_t>(sum / 3);
    }
}

enum class VectorUnits { BASIC, AVX2, AVX512 };

// The vector units the processor has and the system saves across task
// switches. Asked at the first picture, not at start-up: a virtual machine
// answers CPUID slowly, and a run that only prints needs none.
VectorUnits detectVectorUnits()
{
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE) || !(ecx & bit_AVX))
        return VectorUnits::BASIC;
    unsigned savedLow, savedHigh;
    __asm__("xgetbv" : "=a"(savedLow), "=d"(savedHigh) : "c"(0));
    constexpr unsigned YMM_STATE = 0x06, ZMM_STATE = 0xe0;
    if ((savedLow & YMM_STATE) != YMM_STATE || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return VectorUnits::BASIC;
    if ((savedLow & ZMM_STATE) == ZMM_STATE && (ebx & bit_AVX512BW) && (ebx & bit_AVX512VL) && (ecx & bit_AVX512VBMI))
        return VectorUnits::AVX512;
    return (ebx & bit_AVX2) ? VectorUnits::AVX2 : VectorUnits::BASIC;
}

VectorUnits vectorUnits()
{
    static const VectorUnits units = detectVectorUnits();
    return units;
}

#define AVX512_LOOP [[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")]]
#define AVX2_LOOP [[gnu::target("avx2")]]

// The compiler makes a slow shuffle network of bitLoop: by hand, four
// bytes are spread over a register, eight copies each, and every copy is
// tested against its own bit.
AVX2_LOOP void bitLoopAvx2(const std::uint8_t* p, int n, std::uint8_t* out)
{
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,  //
                                            2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bits = _mm256_set1_epi64x(0x0102040810204080);  // bit 7 first
    const __m256i ones = _mm256_set1_epi8(1);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint32_t four;
        std::memcpy(&four, p + i, 4);
        __m256i copies = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(four)), spread);
        __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(copies, bits), bits);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * i), _mm256_and_si256(set, ones));
    }
    bitLoop(p + i, n - i, out + 8 * i);
}
void bitLoopBasic(const std::uint8_t* p, int n, std::uint8_t* out) { bitLoop(p, n, out); }

AVX2_LOOP void nibbleLoopAvx2(const std::uint8_t* p, int n, std::uint8_t* out) { nibbleLoop(p, n, out); }
void nibbleLoopBasic(const std::uint8_t* p, int n, std::uint8_t* out) { nibbleLoop(p, n, out); }

// The compiler widens every byte on its own: by hand, one shuffle puts the
// first two bytes of each pixel in a word and another the third, a
// multiply-add sums the pair, and 21846 / 65536 divides by three, exactly
// for sums up to 765.
struct GreyShuffles {
    alignas(64) std::uint8_t firstTwo[64], third[64], evenBytes[64];
};

constexpr GreyShuffles greyShuffles()
{
    GreyShuffles s{};
    for (int w = 0; w < 32; ++w) {
        s.firstTwo[2 * w] = static_cast<std::uint8_t>(3 * w);
        s.firstTwo[2 * w + 1] = static_cast<std::uint8_t>(3 * w + 1);
        s.third[2 * w] = s.third[2 * w + 1] = static_cast<std::uint8_t>(3 * w + 2);
        s.evenBytes[w] = static_cast<std::uint8_t>(2 * w);
        s.evenBytes[32 + w] = static_cast<std::uint8_t>(64 + 2 * w);
    }
    return s;
}

constexpr GreyShuffles GREY_SHUFFLES = greyShuffles();

AVX512_LOOP void greyLoopAvx512(const std::uint8_t* p, int n, std::uint8_t* out)
{
    const __m512i pairLow = _mm512_load_si512(GREY_SHUFFLES.firstTwo);
    const __m512i thirdLow = _mm512_load_si512(GREY_SHUFFLES.third);
    // The second 32 pixels start 96 bytes in: 32 bytes into the next register.
    const __m512i pairHigh = _mm512_add_epi8(pairLow, _mm512_set1_epi8(32));
    const __m512i thirdHigh = _mm512_add_epi8(thirdLow, _mm512_set1_epi8(32));
    const __m512i pack = _mm512_load_si512(GREY_SHUFFLES.evenBytes);
    const __m512i ones = _mm512_set1_epi8(1);
    const __m512i third16 = _mm512_set1_epi16(21846);
    constexpr __mmask64 LOW_BYTES = 0x5555555555555555;
    int i = 0;
    for (; i + 64 <= n; i += 64) {
        const std::uint8_t* at = p + 3 * i;
        __m512i a = _mm512_loadu_si512(at);
        __m512i b = _mm512_loadu_si512(at + 64);
        __m512i c = _mm512_loadu_si512(at + 128);
        __m512i low = _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_permutex2var_epi8(a, pairLow, b), ones),
                                       _mm512_maskz_permutex2var_epi8(LOW_BYTES, a, thirdLow, b));
        __m512i high = _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_permutex2var_epi8(b, pairHigh, c), ones),
                                        _mm512_maskz_permutex2var_epi8(LOW_BYTES, b, thirdHigh, c));
        low = _mm512_mulhi_epu16(low, third16);
        high = _mm512_mulhi_epu16(high, third16);
        _mm512_storeu_si512(out + i, _mm512_permutex2var_epi8(low, pack, high));
    }
    greyLoop(p + 3 * i, n - i, out + i);
}
AVX2_LOOP void greyLoopAvx2(const std::uint8_t* p, int n, std::uint8_t* out) { greyLoop(p, n, out); }
void greyLoopBasic(const std::uint8_t* p, int n, std::uint8_t* out) { greyLoop(p, n, out); }

}  // namespace

void unpackBitPixels(const std::uint8_t* p, int first, int count, std::uint8_t* colours)
{
    // AVX-512 makes slower code of this loop than AVX2.
    unpackRun<1>(p, first, count, colours, vectorUnits() != VectorUnits::BASIC ? bitLoopAvx2 : bitLoopBasic);
}

void unpackNibblePixels(const std::uint8_t* p, int first, int count, std::uint8_t* colours)
{
    unpackRun<4>(p, first, count, colours, vectorUnits() != VectorUnits::BASIC ? nibbleLoopAvx2 : nibbleLoopBasic);
}

// Byte shuffles across a whole 512-bit register take the three bytes of a
// pixel apart at twice the speed of AVX2.
void greyPixels(const std::uint8_t* p, int pixels, std::uint8_t* greys)
{
    switch (vectorUnits()) {
    case VectorUnits::AVX512: return greyLoopAvx512(p, pixels, greys);
    case VectorUnits::AVX2: return greyLoopAvx2(p, pixels, greys);
    default: return greyLoopBasic(p, pixels, greys);
    }
}
