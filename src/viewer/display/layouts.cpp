// Where a picture goes: the top-left corner, the centre, or tiles over the
// whole screen.
#include <cstdint>

#include "viewer/state/viewer_state.h"
#include "viewer/display/screen.h"

void placePicture(std::int16_t layout, std::int16_t width, std::int16_t height, std::int16_t screenLines,
                  std::int16_t chunkCount, std::uint8_t* const* chunkTable, Renderer renderer)
{
    if (layout == LAYOUT_NORMAL) {
        renderer(0, 0, width, chunkCount, chunkTable);
    } else if (layout == LAYOUT_CENTRE) {
        int x0 = SCREEN_WIDTH / 2 - width / 2;
        int y0 = screenLines / 2 - height / 2;
        if (x0 < 0) x0 = 0;
        if (y0 < 0) y0 = 0;
        renderer(static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0), width, chunkCount, chunkTable);
    } else if (layout == LAYOUT_TILE) {
        // No tile of no size: the loops would never advance.
        if (width <= 0 || height <= 0) {
            viewer.pictureDone = 1;
            return;
        }
        // Every tile starts from the same restart point and reads the same
        // data, so every tile shows the same band of rows.
        for (int tileY = 0; tileY < screenLines; tileY += height) {
            for (int tileX = 0; tileX < SCREEN_WIDTH; tileX += width) {
                viewer.drawColumn = viewer.tileStartColumn;
                viewer.drawRow = viewer.tileStartRow < screenLines ? viewer.tileStartRow
                                                                   : static_cast<std::int16_t>(screenLines - 1);
                viewer.pixelCarry = viewer.tileStartCarry;
                renderer(static_cast<std::int16_t>(tileX), static_cast<std::int16_t>(tileY), width, chunkCount,
                         chunkTable);
            }
        }
        viewer.tileStartColumn = viewer.drawColumn;
        viewer.tileStartRow = viewer.drawRow;
        viewer.tileStartCarry = viewer.pixelCarry;
    }
}
