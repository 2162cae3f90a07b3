#include "host/frontends/terminal/terminal_query.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/frontends/terminal/terminal_modes.h"

namespace host {

namespace {

constexpr char kEscape = '\x1b';
constexpr std::size_t kLongestAnswer = 4096;  // beyond this, it is no answer of ours

// The numbers of "1;2;3", a missing one 0; stops at the first other byte.
std::vector<int> numbers(std::string_view text) {
    std::vector<int> values(1, 0);
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (values.back() < 100000) values.back() = values.back() * 10 + (c - '0');
        } else if (c == ';') {
            values.push_back(0);
        } else {
            break;
        }
    }
    return values;
}

// One CSI answer: its parameters (after ESC [) and final byte. Whether it
// was one of ours.
bool readCsi(std::string_view parameters, char final, TerminalAnswers& answers, bool& da1) {
    const bool isPrivate = !parameters.empty() && parameters[0] == '?';
    if (isPrivate && final == 'c') {  // DA1: ESC [ ? class ; attributes c
        const std::vector<int> values = numbers(parameters.substr(1));
        for (std::size_t i = 1; i < values.size(); ++i) answers.sixel = answers.sixel || values[i] == 4;
        answers.answered = true;
        da1 = true;
        return true;
    }
    if (isPrivate && final == 'S') {  // XTSMGRAPHICS: ESC [ ? item ; status ; values S
        const std::vector<int> values = numbers(parameters.substr(1));
        if (values.size() >= 3 && values[1] == 0) {
            if (values[0] == 1) answers.colourRegisters = values[2];
            if (values[0] == 2 && values.size() >= 4) {
                answers.graphicWidth = values[2];
                answers.graphicHeight = values[3];
            }
        }
        return true;
    }
    if (!isPrivate && final == 't') {  // XTWINOPS: ESC [ 4 ; height ; width t, ESC [ 6 ; height ; width t
        const std::vector<int> values = numbers(parameters);
        if (values.size() != 3 || values[1] <= 0 || values[2] <= 0) return values[0] == 4 || values[0] == 6;
        if (values[0] == 4) {
            answers.windowHeight = values[1];
            answers.windowWidth = values[2];
            return true;
        }
        if (values[0] == 6) {
            answers.cellHeight = values[1];
            answers.cellWidth = values[2];
            return true;
        }
    }
    return false;
}

}  // namespace

std::string terminalQueries(bool askPixels) {
    std::string queries = "\x1b[?1;1S\x1b[?2;1S";
    if (askPixels) queries += "\x1b[14t\x1b[16t";
    // A one-pixel image kitty is asked about and does not keep (a=q).
    queries += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    queries += "\x1b[c";
    return queries;
}

bool readTerminalAnswers(std::string_view bytes, std::string& held, TerminalAnswers& answers) {
    std::string text = held;
    text.append(bytes);
    held.clear();
    bool da1 = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != kEscape) {
            answers.typed += text[i++];
            continue;
        }
        if (i + 1 == text.size()) {
            held = text.substr(i);
            break;
        }
        const char kind = text[i + 1];
        std::size_t end = std::string::npos;  // one past the answer
        bool ours = false;
        if (kind == '[') {
            std::size_t j = i + 2;
            while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x20 &&
                   static_cast<unsigned char>(text[j]) <= 0x3F)
                ++j;
            if (j < text.size()) {
                end = j + 1;
                ours = readCsi(std::string_view(text).substr(i + 2, j - i - 2), text[j], answers, da1);
            }
        } else if (kind == '_' || kind == 'P' || kind == ']') {
            const std::size_t stop = text.find("\x1b\\", i + 2);
            if (stop != std::string::npos) {
                end = stop + 2;
                const std::string_view body = std::string_view(text).substr(i + 2, stop - i - 2);
                if (kind == '_' && body.rfind("Gi=31", 0) == 0) answers.kitty = ours = true;
            }
        } else {
            end = i + 1;  // a lone ESC: a key
        }
        if (end == std::string::npos) {
            if (text.size() - i <= kLongestAnswer) held = text.substr(i);
            break;
        }
        if (!ours) answers.typed.append(text, i, end - i);
        i = end;
    }
    return da1;
}

TerminalMode chooseTerminalMode(const TerminalAnswers& answers, TerminalMode hint) {
    if (!answers.answered) return hint;
    if (answers.kitty) return TerminalMode::Kitty;
    if (answers.sixel) return TerminalMode::Sixel;
    return hint == TerminalMode::Iterm2 ? hint : TerminalMode::Symbols;
}

bool terminalCannotShow(TerminalMode mode, const TerminalAnswers& answers) {
    if (!answers.answered) return false;
    return (mode == TerminalMode::Kitty && !answers.kitty) || (mode == TerminalMode::Sixel && !answers.sixel);
}

void sendTerminalQueries(int fd, bool askPixels) { writeAll(fd, terminalQueries(askPixels)); }

TerminalAnswers awaitTerminalAnswers(int fd, std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    TerminalAnswers answers;
    std::string held;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) break;
        char bytes[1024];
        const ssize_t got = ::read(fd, bytes, sizeof bytes);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        if (readTerminalAnswers(std::string_view(bytes, static_cast<std::size_t>(got)), held, answers)) break;
    }
    answers.typed += held;
    return answers;
}

}  // namespace host
