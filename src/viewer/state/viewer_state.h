#pragma once
// The viewer's one global record and the constants every part shares.
#include <cstddef>
#include <cstdint>

#include "platform/hardware.h"
#include "platform/runtime.h"

constexpr int MAX_FILE_ARGS = 256;          // first size of expandedArgs; it grows past this
constexpr int MAX_CHUNKS = 16;
constexpr int CHUNK_ALLOC_BYTES = 30016;
constexpr int IMAGE_CHUNK_BYTES = 30000;

constexpr std::int16_t LAYOUT_NORMAL = 1;
constexpr std::int16_t LAYOUT_CENTRE = 2;
constexpr std::int16_t LAYOUT_TILE = 3;

// A 24-bit pixel or a row's pad run cut by the end of a pass's data; the
// next pass takes it up where this one stopped.
struct PixelCarry {
    std::uint8_t bytes[2];   // the cut pixel's bytes read so far
    std::int16_t byteCount;  // 0..2
    std::int16_t padToSkip;  // pad bytes still to skip before the next row
};

// Where RLE decoding stands between two fills: the position in the decoded
// rows and what the compressed stream began that is not finished yet.
struct RleState {
    std::int32_t row;           // stored row that the next decoded pixel belongs to
    std::int32_t column;        // its column; pixels at the picture's width and past it are dropped
    std::int16_t step;          // 0 next code, 1 run, 2 literal, 3 skip (delta, end of line)
    std::int32_t pixelsLeft;    // of the run or literal
    std::uint8_t runByte;       // the run's byte; at 4 bits its high nibble comes next
    std::uint8_t literalByte;   // 4 bits: the literal byte whose low nibble comes next
    std::int16_t nibbleReady;   // 1: literalByte holds that nibble
    std::int16_t padByte;       // 1: a pad byte follows the literal
    std::int32_t skipRow;       // where a skip ends
    std::int32_t skipColumn;
};

struct ViewerState {
    std::int16_t paletteDivisor;
    std::int16_t chunkCount;
    FileStream* bitmapFile;
    std::uint8_t* chunkTable[MAX_CHUNKS];
    std::int16_t keepScreen;
    std::int16_t bitsPerPixel;
    std::int16_t pictureDone;
    std::uint8_t savedModeAL;
    std::int16_t paletteCount;
    std::uint8_t savedModeBH;
    std::int16_t imageWidth;
    std::int16_t drawColumn;
    std::int16_t imageHeight;
    std::int16_t waitForKey;
    std::int16_t drawRow;
    std::int16_t screenLines;
    std::int16_t showInfo;
    std::int16_t layout;
    InterruptVector savedStopVector;
    char* fileName;               // heap buffer, grown to hold any name and ".BMP"
    std::size_t fileNameBytes;    // its size
    volatile std::int16_t stopRequested;
    std::int16_t tileStartColumn;
    std::int16_t tileStartRow;
    std::int16_t firstFileIndex;
    std::int32_t loadedBytes;     // bytes the last fill delivered, from byte 0 of chunk 0
    PixelCarry pixelCarry;        // with the draw cursor
    PixelCarry tileStartCarry;    // with the tile restart point
    std::int16_t formatUndrawn;   // 1: compression or header whose pixels are not drawn
    std::int16_t topDown;         // 1: the first stored row is the picture's top row
    std::int16_t rleEncoding;     // 1 RLE8, 2 RLE4: the fills decode into plain rows; 0 plain
    std::int16_t pixelDataEnded;  // 1: the fills have delivered all the picture's data
    std::uint32_t channelMasks[3];  // red, green, blue bits of a 16- or 32-bit pixel
    RleState rle;
};

extern ViewerState viewer;

// Heap copies of the expanded arguments; entry 0 is the program's path.
extern char** expandedArgs;
extern int expandedArgsCapacity;
