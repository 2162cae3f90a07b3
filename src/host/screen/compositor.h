#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc98 {
class Machine;
}

namespace host {

class Font;

// One text cell as the display circuit lays it over the graphics: the 16
// rows of its glyph half (bit 7 the leftmost of 8 pixels), each set pixel in
// one of the 8 digital colours (bit 2 green, bit 1 red, bit 0 blue).
struct TextCell {
    std::uint16_t row = 0, column = 0;
    std::uint8_t colour = 7;
    std::array<std::uint8_t, 16> bits{};
};

// The screen as the machine holds it, and as a person sees it: 640 x 400, or
// 640 x 480 in the 480-line modes.
struct Frame {
    int width = 0;
    int height = 0;
    // The picture in 8-bit RGB, rows top to bottom, no padding (width * height
    // * 3), for the frontends: painted from the layers below when asked for.
    std::vector<std::uint8_t> rgb;
    bool graphics = false;  // the 256-colour graphics plane is shown
    // The text screen's rows as UTF-8, blanks at their ends dropped, up to the
    // last row that holds a character; empty while the text display is off.
    std::vector<std::string> textRows{};

    // The layers: the graphics plane's palette indices (width * height; empty
    // while it is not shown, which is black), the palette as RGB, and over
    // them, in order, the text cells that set any pixel and the cursor.
    std::vector<std::uint8_t> indices{};
    std::array<std::uint8_t, 256 * 3> palette{};
    std::vector<TextCell> text{};

    const std::uint8_t* pixel(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

// The RGB of the 8 digital text colours.
inline void textColour(std::uint8_t colour, std::uint8_t rgb[3]) {
    rgb[0] = colour & 2 ? 255 : 0;
    rgb[1] = colour & 4 ? 255 : 0;
    rgb[2] = colour & 1 ? 255 : 0;
}

// Fills frame.rgb from its layers.
void paintRgb(Frame& frame);

// What composeFrame() makes besides the layers.
enum class FrameParts { Layers, All };  // All: also rgb and textRows

// The screen: the 256-colour graphics through the palette when that mode and
// the graphics display are on, else black; the text screen over it when the
// text display is on, where only a glyph's set pixels, in the cell's
// attribute colour, cover the graphics; then the cursor, an underline.
Frame composeFrame(const pc98::Machine& machine, Font& font, FrameParts parts = FrameParts::All);

// The colours the screen shows, each once, in the order a snapshot's PNG
// palette numbers them: the graphics' palette entries in use by index (black
// alone when the plane is off), then the text colours in use. `graphicsIndex`
// and `textIndex` give each its place; false when there are more than 256.
struct ScreenColours {
    std::vector<std::array<std::uint8_t, 3>> colours;
    std::array<std::uint8_t, 256> graphicsIndex{};
    std::array<std::uint8_t, 8> textIndex{};
};
bool screenColours(const Frame& frame, ScreenColours& out);

}  // namespace host
