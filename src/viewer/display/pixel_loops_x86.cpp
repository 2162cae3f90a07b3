#include "viewer/display/pixel_loops_x86.h"

#if defined(__x86_64__)

#include <cstring>

#include <immintrin.h>

#if defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
// The header is C: its _Bool is C++'s bool (clang takes no _Bool in C++).
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define PIXVU_GLIBC_CPU_FEATURES 1
#endif

#include "viewer/display/plain_pixel_loops.h"

namespace {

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

// The compiler keeps nibbleLoop scalar at -O2: by hand, the high and the
// low nibbles of 32 bytes, interleaved lane by lane and put back in order.
AVX2_LOOP void nibbleLoopAvx2(const std::uint8_t* p, int n, std::uint8_t* out)
{
    const __m256i low4 = _mm256_set1_epi8(0x0f);
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), low4);
        __m256i low = _mm256_and_si256(bytes, low4);
        __m256i first = _mm256_unpacklo_epi8(high, low);   // bytes 0-7 and 16-23
        __m256i second = _mm256_unpackhi_epi8(high, low);  // bytes 8-15 and 24-31
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i + 32),
                            _mm256_permute2x128_si256(first, second, 0x31));
    }
    nibbleLoop(p + i, n - i, out + 2 * i);
}

AVX2_LOOP void greyLoopAvx2(const std::uint8_t* p, int n, std::uint8_t* out) { greyLoop(p, n, out); }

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

// Byte shuffles across a whole 512-bit register take the three bytes of a
// pixel apart at twice the speed of AVX2.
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

// AVX-512 makes slower code of the bit loop than AVX2: the AVX2 one stays.
constexpr PixelLoops AVX2{"avx2", bitLoopAvx2, nibbleLoopAvx2, greyLoopAvx2};
constexpr PixelLoops AVX512{"avx512", bitLoopAvx2, nibbleLoopAvx2, greyLoopAvx512};

}  // namespace

void addX86PixelLoops(std::vector<PixelLoops>& sets)
{
#if defined(PIXVU_GLIBC_CPU_FEATURES)
    // What the C library found at start-up, processor and saved register
    // state both: the compiler's own check would ask the processor again
    // from a constructor in every run, and in a virtual machine each
    // question traps to the host.
    if (CPU_FEATURE_ACTIVE(AVX2)) sets.push_back(AVX2);
    if (CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
        CPU_FEATURE_ACTIVE(AVX512VL) && CPU_FEATURE_ACTIVE(AVX512_VBMI))
        sets.push_back(AVX512);
#else
    // The compiler's run-time check asks the processor and the system's
    // saved register state both.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) sets.push_back(AVX2);
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
        sets.push_back(AVX512);
#endif
}

#endif
