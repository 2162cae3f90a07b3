// The renderers' innermost loops against the plain rules they stand for, on
// every start and length a run of one row can have, for every set of loops
// this processor can run: the vector code takes its own paths for whole
// blocks and for what is left over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "viewer/display/pixel_loops.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t UNTOUCHED = 0xee;

// Each runnable set in turn as the one the renderers use, then the one before.
class ViewerPixelLoopsTest : public ::testing::Test {
protected:
    void SetUp() override { before = selectedPixelLoops(); }
    void TearDown() override { selectPixelLoops(before); }
    PixelLoops before{};
};

TEST_F(ViewerPixelLoopsTest, PackedPixelsComeOutHighBitsFirstAndNoMoreThanAsked) {
    const Bytes data = fixture::randomBytes(200, 3);
    for (const PixelLoops& loops : runnablePixelLoops()) {
        SCOPED_TRACE(loops.name);
        selectPixelLoops(loops);
        for (int bits : {1, 4}) {
            const int perByte = 8 / bits;
            for (int first = 0; first < 20; ++first) {
                for (int count = 0; count <= 163; ++count) {
                    if (first + count > static_cast<int>(data.size()) * perByte) continue;
                    Bytes out(count + 16, UNTOUCHED);
                    if (bits == 1) unpackBitPixels(data.data(), first, count, out.data());
                    else unpackNibblePixels(data.data(), first, count, out.data());
                    for (int k = 0; k < count; ++k) {
                        int index = first + k;
                        int shift = 8 - bits * (index % perByte + 1);
                        int expected = (data[index / perByte] >> shift) & ((1 << bits) - 1);
                        ASSERT_EQ(out[k], expected) << bits << " bit, first " << first << ", count " << count << ", pixel " << k;
                    }
                    for (std::size_t k = count; k < out.size(); ++k)
                        ASSERT_EQ(out[k], UNTOUCHED) << bits << " bit, first " << first << ", count " << count << ", past the end";
                }
            }
        }
    }
}

TEST_F(ViewerPixelLoopsTest, GreyIsTheSumOfThreeBytesOverThree) {
    Bytes data = fixture::randomBytes(3 * 700, 5);
    data[0] = data[1] = data[2] = 255;  // the largest sum
    data[3] = 2, data[4] = data[5] = 0;  // just under a step
    // Every sum from 0 to 765 once: the division by three must be exact.
    Bytes sums;
    for (int sum = 0; sum <= 765; ++sum)
        for (int part : {std::min(sum, 255), std::clamp(sum - 255, 0, 255), std::max(sum - 510, 0)})
            sums.push_back(static_cast<std::uint8_t>(part));
    for (const PixelLoops& loops : runnablePixelLoops()) {
        SCOPED_TRACE(loops.name);
        selectPixelLoops(loops);
        for (int count : {0, 1, 2, 31, 32, 33, 63, 64, 65, 640, 700}) {
            Bytes out(count + 16, UNTOUCHED);
            greyPixels(data.data(), count, out.data());
            for (int k = 0; k < count; ++k)
                ASSERT_EQ(out[k], (data[3 * k] + data[3 * k + 1] + data[3 * k + 2]) / 3) << "count " << count << ", pixel " << k;
            for (std::size_t k = count; k < out.size(); ++k) ASSERT_EQ(out[k], UNTOUCHED) << "count " << count;
        }
        Bytes out(766);
        greyPixels(sums.data(), 766, out.data());
        for (int sum = 0; sum <= 765; ++sum) ASSERT_EQ(out[sum], sum / 3) << "sum " << sum;
    }
}

// The sets found are the ones the compiler's own check of the processor
// finds, so that a vector set the machine can run is never left untested.
TEST_F(ViewerPixelLoopsTest, TheSetsFoundAreTheOnesTheProcessorRuns) {
    std::vector<std::string> found;
    for (const PixelLoops& set : runnablePixelLoops()) found.push_back(set.name);
    std::vector<std::string> expected{"plain"};
#if defined(__x86_64__)
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) expected.push_back("avx2");
    if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
        expected.push_back("avx512");
#endif
    EXPECT_EQ(found, expected);
}

// Each vector set's whole-byte loops against the plain ones, on every length
// up to a few blocks of the widest registers and on data of every kind.
TEST_F(ViewerPixelLoopsTest, EveryVectorSetWritesWhatThePlainOneWrites) {
    const std::vector<PixelLoops> sets = runnablePixelLoops();
    ASSERT_STREQ(sets.front().name, "plain");
    const PixelLoops& plain = sets.front();
    struct Data {
        const char* name;
        Bytes bytes;
    };
    const Data inputs[] = {
        {"random", fixture::randomBytes(3 * 300, 11)},
        {"zeros", Bytes(3 * 300, 0x00)},
        {"ones", Bytes(3 * 300, 0xff)},
        {"alternating", [] {
             Bytes b(3 * 300);
             for (std::size_t i = 0; i < b.size(); ++i) b[i] = i % 2 ? 0xa5 : 0x5a;
             return b;
         }()},
    };
    using Loop = void (*)(const std::uint8_t*, int, std::uint8_t*);
    struct Kind {
        const char* name;
        Loop PixelLoops::*loop;
        int outPerUnit;
    };
    const Kind kinds[] = {{"bits", &PixelLoops::bits, 8}, {"nibbles", &PixelLoops::nibbles, 2},
                          {"greys", &PixelLoops::greys, 1}};
    for (std::size_t s = 1; s < sets.size(); ++s) {
        for (const Kind& kind : kinds) {
            for (const Data& input : inputs) {
                SCOPED_TRACE(std::string(sets[s].name) + " " + kind.name + ", " + input.name);
                for (int units = 0; units <= 300; ++units) {
                    Bytes want(8 * 300 + 64, UNTOUCHED), got(8 * 300 + 64, UNTOUCHED);
                    (plain.*kind.loop)(input.bytes.data(), units, want.data());
                    (sets[s].*kind.loop)(input.bytes.data(), units, got.data());
                    ASSERT_EQ(got, want) << units << " units";
                }
            }
        }
    }
}

TEST_F(ViewerPixelLoopsTest, TheSettingPlainKeepsThePlainLoops) {
    const std::vector<PixelLoops> sets = runnablePixelLoops();
    EXPECT_STREQ(pixelLoopsFor("plain").name, "plain");
    EXPECT_STREQ(pixelLoopsFor(nullptr).name, sets.back().name);
    EXPECT_STREQ(pixelLoopsFor("fastest").name, sets.back().name);
}

}  // namespace
