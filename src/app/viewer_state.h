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
};

extern ViewerState viewer;

// Heap copies of the expanded arguments; entry 0 is the program's path.
extern char** expandedArgs;
extern int expandedArgsCapacity;
