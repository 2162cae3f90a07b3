#include "host/frontends/terminal_frontend.h"

#ifdef PIXVU_HAVE_CHAFA

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

#include "host/frontends/terminal/chafa_library.h"
#include "host/frontends/terminal/painter.h"
#include "host/frontends/terminal/placement.h"
#include "host/frontends/terminal/terminal_modes.h"
#include "host/frontends/terminal/terminal_query.h"

namespace host {

namespace {

// How long a changed display may stand before it is drawn anyway.
constexpr std::chrono::milliseconds kSettleTime{40};
// How long an ESC waits for the rest of a sequence before it is the Esc key:
// a terminal sends a key's sequence in one write, a person types slower.
constexpr std::chrono::milliseconds kEscapeTime{50};
// How long the terminal's answers to its queries are waited for: a terminal
// answers at once, locally or over a network; one that answers nothing
// costs this at the start.
constexpr std::chrono::milliseconds kAnswerTime{100};
// What is kept of the text printed since the last key wait.
constexpr std::size_t kMostSaid = 64 * 1024;

// The terminal: an event loop on this thread reads the keys, hears resizes
// and draws the frames the guest hands over from its own thread.
class TerminalFrontend final : public Frontend {
public:
    // `terminal`: the controlling terminal, read and drawn on, owned from
    // here with its `modes`; `transcriptThere`: standard output is that
    // terminal; `typed`: what came from it while its answers were read;
    // `raiseRegisters`: sixels, on a terminal of fewer than the 256 colour
    // registers libchafa's palettes take, which it is asked for (XTSMGRAPHICS)
    // until the end.
    TerminalFrontend(const ChafaLibraries& libraries, TerminalMode mode, ChafaTermInfo* info, int terminal,
                     std::unique_ptr<TerminalModes> modes, bool transcriptThere, const TerminalLimits& limits,
                     std::string typed, bool raiseRegisters)
        : painter_(libraries, mode, info),
          input_(terminal),
          output_(terminal),
          transcriptThere_(transcriptThere),
          limits_(limits),
          typed_(std::move(typed)),
          registersRaised_(raiseRegisters),
          modes_(std::move(modes)) {
        if (registersRaised_) put("\x1b[?1;3;256S");
    }
    ~TerminalFrontend() override {
        if (registersRaised_) put("\x1b[?1;2S");  // the terminal's own number of sixel colour registers again
        modes_.reset();  // on the terminal still open
        ::close(input_);
    }

    int run(const std::function<int()>& guest) override;
    bool wantsFrames() const override { return true; }
    void present(const Frame& frame, FrameMoment moment) override;
    int readKey() override { return keys_.pop(); }
    int keyAhead() override { return keys_.ahead(); }
    CtrlCLine* ctrlCLine() override { return &keys_.ctrlCLine(); }
    void transcript(std::string_view text) override;
    void flushTranscript() override;
    bool hidesTranscript() const override { return transcriptThere_ && graphicsPhase_.load(); }

private:
    void wake();
    void readInput(GuestThread& guest);
    void typeKeys(const std::vector<int>& keys, GuestThread& guest);
    bool takeFrame(FrameMoment& moment);
    void draw(bool clear);
    void finishScreen();
    Placement place() const;
    void put(const std::string& text) { writeAll(output_, text); }

    Painter painter_;
    int input_;
    int output_;
    const bool transcriptThere_;  // else the transcript goes to standard output whole, wherever it goes
    const TerminalLimits limits_;
    std::string typed_;  // until run() reads it
    const bool registersRaised_;  // sixels: the terminal was asked for 256 colour registers
    const WakePipe* wake_ = nullptr;  // while run() runs: the guest's frames, its end and resizes wake the loop
    KeyQueue keys_;
    TerminalKeyReader keyReader_;  // the event loop's
    FrameSlot slot_;
    std::atomic<bool> graphicsPhase_{false};  // from the first frame with graphics on
    std::unique_ptr<TerminalModes> modes_;
    // What the program printed in the graphics phase since its last key
    // wait, for the lines left on the terminal: the screen that showed it
    // may have gone before anybody saw it.
    std::mutex saidMutex_;
    std::string said_;

    // The event loop's own.
    Frame shown_;
    Frame taken_;  // the frame shown before, its storage reused
    bool inputOpen_ = true;
    int shownWidth_ = 0, shownHeight_ = 0, shownLeft_ = 0;
};

void TerminalFrontend::wake() {
    if (wake_) wake_->wake();
}

int TerminalFrontend::run(const std::function<int()>& guest) {
    const WakePipe wakePipe("the terminal");
    modes_->hearResizes(&wakePipe);
    wake_ = &wakePipe;
    struct Forget {
        TerminalFrontend& frontend;
        ~Forget() {
            frontend.wake_ = nullptr;
            frontend.modes_->hearResizes(nullptr);
        }
    } forget{*this};

    // A key wait is drawn at once. A frame of a changed display waits a
    // little, for the program is drawing: the black screen of a mode switch
    // is gone again a moment later, and a whole terminal's worth of symbols
    // for it would be wasted. What the run leaves behind is drawn at its end.
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> drawDue;
    std::optional<Clock::time_point> escapeDue;
    GuestThread thread(guest, [this] { wake(); });
    if (!typed_.empty()) {
        typeKeys(keyReader_.feed(typed_), thread);
        typed_.clear();
        if (keyReader_.pending()) escapeDue = Clock::now() + kEscapeTime;
    }
    while (!thread.finished()) {
        int timeout = -1;
        for (const auto& due : {drawDue, escapeDue}) {
            if (!due) continue;
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
            const int wait = left > 0 ? static_cast<int>(left) : 0;
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }
        pollfd fds[2] = {{wakePipe.fd(), POLLIN, 0}, {inputOpen_ ? input_ : -1, POLLIN, 0}};
        int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            inputOpen_ = false;  // nothing to wait on but the guest
            keys_.close();
            continue;
        }
        const auto now = Clock::now();
        if (drawDue && now >= *drawDue) {
            draw(false);
            drawDue.reset();
        }
        if (escapeDue && now >= *escapeDue) {
            typeKeys(keyReader_.flush(), thread);
            escapeDue.reset();
        }
        if (fds[0].revents & POLLIN) {
            wakePipe.drain();
            const bool resized = modes_->takeResized();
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
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            readInput(thread);
            if (!keyReader_.pending()) escapeDue.reset();
            else if (!escapeDue) escapeDue = Clock::now() + kEscapeTime;
        }
    }
    finishScreen();
    return thread.join();
}

void TerminalFrontend::readInput(GuestThread& guest) {
    char bytes[256];
    ssize_t got = ::read(input_, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {  // the terminal is gone: no key will come, as at the end of input
        typeKeys(keyReader_.flush(), guest);
        inputOpen_ = false;
        keys_.close();
        return;
    }
    typeKeys(keyReader_.feed(std::string_view(bytes, static_cast<std::size_t>(got))), guest);
}

// As the keyboard buffer takes a key's code: each byte answers one key wait.
void TerminalFrontend::typeKeys(const std::vector<int>& keys, GuestThread& guest) {
    for (int key : keys) {
        if (key == kStopKey) guest.stop();
        else if (key == kSuspendKey) TerminalModes::suspend();
        else if (key >= 0) keys_.push(static_cast<std::uint8_t>(key));
    }
}

void TerminalFrontend::present(const Frame& frame, FrameMoment moment) {
    if (moment == FrameMoment::KeyWait) {
        const std::lock_guard<std::mutex> lock(saidMutex_);
        said_.clear();
    }
    if (!graphicsPhase_.load()) {
        // The text phase: the transcript shows it, when it is on the terminal.
        if (!frame.graphics && transcriptThere_) return;
        std::fflush(stdout);          // what it printed stands before the picture
        graphicsPhase_.store(true);
    }
    slot_.put(frame, moment);
    wake();
}

void TerminalFrontend::transcript(std::string_view text) {
    // On the terminal, the text is in the picture once there is one.
    if (!transcriptThere_ || !graphicsPhase_.load()) Frontend::transcript(text);
    if (graphicsPhase_.load()) {
        const std::lock_guard<std::mutex> lock(saidMutex_);
        if (said_.size() + text.size() <= kMostSaid) said_.append(text);
    }
}

void TerminalFrontend::flushTranscript() {
    if (!transcriptThere_ || !graphicsPhase_.load()) Frontend::flushTranscript();
}

// Whether the screen needs drawing: a frame came that looks different from
// the one shown (a key wait and the end often hand over the same picture).
bool TerminalFrontend::takeFrame(FrameMoment& moment) {
    if (!slot_.take(taken_, moment)) return false;
    const bool same = taken_.width == shown_.width && taken_.height == shown_.height && taken_.rgb == shown_.rgb;
    std::swap(shown_, taken_);
    if (modes_->enterAlternateScreen()) {
        shownWidth_ = 0;
        return true;
    }
    return !same;
}

// Where the frame goes on the terminal as it is now.
Placement TerminalFrontend::place() const {
    return placePicture(painter_.mode(), shown_.width, shown_.height, querySize(output_), limits_);
}

// The frame placed on the terminal, centred, below it one free row so that
// nothing scrolls.
void TerminalFrontend::draw(bool clear) {
    if (shown_.width == 0 || !modes_->inAlternateScreen()) return;
    const Placement at = place();
    std::string out;
    if (clear || at.columns != shownWidth_ || at.rows != shownHeight_ || at.left != shownLeft_) out += "\x1b[0m\x1b[2J";
    shownWidth_ = at.columns;
    shownHeight_ = at.rows;
    shownLeft_ = at.left;
    if (painter_.mode() == TerminalMode::Kitty) out += "\x1b_Ga=d,q=2\x1b\\";  // the last picture goes
    const std::string& art = painter_.paint(shown_, at);
    if (painter_.mode() == TerminalMode::Symbols) {
        int row = 1;
        for (std::size_t start = 0; start <= art.size(); ++row) {
            std::size_t end = art.find('\n', start);
            if (end == std::string::npos) end = art.size();
            out += "\x1b[" + std::to_string(row) + ";" + std::to_string(at.left + 1) + "H";
            out.append(art, start, end - start);
            start = end + 1;
        }
    } else {
        out += "\x1b[1;" + std::to_string(at.left + 1) + "H" + art;
    }
    // The cursor home, the same after every picture: where it stood after
    // one (below a sixel image, at the end of the last row) is where a
    // shrinking terminal would move the screen to keep it in sight.
    out += "\x1b[0m\x1b[H";
    put(out);
}

// The display the program leaves behind, on the terminal's own screen: the
// kept picture (/S), or the text screen's lines; before them, what the
// program printed after its last key wait, when that says more than they
// do (a file not found, not a bitmap), since no screen left it standing.
void TerminalFrontend::finishScreen() {
    FrameMoment moment;
    takeFrame(moment);
    if (!modes_->leaveAlternateScreen()) return;  // the run never left the text phase
    std::string said;
    {
        const std::lock_guard<std::mutex> lock(saidMutex_);
        said.swap(said_);
    }
    const bool unseen = saysMoreThan(said, shown_.textRows);
    if (!said.empty() && said.back() != '\n') said += '\n';
    if (shown_.graphics) {
        put(painter_.paint(shown_, place()) + "\x1b[0m\n" + (unseen ? said : std::string()));
    } else {
        put(unseen ? said : textScreenLines(shown_.textRows));
    }
}

// Whether `fd` is this process's controlling terminal. (A descriptor of
// /dev/tty reports /dev/tty's own device, not the terminal's, so devices
// cannot be compared; a terminal knows the session it controls.)
bool isControllingTerminal(int fd) { return ::isatty(fd) == 1 && ::tcgetsid(fd) == ::getsid(0); }

// TERM's value; empty when it is not set.
std::string terminalType(const DisplayEnvironment& environment) {
    for (const std::string& variable : environment.terminalVariables)
        if (variable.rfind("TERM=", 0) == 0) return variable.substr(5);
    return "";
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
    if (const std::string type = terminalType(environment); type.empty() || type == "dumb") {
        whyNot = type.empty() ? "--display=terminal needs a terminal type (TERM is not set)"
                              : "--display=terminal cannot draw on a dumb terminal (TERM=dumb)";
        return nullptr;
    }
    const int terminal = environment.controllingTerminal.empty()
                             ? -1
                             : ::open(environment.controllingTerminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || ::isatty(terminal) != 1) {
        if (terminal >= 0) ::close(terminal);
        whyNot = "--display=terminal needs a controlling terminal (/dev/tty)";
        return nullptr;
    }
    struct CloseUnlessKept {
        int fd;
        ~CloseUnlessKept() {
            if (fd >= 0) ::close(fd);
        }
    } closeTerminal{terminal};
    // Raw from here, so that the answers neither echo nor wait for a line;
    // they are on their way while libchafa loads.
    auto modes = std::make_unique<TerminalModes>(terminal, terminal);
    const auto asked = std::chrono::steady_clock::now();
    sendTerminalQueries(terminal, querySize(terminal).cellWidth == 0);
    const std::optional<ChafaLibraries> libraries = loadChafa(whyNot);
    const TerminalAnswers answers = awaitTerminalAnswers(terminal, asked + kAnswerTime);
    if (!libraries) {
        whyNot = "cannot draw on the terminal: " + whyNot;
        return nullptr;
    }
    const Chafa& chafa = libraries->chafa;
    const TerminalMode chosen = mode.value_or(chooseTerminalMode(answers, bestTerminalMode(chafa, environment.terminalVariables)));
    if (mode && terminalCannotShow(*mode, answers)) {
        std::fprintf(stderr, "pixvu: the terminal says it cannot show %s images; drawing them anyway\n", modeName(*mode));
        std::fflush(stderr);
    }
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
    TerminalLimits limits;
    limits.graphicWidth = answers.graphicWidth;
    limits.graphicHeight = answers.graphicHeight;
    limits.cellWidth = answers.cellWidth;
    limits.cellHeight = answers.cellHeight;
    if ((limits.cellWidth <= 0 || limits.cellHeight <= 0) && answers.windowWidth > 0 && answers.windowHeight > 0) {
        const TerminalSize size = querySize(terminal);
        limits.cellWidth = answers.windowWidth / size.columns;
        limits.cellHeight = answers.windowHeight / size.rows;
    }
    closeTerminal.fd = -1;
    // A VT340 had 16 colour registers.
    const bool raiseRegisters =
        chosen == TerminalMode::Sixel && answers.colourRegisters > 0 && answers.colourRegisters < 256;
    return std::make_unique<TerminalFrontend>(*libraries, chosen, info, terminal, std::move(modes),
                                              isControllingTerminal(1), limits, answers.typed, raiseRegisters);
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
