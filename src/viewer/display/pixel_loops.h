#pragma once
// The renderers' innermost loops: where the time of a picture goes. Each is
// built for any x86-64 and for the vector units of newer ones, and the
// machine's best is chosen once, at the first call.
#include <cstdint>

// Chunk data is read through a type of its own, not as characters: a load
// through a character type may alias the machine's bank register and store
// counters, and would keep them in memory across a whole renderer loop.
enum class ChunkByte : std::uint8_t {};

inline std::uint8_t chunkByte(const std::uint8_t* p)
{
    return static_cast<std::uint8_t>(*reinterpret_cast<const ChunkByte*>(p));
}

// The colours of pixels `first` .. `first` + `count` - 1 of packed 1-bit
// or 4-bit data, from the high bits of each byte down, and the grey of
// each of `count` 24-bit pixels (the sum of its three bytes / 3). Exactly
// `count` bytes are written: they go straight into video memory.
void unpackBitPixels(const std::uint8_t* p, int first, int count, std::uint8_t* colours);
void unpackNibblePixels(const std::uint8_t* p, int first, int count, std::uint8_t* colours);
void greyPixels(const std::uint8_t* p, int count, std::uint8_t* greys);
