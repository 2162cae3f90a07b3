#pragma once
// Run-length coded pixel data (RLE8, RLE4), decoded while the chunks are
// filled into the plain rows the renderers draw.
#include <cstdint>

// Fills the chunks with the next decoded bytes: bottom-up rows padded to
// whole 32-bit words, pixels the data skips at colour index 0. Sets
// viewer.loadedBytes, and viewer.pixelDataEnded once the picture's data is
// used up (end of bitmap, the last row shown, or the end of the stream).
void decodeRleChunks(std::int16_t count, std::uint8_t* const* table);
