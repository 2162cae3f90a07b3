#pragma once
// Video memory and palette, display mode, renderers and layouts, the
// information panel.
#include <cstdint>

constexpr int SCREEN_WIDTH = 640;  // pixels per line at 400 and 480 lines

using Renderer = void (*)(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                          std::uint8_t* const* chunkTable);

// Video memory and palette access
void putPixel(std::int16_t x, std::int16_t y, std::uint8_t colour);
void setPaletteEntry(int index, int green, int red, int blue);
std::uint8_t paletteLevel(std::uint8_t value);  // value / paletteDivisor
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

// Information panel
void showInfoPanel(const char* fileName, std::int16_t width, std::int16_t height, std::int16_t depth,
                   std::int16_t paletteEntries, std::int16_t keepScreen);
void setTextCell(int x, int y);
