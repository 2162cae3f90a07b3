#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "machine/text_screen.h"

namespace pc98 {

// The DOS console (CON output): Shift-JIS bytes into text cells, CR, LF, wrap
// and scroll, and the escape sequences of the PC-98 console driver.
class Console {
public:
    explicit Console(TextScreen& screen) : screen_(screen) {}

    void write(const std::uint8_t* bytes, std::size_t count);
    void moveCursor(int row, int column);   // 0-based, clamped to the screen
    void home() { moveCursor(0, 0); }
    void clearScreen();                     // all cells blank, cursor home

    int row() const { return row_; }
    int column() const { return column_; }
    bool cursorHidden() const { return cursorHidden_; }   // ESC [>5h
    bool functionKeyLine() const { return functionKeyLine_; }  // ESC [>1l shows it
    int consoleLines() const { return consoleLines_; }    // 25, or 20 after ESC [>3h
    void reset();

    // The printable bytes (escape sequences removed), for the host transcript;
    // a cursor move to any cell but the one where the output stands adds a
    // line feed to them when the line has text.
    std::function<void(const std::uint8_t*, std::size_t)> transcript;

private:
    int lastRow() const;                // bottom row of the console area
    void lineFeed();
    void putHalfWidth(std::uint8_t code);
    void putFullWidth(std::uint16_t jis);
    void control(std::uint8_t byte);
    void collectEscape(std::uint8_t byte);
    void runEscape();

    TextScreen& screen_;
    int row_ = 0;
    int column_ = 0;
    bool pendingWrap_ = false;     // cursor waits at column 79
    bool cursorHidden_ = false;
    bool functionKeyLine_ = false;
    int consoleLines_ = 25;
    std::uint8_t leadByte_ = 0;    // first byte of a Shift-JIS pair
    std::string escape_;           // escape sequence being collected
    bool transcriptLineOpen_ = false;  // the transcript's last byte was not a line feed
};

}  // namespace pc98
