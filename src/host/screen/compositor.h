#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc98 {
class Machine;
}

namespace host {

class Font;

// A finished picture of the screen: 8-bit RGB, rows top to bottom, no padding.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3
    bool graphics = false;          // the 256-colour graphics plane is shown
    // The text screen's rows as UTF-8, blanks at their ends dropped, up to the
    // last row that holds a character; empty while the text display is off.
    std::vector<std::string> textRows{};

    const std::uint8_t* pixel(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

// The screen as a person would see it: 640 x 400, or 640 x 480 in the
// 480-line modes. The 256-colour graphics through the palette when that mode
// and the graphics display are on, else black; the text screen over it when
// the text display is on, where only a glyph's set pixels, in the cell's
// attribute colour, cover the graphics; then the cursor, an underline.
// Not const: reading video memory finishes a clear it still owes.
Frame composeFrame(pc98::Machine& machine, Font& font);

}  // namespace host
