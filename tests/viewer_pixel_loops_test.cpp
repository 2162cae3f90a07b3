// The renderers' innermost loops against the plain rules they stand for, on
// every start and length a run of one row can have: the vector code behind
// them takes its own paths for whole blocks and for what is left over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bmp_writer.h"
#include "viewer/display/pixel_loops.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t UNTOUCHED = 0xee;

TEST(PixelLoopsTest, PackedPixelsComeOutHighBitsFirstAndNoMoreThanAsked) {
    const Bytes data = fixture::randomBytes(200, 3);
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

TEST(PixelLoopsTest, GreyIsTheSumOfThreeBytesOverThree) {
    Bytes data = fixture::randomBytes(3 * 700, 5);
    data[0] = data[1] = data[2] = 255;  // the largest sum
    data[3] = 2, data[4] = data[5] = 0;  // just under a step
    for (int count : {0, 1, 2, 31, 32, 33, 63, 64, 65, 640, 700}) {
        Bytes out(count + 16, UNTOUCHED);
        greyPixels(data.data(), count, out.data());
        for (int k = 0; k < count; ++k)
            ASSERT_EQ(out[k], (data[3 * k] + data[3 * k + 1] + data[3 * k + 2]) / 3) << "count " << count << ", pixel " << k;
        for (std::size_t k = count; k < out.size(); ++k) ASSERT_EQ(out[k], UNTOUCHED) << "count " << count;
    }
    // Every sum from 0 to 765 once: the division by three must be exact.
    Bytes sums;
    for (int sum = 0; sum <= 765; ++sum)
        for (int part : {std::min(sum, 255), std::clamp(sum - 255, 0, 255), std::max(sum - 510, 0)})
            sums.push_back(static_cast<std::uint8_t>(part));
    Bytes out(766);
    greyPixels(sums.data(), 766, out.data());
    for (int sum = 0; sum <= 765; ++sum) ASSERT_EQ(out[sum], sum / 3) << "sum " << sum;
}

}  // namespace
