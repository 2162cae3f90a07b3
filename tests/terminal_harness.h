#pragma once
// What the terminal tests share: reading what a terminal shows as text.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "frontend_harness.h"

namespace terminal_test {

// Block elements (U+2580 to U+259F) in a pane's text: what symbols mode draws
// a picture with.
inline int blockCharacters(const std::string& text) {
    int count = 0;
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]),
             c = static_cast<unsigned char>(text[i + 2]);
        if (a == 0xE2 && b == 0x96 && c >= 0x80 && c <= 0x9F) ++count;  // UTF-8 E2 96 80 to E2 96 9F
    }
    return count;
}

// The widest line of a pane's text, in characters.
inline std::size_t widestLine(const std::string& text) {
    std::size_t widest = 0, line = 0;
    for (unsigned char c : text) {
        if (c == '\n') line = 0;
        else if ((c & 0xC0) != 0x80) widest = std::max(widest, ++line);  // a character's first byte
    }
    return widest;
}

inline std::size_t linesWithText(const std::string& text) {
    std::istringstream in(text);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) count += line.find_first_not_of(' ') != std::string::npos;
    return count;
}

// The flags `stty -a` prints that raw key reading turns off, each as the
// word it stands as ("echo" on, "-echo" off).
inline std::vector<std::string> sttyWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace terminal_test
