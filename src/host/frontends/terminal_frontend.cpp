#include "host/frontends/terminal_frontend.h"

#include <cstdio>

namespace host {

std::vector<int> terminalKeys(std::string_view bytes) {
    constexpr unsigned char kEscape = 0x1B;
    std::vector<int> keys;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x03) {
            keys.push_back(kStopKey);
            continue;
        }
        if (byte == 0x7F) {
            keys.push_back(0x08);
            continue;
        }
        if (byte != kEscape || i + 1 == bytes.size()) {
            keys.push_back(byte);
            continue;
        }
        const char kind = bytes[i + 1];
        if (kind == '[') {  // CSI: parameters up to a final byte 40h-7Eh
            std::size_t end = i + 2;
            while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
            i = end;
        } else if (kind == 'O') {  // SS3: one more byte
            i += 2;
        } else if (kind == 'P' || kind == ']' || kind == '_' || kind == '^' || kind == 'X') {
            // A terminal's answer (DCS, OSC, APC, PM, SOS), up to BEL or ESC backslash.
            std::size_t end = i + 2;
            while (end < bytes.size() && bytes[end] != '\a' &&
                   !(static_cast<unsigned char>(bytes[end]) == kEscape && end + 1 < bytes.size() && bytes[end + 1] == '\\'))
                ++end;
            i = end < bytes.size() && bytes[end] != '\a' ? end + 1 : end;
        } else {
            keys.push_back(kEscape);  // Esc, then whatever followed it
        }
    }
    return keys;
}

std::string textScreenLines(const std::vector<std::string>& rows) {
    std::string out;
    bool started = false;
    for (const std::string& row : rows) {
        started = started || !row.empty();
        if (started) out += row + "\n";
    }
    return out;
}

}  // namespace host

#ifdef PIXVU_HAVE_CHAFA

#include <chafa.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "host/base/shared_library.h"

namespace host {

namespace {

// What the terminal takes of libchafa, and of glib for what libchafa hands
// back, loaded when the terminal is to be drawn on.
#define PIXVU_CHAFA_FUNCTIONS(F)                                                                                      \
    F(chafa_term_db_get_default) F(chafa_term_db_detect) F(chafa_term_info_have_seq) F(chafa_term_info_supplement)   \
    F(chafa_term_info_unref) F(chafa_symbol_map_new) F(chafa_symbol_map_add_by_tags) F(chafa_symbol_map_unref)       \
    F(chafa_calc_canvas_geometry) F(chafa_canvas_config_new) F(chafa_canvas_config_set_geometry)                     \
    F(chafa_canvas_config_set_cell_geometry) F(chafa_canvas_config_set_pixel_mode)                                   \
    F(chafa_canvas_config_set_canvas_mode) F(chafa_canvas_config_set_symbol_map) F(chafa_canvas_config_unref)         \
    F(chafa_canvas_new) F(chafa_canvas_draw_all_pixels) F(chafa_canvas_print) F(chafa_canvas_unref)
#define PIXVU_GLIB_FUNCTIONS(F) F(g_string_free)

struct Chafa {
    static constexpr const char* soname = "libchafa.so.0";
    PIXVU_CHAFA_FUNCTIONS(PIXVU_FUNCTION_POINTER)
    void find(SharedLibrary& library) { PIXVU_CHAFA_FUNCTIONS(PIXVU_FIND_FUNCTION) }
};

struct Glib {
    static constexpr const char* soname = "libglib-2.0.so.0";
    PIXVU_GLIB_FUNCTIONS(PIXVU_FUNCTION_POINTER)
    void find(SharedLibrary& library) { PIXVU_GLIB_FUNCTIONS(PIXVU_FIND_FUNCTION) }
};

struct ChafaLibraries {
    const Chafa& chafa;
    const Glib& glib;
};

// Both, or nothing and why (one line).
std::optional<ChafaLibraries> loadChafa(std::string& whyNot) {
    const Chafa* chafa = loadFunctions<Chafa>(whyNot);
    if (!chafa) return std::nullopt;
    const Glib* glib = loadFunctions<Glib>(whyNot);  // libchafa's own glib, loaded with it
    if (!glib) return std::nullopt;
    return ChafaLibraries{*chafa, *glib};
}

// Where the terminal was found, for putting it back from anywhere: the normal
// way out, exit(), and a signal that ends the process. One terminal a process.
struct TerminalState {
    std::atomic<bool> armed{false};
    std::atomic<bool> alternateScreen{false};
    std::atomic<bool> resized{false};
    std::atomic<int> wakeFd{-1};
    int input = -1;
    int output = -1;
    termios saved{};
};
TerminalState terminal;
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

constexpr char kLeaveAlternateScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char kEnterAlternateScreen[] = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";

// Async-signal-safe.
void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

// Async-signal-safe, and only the first call does anything.
void restoreTerminal() {
    if (!terminal.armed.exchange(false)) return;
    if (terminal.alternateScreen.exchange(false))
        writeAll(terminal.output, kLeaveAlternateScreen, sizeof kLeaveAlternateScreen - 1);
    ::tcsetattr(terminal.input, TCSANOW, &terminal.saved);
}

// How long a changed display may stand before it is drawn anyway.
constexpr std::chrono::milliseconds kSettleTime{40};

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void onEndingSignal(int number) {
    int savedErrno = errno;
    restoreTerminal();
    // Then the signal's own end, as if we had never caught it.
    std::signal(number, SIG_DFL);
    ::raise(number);
    errno = savedErrno;
}

void onResize(int) {
    int savedErrno = errno;
    terminal.resized.store(true);
    int fd = terminal.wakeFd.load();
    if (fd >= 0) {
        char byte = 'r';
        [[maybe_unused]] ssize_t ignored = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

struct TerminalSize {
    int columns = 80;
    int rows = 24;
    int cellWidth = 0;  // pixels, 0 when the terminal does not say
    int cellHeight = 0;
};

TerminalSize querySize(int fd) {
    TerminalSize size;
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        size.columns = ws.ws_col;
        size.rows = ws.ws_row;
        if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
            size.cellWidth = ws.ws_xpixel / ws.ws_col;
            size.cellHeight = ws.ws_ypixel / ws.ws_row;
        }
    }
    return size;
}

struct EnvironmentBlock {
    explicit EnvironmentBlock(const std::vector<std::string>& variables) : texts(variables) {
        for (std::string& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

ChafaTermInfo* detectTermInfo(const Chafa& chafa, const std::vector<std::string>& variables) {
    EnvironmentBlock block(variables);
    return chafa.chafa_term_db_detect(chafa.chafa_term_db_get_default(), block.pointers.data());
}

ChafaTermSeq imageStart(TerminalMode mode) {
    switch (mode) {
    case TerminalMode::Kitty:
        return CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1;
    case TerminalMode::Sixel:
        return CHAFA_TERM_SEQ_BEGIN_SIXELS;
    case TerminalMode::Iterm2:
        return CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE;
    case TerminalMode::Symbols:
        break;
    }
    return CHAFA_TERM_SEQ_MAX;
}

// A terminal libchafa knows to draw in each image mode: what an explicit
// --terminal-mode borrows its sequences from when the detected terminal
// lacks them.
std::vector<std::string> terminalKnownFor(TerminalMode mode) {
    switch (mode) {
    case TerminalMode::Kitty:
        return {"TERM=xterm-kitty"};
    case TerminalMode::Sixel:
        return {"TERM=foot"};
    case TerminalMode::Iterm2:
        return {"TERM_PROGRAM=iTerm.app"};
    case TerminalMode::Symbols:
        break;
    }
    return {};
}

const char* modeName(TerminalMode mode) {
    switch (mode) {
    case TerminalMode::Kitty:
        return "kitty";
    case TerminalMode::Sixel:
        return "sixel";
    case TerminalMode::Iterm2:
        return "iterm2";
    case TerminalMode::Symbols:
        break;
    }
    return "symbols";
}

ChafaPixelMode pixelMode(TerminalMode mode) {
    switch (mode) {
    case TerminalMode::Kitty:
        return CHAFA_PIXEL_MODE_KITTY;
    case TerminalMode::Sixel:
        return CHAFA_PIXEL_MODE_SIXELS;
    case TerminalMode::Iterm2:
        return CHAFA_PIXEL_MODE_ITERM2;
    case TerminalMode::Symbols:
        break;
    }
    return CHAFA_PIXEL_MODE_SYMBOLS;
}

// The most colours the terminal's sequences can set.
ChafaCanvasMode canvasMode(const Chafa& chafa, const ChafaTermInfo* info) {
    if (chafa.chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) return CHAFA_CANVAS_MODE_TRUECOLOR;
    if (chafa.chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) return CHAFA_CANVAS_MODE_INDEXED_240;
    if (chafa.chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16)) return CHAFA_CANVAS_MODE_INDEXED_16;
    return CHAFA_CANVAS_MODE_FGBG;
}

// A frame as terminal output through libchafa.
class Painter {
public:
    Painter(const ChafaLibraries& libraries, TerminalMode mode, ChafaTermInfo* info)
        : chafa_(libraries.chafa), glib_(libraries.glib), mode_(mode), info_(info) {
        symbols_ = chafa_.chafa_symbol_map_new();
        const auto tags = static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE);
        chafa_.chafa_symbol_map_add_by_tags(symbols_, tags);
    }
    ~Painter() {
        chafa_.chafa_symbol_map_unref(symbols_);
        chafa_.chafa_term_info_unref(info_);
    }
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    TerminalMode mode() const { return mode_; }

    // The size in cells the frame takes to fit `columns` x `rows` cells.
    void fit(const Frame& frame, const TerminalSize& size, int columns, int rows, int& width, int& height) const {
        width = std::max(1, columns);
        height = std::max(1, rows);
        chafa_.chafa_calc_canvas_geometry(frame.width, frame.height, &width, &height, fontRatio(size), TRUE, FALSE);
    }

    // The same pixels at the same size come out as the same text: the
    // alternate screen and the screen left behind usually show one frame,
    // and libchafa's work is the run's dearest part.
    const std::string& paint(const Frame& frame, const TerminalSize& size, int width, int height) {
        if (painted_ && frame.width == painted_->frame.width && frame.height == painted_->frame.height &&
            width == painted_->width && height == painted_->height && cellWidth(size) == painted_->cellWidth &&
            cellHeight(size) == painted_->cellHeight && frame.rgb == painted_->frame.rgb)
            return painted_->art;
        if (!painted_) painted_ = std::make_unique<Painted>();
        painted_->frame.width = frame.width;
        painted_->frame.height = frame.height;
        painted_->frame.rgb = frame.rgb;
        painted_->width = width;
        painted_->height = height;
        painted_->cellWidth = cellWidth(size);
        painted_->cellHeight = cellHeight(size);
        painted_->art = chafaPaint(frame, size, width, height);
        return painted_->art;
    }

private:
    struct Painted {
        Frame frame;  // its pixels only
        int width = 0, height = 0, cellWidth = 0, cellHeight = 0;
        std::string art;
    };

    std::string chafaPaint(const Frame& frame, const TerminalSize& size, int width, int height) const {
        ChafaCanvasConfig* config = chafa_.chafa_canvas_config_new();
        chafa_.chafa_canvas_config_set_geometry(config, width, height);
        chafa_.chafa_canvas_config_set_cell_geometry(config, cellWidth(size), cellHeight(size));
        chafa_.chafa_canvas_config_set_pixel_mode(config, pixelMode(mode_));
        chafa_.chafa_canvas_config_set_canvas_mode(config, canvasMode(chafa_, info_));
        chafa_.chafa_canvas_config_set_symbol_map(config, symbols_);
        ChafaCanvas* canvas = chafa_.chafa_canvas_new(config);
        chafa_.chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, frame.rgb.data(), frame.width, frame.height,
                                     frame.width * 3);
        GString* printed = chafa_.chafa_canvas_print(canvas, info_);
        std::string out(printed->str, printed->len);
        glib_.g_string_free(printed, TRUE);
        chafa_.chafa_canvas_unref(canvas);
        chafa_.chafa_canvas_config_unref(config);
        return out;
    }

    // Cells of unknown size are taken as twice as high as wide, like most fonts.
    int cellWidth(const TerminalSize& size) const { return size.cellWidth > 0 ? size.cellWidth : 10; }
    int cellHeight(const TerminalSize& size) const { return size.cellHeight > 0 ? size.cellHeight : 20; }
    float fontRatio(const TerminalSize& size) const {
        return static_cast<float>(cellWidth(size)) / static_cast<float>(cellHeight(size));
    }

    const Chafa& chafa_;
    const Glib& glib_;
    TerminalMode mode_;
    ChafaTermInfo* info_;
    ChafaSymbolMap* symbols_;
    std::unique_ptr<Painted> painted_;
};

// The terminal: an event loop on this thread reads the keys, hears resizes
// and draws the frames the guest hands over from its own thread.
class TerminalFrontend final : public Frontend {
public:
    TerminalFrontend(const ChafaLibraries& libraries, TerminalMode mode, ChafaTermInfo* info, int input, int output)
        : painter_(libraries, mode, info), input_(input), output_(output) {}

    int run(const std::function<int()>& guest) override;
    bool wantsFrames() const override { return true; }
    void present(const Frame& frame, FrameMoment moment) override;
    int readKey() override { return keys_.pop(); }
    void transcript(std::string_view text) override;
    void flushTranscript() override;

private:
    bool takeRawMode();
    void putBackTerminal();
    void wake();
    void readInput(GuestThread& guest);
    bool takeFrame(FrameMoment& moment);
    void draw(bool clear);
    void finishScreen();
    void put(const std::string& text) { writeAll(output_, text.data(), text.size()); }

    Painter painter_;
    int input_;
    int output_;
    int wake_[2] = {-1, -1};
    KeyQueue keys_;
    FrameSlot slot_;
    std::atomic<bool> graphicsPhase_{false};  // from the first frame with graphics on
    struct sigaction previousResize_ {};
    struct sigaction previousEnding_[std::size(kEndingSignals)]{};

    // The event loop's own.
    Frame shown_;
    Frame taken_;  // the frame shown before, its storage reused
    bool inputOpen_ = true;
    int shownWidth_ = 0, shownHeight_ = 0, shownLeft_ = 0;
};

bool TerminalFrontend::takeRawMode() {
    termios saved{};
    if (::tcgetattr(input_, &saved) != 0) return false;
    terminal.input = input_;
    terminal.output = output_;
    terminal.saved = saved;
    terminal.armed.store(true);
    static bool atExitSet = false;
    if (!atExitSet) atExitSet = std::atexit(restoreTerminal) == 0;

    struct sigaction ending {};
    ending.sa_handler = onEndingSignal;
    sigemptyset(&ending.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &ending, &previousEnding_[i]);

    // Keys one at a time, unechoed, Ctrl+C a byte like any other (it becomes
    // STOP here), Enter as CR; output keeps its newline translation.
    termios raw = saved;
    raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return ::tcsetattr(input_, TCSANOW, &raw) == 0;
}

void TerminalFrontend::putBackTerminal() {
    restoreTerminal();
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &previousEnding_[i], nullptr);
}

void TerminalFrontend::wake() {
    char byte = 'f';
    [[maybe_unused]] ssize_t ignored = ::write(wake_[1], &byte, 1);
}

int TerminalFrontend::run(const std::function<int()>& guest) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make a pipe for the terminal");
    takeRawMode();
    terminal.wakeFd.store(wake_[1]);
    struct sigaction resize {};
    resize.sa_handler = onResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &previousResize_);
    struct PutBack {
        TerminalFrontend& frontend;
        ~PutBack() {
            sigaction(SIGWINCH, &frontend.previousResize_, nullptr);
            terminal.wakeFd.store(-1);
            frontend.putBackTerminal();
            ::close(frontend.wake_[0]);
            ::close(frontend.wake_[1]);
        }
    } putBack{*this};

    // A key wait is drawn at once. A frame of a changed display waits a
    // little, for the program is drawing: the black screen of a mode switch
    // is gone again a moment later, and a whole terminal's worth of symbols
    // for it would be wasted. What the run leaves behind is drawn at its end.
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> drawDue;
    GuestThread thread(guest, [this] { wake(); });
    while (!thread.finished()) {
        int timeout = -1;
        if (drawDue) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*drawDue - Clock::now()).count();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {inputOpen_ ? input_ : -1, POLLIN, 0}};
        int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            inputOpen_ = false;  // nothing to wait on but the guest
            keys_.close();
            continue;
        }
        if (ready == 0 && drawDue) {
            draw(false);
            drawDue.reset();
        }
        if (fds[0].revents & POLLIN) {
            char drained[64];
            while (::read(wake_[0], drained, sizeof drained) > 0) {
            }
            const bool resized = terminal.resized.exchange(false);
            FrameMoment moment = FrameMoment::DisplayChanged;
            const bool changed = takeFrame(moment);
            // A key wait shows what waits to be drawn too: its frame may be the
            // same as the one taken before.
            if (resized || ((changed || drawDue) && moment == FrameMoment::KeyWait)) {
                draw(resized);
                drawDue.reset();
            } else if (changed && !drawDue) {
                drawDue = Clock::now() + kSettleTime;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) readInput(thread);
    }
    finishScreen();
    return thread.join();
}

void TerminalFrontend::readInput(GuestThread& guest) {
    char bytes[256];
    ssize_t got = ::read(input_, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {  // the terminal is gone: no key will come, as at the end of input
        inputOpen_ = false;
        keys_.close();
        return;
    }
    for (int key : terminalKeys(std::string_view(bytes, static_cast<std::size_t>(got)))) {
        if (key == kStopKey) guest.stop();
        else if (key >= 0) keys_.push(static_cast<std::uint8_t>(key));
    }
}

void TerminalFrontend::present(const Frame& frame, FrameMoment moment) {
    if (!graphicsPhase_.load()) {
        if (!frame.graphics) return;  // the text phase: the transcript shows it
        std::fflush(stdout);          // what it printed stands before the picture
        graphicsPhase_.store(true);
    }
    slot_.put(frame, moment);
    wake();
}

void TerminalFrontend::transcript(std::string_view text) {
    if (!graphicsPhase_.load()) Frontend::transcript(text);  // later the text is in the picture
}

void TerminalFrontend::flushTranscript() {
    if (!graphicsPhase_.load()) Frontend::flushTranscript();
}

// Whether the screen needs drawing: a frame came that looks different from
// the one shown (a key wait and the end often hand over the same picture).
bool TerminalFrontend::takeFrame(FrameMoment& moment) {
    if (!slot_.take(taken_, moment)) return false;
    const bool same = taken_.width == shown_.width && taken_.height == shown_.height && taken_.rgb == shown_.rgb;
    std::swap(shown_, taken_);
    if (!terminal.alternateScreen.exchange(true)) {
        put(kEnterAlternateScreen);
        shownWidth_ = 0;
        return true;
    }
    return !same;
}

// The frame fitted to the terminal, centred, below it one free row so that
// nothing scrolls.
void TerminalFrontend::draw(bool clear) {
    if (shown_.width == 0 || !terminal.alternateScreen.load()) return;
    const TerminalSize size = querySize(output_);
    int width = 0, height = 0;
    painter_.fit(shown_, size, size.columns, size.rows - 1, width, height);
    const int left = (size.columns - width) / 2;
    std::string out;
    if (clear || width != shownWidth_ || height != shownHeight_ || left != shownLeft_) out += "\x1b[0m\x1b[2J";
    shownWidth_ = width;
    shownHeight_ = height;
    shownLeft_ = left;
    if (painter_.mode() == TerminalMode::Kitty) out += "\x1b_Ga=d,q=2\x1b\\";  // the last picture goes
    const std::string& art = painter_.paint(shown_, size, width, height);
    if (painter_.mode() == TerminalMode::Symbols) {
        int row = 1;
        for (std::size_t start = 0; start <= art.size(); ++row) {
            std::size_t end = art.find('\n', start);
            if (end == std::string::npos) end = art.size();
            out += "\x1b[" + std::to_string(row) + ";" + std::to_string(left + 1) + "H";
            out.append(art, start, end - start);
            start = end + 1;
        }
    } else {
        out += "\x1b[1;" + std::to_string(left + 1) + "H" + art;
    }
    out += "\x1b[0m";
    put(out);
}

// The display the program leaves behind, on the terminal's own screen: the
// kept picture (/S), or the text screen's lines.
void TerminalFrontend::finishScreen() {
    FrameMoment moment;
    takeFrame(moment);
    if (!terminal.alternateScreen.exchange(false)) return;  // the run never left the text phase
    put(kLeaveAlternateScreen);
    if (shown_.graphics) {
        const TerminalSize size = querySize(output_);
        int width = 0, height = 0;
        painter_.fit(shown_, size, size.columns, size.rows - 1, width, height);
        put(painter_.paint(shown_, size, width, height) + "\x1b[0m\n");
    } else {
        put(textScreenLines(shown_.textRows));
    }
}

// The best mode, in these terminal variables, that libchafa knows to draw in.
TerminalMode bestTerminalMode(const Chafa& chafa, const std::vector<std::string>& terminalVariables) {
    ChafaTermInfo* info = detectTermInfo(chafa, terminalVariables);
    TerminalMode best = TerminalMode::Symbols;
    for (TerminalMode mode : {TerminalMode::Kitty, TerminalMode::Sixel, TerminalMode::Iterm2}) {
        if (chafa.chafa_term_info_have_seq(info, imageStart(mode))) {
            best = mode;
            break;
        }
    }
    chafa.chafa_term_info_unref(info);
    return best;
}

}  // namespace

TerminalMode bestTerminalMode(const std::vector<std::string>& terminalVariables) {
    std::string ignored;
    const Chafa* chafa = loadFunctions<Chafa>(ignored);
    return chafa ? bestTerminalMode(*chafa, terminalVariables) : TerminalMode::Symbols;
}

std::unique_ptr<Frontend> openTerminalFrontend(std::optional<TerminalMode> mode, const DisplayEnvironment& environment,
                                               std::string& whyNot) {
    // Checked first, so that libchafa is not loaded for nothing.
    if (!environment.inputTerminal || !environment.outputTerminal) {
        whyNot = std::string("--display=terminal needs a terminal on standard ") +
                 (environment.inputTerminal ? "output" : "input");
        return nullptr;
    }
    const std::optional<ChafaLibraries> libraries = loadChafa(whyNot);
    if (!libraries) {
        whyNot = "cannot draw on the terminal: " + whyNot;
        return nullptr;
    }
    const Chafa& chafa = libraries->chafa;
    const TerminalMode chosen = mode.value_or(bestTerminalMode(chafa, environment.terminalVariables));
    ChafaTermInfo* info = detectTermInfo(chafa, environment.terminalVariables);
    if (chosen != TerminalMode::Symbols && !chafa.chafa_term_info_have_seq(info, imageStart(chosen))) {
        ChafaTermInfo* known = detectTermInfo(chafa, terminalKnownFor(chosen));
        chafa.chafa_term_info_supplement(info, known);
        chafa.chafa_term_info_unref(known);
        if (!chafa.chafa_term_info_have_seq(info, imageStart(chosen))) {
            chafa.chafa_term_info_unref(info);
            whyNot = std::string("libchafa cannot draw in ") + modeName(chosen) + " mode";
            return nullptr;
        }
    }
    return std::make_unique<TerminalFrontend>(*libraries, chosen, info, 0, 1);
}

}  // namespace host

#else

namespace host {

std::unique_ptr<Frontend> openTerminalFrontend(std::optional<TerminalMode>, const DisplayEnvironment&,
                                               std::string& whyNot) {
    whyNot = "--display=terminal is not available in this build (built without libchafa)";
    return nullptr;
}

}  // namespace host

#endif
