#include "host/frontends/terminal/placement.h"

#include <algorithm>
#include <cstdint>

namespace host {

TerminalSize boundedSize(TerminalSize size, const TerminalLimits& limits) {
    size.columns = std::max(1, size.columns);
    size.rows = std::max(1, size.rows);
    if (size.cellWidth <= 0 || size.cellHeight <= 0) {
        size.cellWidth = limits.cellWidth;
        size.cellHeight = limits.cellHeight;
    }
    if (size.cellWidth <= 0 || size.cellHeight <= 0) {
        size.cellWidth = size.cellHeight = 0;
    } else {
        size.cellWidth = std::min(size.cellWidth, kMostImagePixels);
        size.cellHeight = std::min(size.cellHeight, kMostImagePixels);
    }
    return size;
}

int sixelRows(int height, int scale) {
    int rows = (height + 5) / 6 * 6;
    while (scale > 1 && rows % scale) rows += 6;
    return rows;
}

Placement placePicture(TerminalMode mode, int frameWidth, int frameHeight, TerminalSize size,
                       const TerminalLimits& limits) {
    size = boundedSize(size, limits);
    frameWidth = std::max(1, frameWidth);
    frameHeight = std::max(1, frameHeight);
    const int freeRows = std::max(1, size.rows - 1);
    Placement place;
    const bool pixelsKnown = size.cellWidth > 0;
    if (mode == TerminalMode::Symbols) {
        const int columns = std::min({size.columns, kMostSymbolColumns, frameWidth});
        const int rows = std::min({freeRows, kMostSymbolRows, (frameHeight + 1) / 2});
        // A cell's height over its width, in 1/1000.
        const std::int64_t aspect = pixelsKnown ? std::int64_t{1000} * size.cellHeight / size.cellWidth : 2000;
        // As many columns as fit, and the rows they take; else as many rows.
        std::int64_t width = columns;
        std::int64_t height = (width * frameHeight * 1000 + std::int64_t{frameWidth} * aspect / 2) /
                              (std::int64_t{frameWidth} * std::max<std::int64_t>(1, aspect));
        if (height > rows) {
            height = rows;
            width = (height * frameWidth * aspect + std::int64_t{frameHeight} * 500) / (std::int64_t{frameHeight} * 1000);
        }
        place.columns = static_cast<int>(std::clamp<std::int64_t>(width, 1, columns));
        place.rows = static_cast<int>(std::clamp<std::int64_t>(height, 1, rows));
        place.left = (size.columns - place.columns) / 2;
        return place;
    }
    // The room in pixels: the terminal's, and the largest sixel it takes.
    std::int64_t roomWidth = kMostImagePixels, roomHeight = kMostImagePixels;
    if (pixelsKnown) {
        roomWidth = std::min<std::int64_t>(roomWidth, std::int64_t{size.columns} * size.cellWidth);
        roomHeight = std::min<std::int64_t>(roomHeight, std::int64_t{freeRows} * size.cellHeight);
    }
    if (mode == TerminalMode::Sixel) {
        if (limits.graphicWidth > 0) roomWidth = std::min<std::int64_t>(roomWidth, limits.graphicWidth);
        if (limits.graphicHeight > 0) roomHeight = std::min<std::int64_t>(roomHeight, limits.graphicHeight);
        // Whole bands of six rows: a last one reaching into the free row
        // would scroll the screen.
        roomHeight -= roomHeight % 6;
    }
    // Larger than its own size only to fill pixels the terminal reported.
    std::int64_t scale = std::min({roomWidth / frameWidth, roomHeight / frameHeight, pixelsKnown ? roomWidth : 1});
    while (mode == TerminalMode::Sixel && scale > 1 && sixelRows(static_cast<int>(frameHeight * scale), static_cast<int>(scale)) > roomHeight)
        --scale;
    std::int64_t width = frameWidth, height = frameHeight;
    if (scale >= 1) {
        width *= scale;
        height *= scale;
    } else if (roomWidth * frameHeight < roomHeight * frameWidth) {  // the width is the bound
        width = roomWidth;
        height = roomWidth * frameHeight / frameWidth;
    } else {
        height = roomHeight;
        width = roomHeight * frameWidth / frameHeight;
    }
    place.pixelWidth = static_cast<int>(std::max<std::int64_t>(1, width));
    place.pixelHeight = static_cast<int>(std::max<std::int64_t>(1, height));
    if (pixelsKnown) {
        place.columns = std::clamp((place.pixelWidth + size.cellWidth - 1) / size.cellWidth, 1, size.columns);
        const int shownHeight = mode == TerminalMode::Sixel ? sixelRows(place.pixelHeight, static_cast<int>(std::max<std::int64_t>(1, scale))) : place.pixelHeight;
        place.rows = std::clamp((shownHeight + size.cellHeight - 1) / size.cellHeight, 1, freeRows);
        place.left = (size.columns - place.columns) / 2;
    } else {
        // Where nothing tells the cells' size, the picture stands at the left,
        // over as many cells as cells of 10 x 20 pixels would take, for the
        // modes whose terminal scales it to cells.
        place.columns = std::clamp((place.pixelWidth + 9) / 10, 1, size.columns);
        place.rows = std::clamp((place.pixelHeight + 19) / 20, 1, freeRows);
    }
    return place;
}

}  // namespace host
