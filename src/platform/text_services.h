#pragma once
// Text-screen services of the run-time: text mode, clear, cursor, position.

constexpr int TEXT_MODE_80X25 = 3;
constexpr int TEXT_MODE_STARTUP = -1;
constexpr int CLEAR_TEXT_SCREEN = 4;

void selectVideoMode(int mode);
void clearScreenArea(int area);
int setCursorVisible(int visible);         // previous setting
int setTextRowColumn(int row, int column); // 1-based; previous position as row * 256 + column
