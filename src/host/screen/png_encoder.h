#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/screen/compositor.h"

namespace host {

// The frame as a lossless PNG, unscaled, made from its layers (indices,
// palette, text cells): a palette image (1, 2, 4 or 8 bits a pixel) when the
// screen shows at most 256 colours, else 8-bit RGB. Deflated by libdeflate
// (libdeflate.so.0, opened at the first picture or by loadDeflateLibrary()).
// An empty string, or why not.
std::string encodePng(const Frame& frame, std::vector<std::uint8_t>& png);

// Loads libdeflate, which encodePng() otherwise does at its first picture:
// an empty string, or why it cannot be (one line).
std::string loadDeflateLibrary();

}  // namespace host
