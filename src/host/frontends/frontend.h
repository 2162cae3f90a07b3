#pragma once
#include <cstdio>
#include <functional>
#include <string_view>

#include "host/screen/compositor.h"
#include "host/frontends/ctrl_c_signal.h"

namespace host {

// Why a frame is handed over.
enum class FrameMoment { KeyWait, DisplayChanged, End };

// How a person sees and drives the guest. A frontend owns how the guest runs:
// run() may call it on this thread (none) or on a worker thread while its
// own event loop keeps this one (a window). present() and readKey() are
// called on the guest's thread; a frontend that shows frames elsewhere copies
// them, and never looks at the machine itself while the guest runs.
class Frontend {
public:
    virtual ~Frontend() = default;

    // Runs the guest to its end and returns its exit code; an exception the
    // guest throws comes out of run() on the calling thread.
    virtual int run(const std::function<int()>& guest) = 0;

    // Whether present() does anything, so that frames are composed only when
    // somebody looks at them.
    virtual bool wantsFrames() const = 0;
    // Whether it wants the frames of display changes too, not only of key waits and the end.
    virtual bool wantsDisplayChanges() const { return true; }
    // A finished frame: at each key wait, display change (if wanted) and at the end.
    virtual void present(const Frame& frame, FrameMoment moment) = 0;

    // A key wait: the key's byte, or -1 when no key will come.
    virtual int readKey() = 0;
    // The key readKey() would return first, if one is there; -1 when none
    // waits. Never waits itself.
    virtual int keyAhead() { return -1; }
    // Ctrl+C from outside (SIGINT): raised, it reaches the key buffer as
    // 03h; nullptr for a frontend whose keys come from nobody.
    virtual CtrlCLine* ctrlCLine() { return nullptr; }

    // The guest's console text, converted; by default the host's standard output.
    virtual void transcript(std::string_view text);
    virtual void flushTranscript();
    // Whether transcript() would show nothing now (the picture covers the
    // terminal it goes to): the session then keeps the text for stderr.
    virtual bool hidesTranscript() const { return false; }

    // The guest opened this file (its name as a person reads it, UTF-8): the
    // picture being shown, for a window's title.
    virtual void fileOpened(std::string_view) {}
};

// No display: the guest runs on the calling thread, frames are not wanted,
// and each key wait reads one byte of standard input (-1 at its end, at once
// and for good). Ctrl+C is SIGINT here, the terminal's own (cooked mode):
// its line ends the read in progress with 03h, and is the only key ahead.
class NoneFrontend final : public Frontend {
public:
    // `notice`: where the first key wait says, in one line, that nobody sees
    // the screens (nullptr: nowhere).
    explicit NoneFrontend(int input = 0, std::FILE* notice = nullptr) : input_(input), notice_(notice) {}

    int run(const std::function<int()>& guest) override { return guest(); }
    bool wantsFrames() const override { return false; }
    void present(const Frame&, FrameMoment) override {}
    int readKey() override;
    int keyAhead() override;
    CtrlCLine* ctrlCLine() override { return &ctrlC_; }

private:
    int input_;
    std::FILE* notice_;
    bool ended_ = false;
    CtrlCLine ctrlC_;
};

}  // namespace host
