#pragma once
// Video memory and palette, display mode, renderers and layouts, the
// information panel.
#include <cstdint>

#include "viewer/state/viewer_state.h"
#include "platform/hardware.h"

constexpr int SCREEN_WIDTH = 640;  // pixels per line at 400 and 480 lines

constexpr std::uint16_t PALETTE_INDEX_PORT = 0xa8;
constexpr std::uint16_t PALETTE_GREEN_PORT = 0xaa;
constexpr std::uint16_t PALETTE_RED_PORT = 0xac;
constexpr std::uint16_t PALETTE_BLUE_PORT = 0xae;

using Renderer = void (*)(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                          std::uint8_t* const* chunkTable);

// Video memory and palette access
void putPixel(std::int16_t x, std::int16_t y, std::uint8_t colour);
// The four port writes of one entry: index, green, red, blue.
inline void paletteEntryWrites(PortWrite* writes, int index, int green, int red, int blue)
{
    writes[0] = {PALETTE_INDEX_PORT, static_cast<std::uint8_t>(index)};
    writes[1] = {PALETTE_GREEN_PORT, static_cast<std::uint8_t>(green)};
    writes[2] = {PALETTE_RED_PORT, static_cast<std::uint8_t>(red)};
    writes[3] = {PALETTE_BLUE_PORT, static_cast<std::uint8_t>(blue)};
}
inline void setPaletteEntry(int index, int green, int red, int blue)
{
    outPaletteEntry(static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(red),
                    static_cast<std::uint8_t>(blue));
}

// value / paletteDivisor; the divisor is 1, or 2 under /L.
inline std::uint8_t paletteLevel(std::uint8_t value)
{
    if (viewer.paletteDivisor == 1) return value;
    if (viewer.paletteDivisor == 2) return static_cast<std::uint8_t>(value >> 1);
    return static_cast<std::uint8_t>(value / viewer.paletteDivisor);
}
void readPaletteEntry(int index, std::uint8_t* green, std::uint8_t* red, std::uint8_t* blue);
void clearVideoMemory();

// Display mode control
void enterGraphicsMode();
void startGraphicsDisplay();
void leaveGraphicsMode();
void refreshResidentExtension();

// Picture renderers and layouts
void drawLoadedData();
void loadGreyPalette();
void placePicture(std::int16_t layout, std::int16_t width, std::int16_t height, std::int16_t screenLines,
                  std::int16_t chunkCount, std::uint8_t* const* chunkTable, Renderer renderer);
void renderDepth1(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                  std::uint8_t* const* chunkTable);
void renderDepth4(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                  std::uint8_t* const* chunkTable);
void renderDepth8(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                  std::uint8_t* const* chunkTable);
void renderDepth24(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                   std::uint8_t* const* chunkTable);
// 16 and 32 bits, in grey through the header's channel masks: the tables for
// the current masks first (and every 16-bit pixel's grey for 16 bits).
void prepareGreyTables(bool sixteenBits);
void renderDepth16(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                   std::uint8_t* const* chunkTable);
void renderDepth32(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                   std::uint8_t* const* chunkTable);

// Information panel
void showInfoPanel(const char* fileName, std::int16_t width, std::int16_t height, std::int16_t depth,
                   std::int16_t paletteEntries, std::int16_t keepScreen);
void setTextCell(int x, int y);
