#pragma once
// The image chunks: pixel data is loaded 30000 bytes to a chunk, all chunks
// per load cycle.
#include <cstdint>

int allocateChunks(std::int16_t* count, std::uint8_t** table);  // 0, or -1 without a single chunk
// Always 0; sets viewer.loadedBytes. Run-length coded data arrives decoded.
int fillChunks(std::int16_t count, std::uint8_t* const* table);
int freeChunks(std::int16_t count, std::uint8_t* const* table);  // always 0
