#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/screen/compositor.h"

namespace host {

// The deflate step under encodePng() and the CRC of its chunks: libdeflate
// natively (png_libdeflate.cpp), the browser's own deflate on the page.
class Deflater {
public:
    virtual ~Deflater() = default;
    // The most bytes zlib() writes for `bytes` bytes.
    virtual std::size_t zlibBound(std::size_t bytes) = 0;
    // `bytes` of `in` as a zlib stream (what a PNG's IDAT holds) into `out`,
    // which has `room` bytes: its length, 0 when it could not.
    virtual std::size_t zlib(const std::uint8_t* in, std::size_t bytes, std::uint8_t* out, std::size_t room) = 0;
    // CRC-32 (PNG's) of `count` bytes, carried on from `crc` (0 to begin).
    virtual std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) = 0;
};

// The frame as a lossless PNG, unscaled, made from its layers (indices,
// palette, text cells): a palette image (1, 2, 4 or 8 bits a pixel) when the
// screen shows at most 256 colours, else 8-bit RGB. An empty string, or why not.
std::string encodePng(const Frame& frame, std::vector<std::uint8_t>& png, Deflater& deflater);

// The same, deflated by libdeflate (libdeflate.so.0, opened at the first
// picture or by loadDeflateLibrary()); native only.
std::string encodePng(const Frame& frame, std::vector<std::uint8_t>& png);

// Loads libdeflate, which encodePng() otherwise does at its first picture:
// an empty string, or why it cannot be (one line).
std::string loadDeflateLibrary();

}  // namespace host
