#pragma once
// The machine's host as the tests play it: keys typed from a list (then one
// key for every further wait, or none), and a record of what a person would
// have seen: the console's bytes, each key wait with the screen then, the
// display changes and the files opened. Hooks run a test's own step at
// those moments.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace fixture {

struct MachineHostRecorder : pc98::MachineHost {
    // Keys: `keySource` when set, else `keys` in order, then `otherKey`
    // (-1: no key will come).
    std::deque<int> keys;
    int otherKey = -1;
    std::function<int()> keySource;
    std::function<int()> keyAheadSource;

    // What is recorded.
    std::string transcript;
    int keyWaits = 0;
    int displayChanges = 0;
    std::vector<std::string> opened;  // UTF-8 names, in order
    // At each key wait, when asked: the first `screenBytes` bytes of video
    // memory, and the palette.
    std::size_t screenBytes = 0;
    std::vector<std::vector<std::uint8_t>> screens;
    std::vector<std::array<pc98::Palette::Entry, 256>> palettes;
    // and the top `textRowsKept` rows of the text screen, a character a cell
    // (the low byte of its code).
    int textRowsKept = 0;
    std::vector<std::vector<std::string>> textScreens;

    // A test's own steps, run after the recording.
    std::function<void()> atKey;  // each key read, before the key is given
    std::function<void()> atKeyWait;
    std::function<void()> atDisplayChange;
    std::function<void(const std::string&)> atOutput;
    std::function<void(const char*)> atFileOpened;

    int readKey() override {
        if (atKey) atKey();
        if (keySource) return keySource();
        if (keys.empty()) return otherKey;
        const int key = keys.front();
        keys.pop_front();
        return key;
    }
    int keyAhead() override {
        if (keyAheadSource) return keyAheadSource();
        return keys.empty() ? -1 : keys.front();
    }
    void keyWaitStarting() override {
        ++keyWaits;
        if (screenBytes) {
            const auto& video = pc98::machine().video.contents();
            screens.emplace_back(video.begin(), video.begin() + static_cast<std::ptrdiff_t>(screenBytes));
            palettes.push_back(pc98::machine().palette.entries);
        }
        if (textRowsKept) {
            std::vector<std::string> rows;
            for (int r = 0; r < textRowsKept; ++r) {
                std::string row;
                for (int c = 0; c < 80; ++c) row += static_cast<char>(pc98::machine().text.at(r, c).code);
                rows.push_back(row);
            }
            textScreens.push_back(rows);
        }
        if (atKeyWait) atKeyWait();
    }
    void displayChanged() override {
        ++displayChanges;
        if (atDisplayChange) atDisplayChange();
    }
    void consoleOutput(const std::uint8_t* bytes, std::size_t count) override {
        std::string piece(reinterpret_cast<const char*>(bytes), count);
        transcript += piece;
        if (atOutput) atOutput(piece);
    }
    void fileOpened(const char* name) override {
        opened.emplace_back(name);
        if (atFileOpened) atFileOpened(name);
    }
};

}  // namespace fixture
