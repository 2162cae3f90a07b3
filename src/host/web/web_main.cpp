// pixvu on a web page: the viewer runs on the emulated machine inside
// WebAssembly, and the page's script shows its frames and transcript and
// brings its keys. The run is one call that the page awaits: at a key wait
// the program's stack is put aside (Asyncify) until the page has a key, so
// the page's own event loop goes on meanwhile.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/options.h"
#include "host/base/pc98_keys.h"
#include "host/screen/compositor.h"
#include "host/screen/font.h"
#include "host/screen/transcript.h"
#include "machine/machine.h"
#include "viewer/program/viewer_main.h"

namespace {

// Where the page writes the font ROM it serves beside itself (pixvu-font.rom,
// the native build's), for the compositor's Font to open.
constexpr const char* kFontPath = "/font/pixvu-font.rom";

constexpr int kInternalError = 70;  // as the native build: sysexits' EX_SOFTWARE
constexpr int kStopKey = -2;        // what the page's key wait answers for STOP

enum Moment { kKeyWait = 0, kEnd = 1 };  // as the page's script numbers them

}  // namespace

// The page's side, in its script (web/page.js): Module.pixvuPage.

// The frame as canvas pixels: RGBA, opaque; and its colours as the native
// snapshot's palette numbers them (RGB, `colourCount` of them; none past 256).
EM_JS(void, pagePresent, (const std::uint8_t* rgba, int width, int height, int moment, const std::uint8_t* colours,
                          int colourCount), {
    Module.pixvuPage.present(HEAPU8.slice(rgba, rgba + width * height * 4), width, height, moment,
                             HEAPU8.slice(colours, colours + colourCount * 3));
});
EM_JS(void, pageTranscript, (const char* text, int length), {
    Module.pixvuPage.transcript(HEAPU8.slice(text, text + length));
});
EM_JS(void, pageFileOpened, (const char* name, int length), {
    Module.pixvuPage.fileOpened(HEAPU8.slice(name, name + length));
});
// A key byte, -1 when no key will come, or kStopKey.
EM_ASYNC_JS(int, pageNextKey, (), { return await Module.pixvuPage.nextKey(); });
// The key typed ahead of a read, left where it is; -1 when none.
EM_JS(int, pageKeyAhead, (), { return Module.pixvuPage.keyAhead(); });
// Lets the page's events in; how many STOP presses came meanwhile.
EM_ASYNC_JS(int, pagePoll, (), { return await Module.pixvuPage.poll(); });

namespace {

// The screen's colours in the order pixvu --snapshot numbers them in its PNG
// palette, RGB after RGB, so that the page's PNG is the same file; empty past
// 256 colours (an RGB PNG).
std::vector<std::uint8_t> snapshotColours(const host::Frame& frame) {
    host::ScreenColours screen;
    if (!host::screenColours(frame, screen)) return {};
    std::vector<std::uint8_t> colours;
    for (const auto& rgb : screen.colours) colours.insert(colours.end(), rgb.begin(), rgb.end());
    return colours;
}

// The world around the guest, as the native Session is for a window: frames
// at each key wait and at the end, the transcript as it comes.
class PageHost final : public pc98::MachineHost {
public:
    explicit PageHost(pc98::Machine& machine)
        : machine_(machine),
          font_(kFontPath, stderr),
          transcript_(host::Encoding::Utf8, [this](std::string_view text) { pending_ += text; }) {}

    int readKey() override {
        for (;;) {
            int key = pageNextKey();
            if (key != kStopKey) return key;
            // The STOP key interrupts the wait, on the thread the program runs on.
            machine_.interrupts.raiseStop();
        }
    }

    int keyAhead() override { return pageKeyAhead(); }

    void keyWaitStarting() override {
        flushTranscript();  // the prompt stands before the wait
        show(kKeyWait);
    }

    // The page paints only when the program gives it a turn (a key wait,
    // a file opening, the end), and the screen at a display change is
    // replaced by the picture before anybody could see it: frames are
    // composed at key waits and at the end only.
    void displayChanged() override {}

    void consoleOutput(const std::uint8_t* bytes, std::size_t count) override { transcript_.write(bytes, count); }

    // Once a file: the page gets its turn between pictures, so that a run
    // without key waits (/K) still hears STOP and never holds the page for
    // long.
    void fileOpened(const char* dosName) override {
        std::string_view name(dosName);
        pageFileOpened(name.data(), static_cast<int>(name.size()));
        flushTranscript();
        for (int stops = pagePoll(); stops > 0; --stops) machine_.interrupts.raiseStop();
    }

    void finish() {
        transcript_.finish();
        flushTranscript();
        show(kEnd);
    }

    void note(std::string_view text) {
        pending_ += text;
        flushTranscript();
    }

private:
    void show(Moment moment) {
        host::Frame frame = host::composeFrame(machine_, font_, host::FrameParts::Layers);
        host::paintRgb(frame);
        const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
        rgba_.resize(pixels * 4);
        for (std::size_t i = 0; i < pixels; ++i) {
            rgba_[4 * i] = frame.rgb[3 * i];
            rgba_[4 * i + 1] = frame.rgb[3 * i + 1];
            rgba_[4 * i + 2] = frame.rgb[3 * i + 2];
            rgba_[4 * i + 3] = 0xFF;
        }
        const std::vector<std::uint8_t> colours = snapshotColours(frame);
        pagePresent(rgba_.data(), frame.width, frame.height, moment, colours.data(),
                    static_cast<int>(colours.size() / 3));
    }

    void flushTranscript() {
        if (pending_.empty()) return;
        pageTranscript(pending_.data(), static_cast<int>(pending_.size()));
        pending_.clear();
    }

    pc98::Machine& machine_;
    host::Font font_;
    std::string pending_;
    host::Transcript transcript_;
    std::vector<std::uint8_t> rgba_;
};

// The viewer's arguments for the next run, UTF-8 as the page has them.
std::vector<std::string> arguments;

// The host key a key of the page's keyboard stands for, `key` and `code` as
// the browser names them (KeyboardEvent.key and .code); none for a key that
// types text (the page maps text itself).
std::optional<host::HostKey> pageHostKey(std::string_view key, std::string_view code, bool numLock) {
    using host::HostKey;
    // With Num Lock off the browser names a keypad key by what it does
    // (Numpad7 is "Home"): the keypad is read by its place then.
    if (!numLock && code.size() == 7 && code.substr(0, 6) == "Numpad" && code[6] >= '0' && code[6] <= '9')
        return host::hostKeypadDigit(code[6] - '0');
    if (!numLock && code == "NumpadDecimal") return HostKey::KeypadDecimal;
    struct Named {
        std::string_view name;
        HostKey key;
    };
    static constexpr Named kNamed[] = {
        {"Enter", HostKey::Enter},     {"Escape", HostKey::Escape},       {"Backspace", HostKey::Backspace},
        {"Tab", HostKey::Tab},         {"ArrowUp", HostKey::Up},          {"ArrowDown", HostKey::Down},
        {"ArrowLeft", HostKey::Left},  {"ArrowRight", HostKey::Right},    {"Home", HostKey::Home},
        {"End", HostKey::End},         {"PageUp", HostKey::PageUp},       {"PageDown", HostKey::PageDown},
        {"Insert", HostKey::Insert},   {"Delete", HostKey::Delete},
    };
    for (const Named& named : kNamed)
        if (key == named.name) return named.key;
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        int n = 0;
        for (char c : key.substr(1)) n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : -1000;
        if (n >= 1 && n <= 15) return host::hostFunctionKey(n - 1);
    }
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return host::hostLetter(key[0] - 'a');
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return host::hostLetter(key[0] - 'A');
    return std::nullopt;
}

// The bytes a key of the page's keyboard types, as in the window; empty for
// none.
std::string_view pageKeyBytes(std::string_view key, std::string_view code, bool shift, bool control, bool numLock) {
    const std::optional<host::HostKey> hostKey = pageHostKey(key, code, numLock);
    if (!hostKey) return {};
    return host::hostKeyBytes(*hostKey, {.shift = shift, .control = control, .numLock = numLock});
}

}  // namespace

extern "C" {

// What pageKeyBytes gives, NUL-terminated (no key types a NUL); the page asks
// it for its table before any run. Modifiers:
// 1 Shift, 2 Ctrl, 4 Num Lock on.
EMSCRIPTEN_KEEPALIVE const char* pixvu_key_bytes(const char* key, const char* code, int modifiers) {
    static char typed[16];
    std::string_view bytes = pageKeyBytes(key, code, modifiers & 1, modifiers & 2, modifiers & 4);
    const std::size_t length = std::min(bytes.size(), sizeof typed - 1);
    std::memcpy(typed, bytes.data(), length);
    typed[length] = '\0';
    return typed;
}

EMSCRIPTEN_KEEPALIVE const char* pixvu_font_path() { return kFontPath; }

EMSCRIPTEN_KEEPALIVE void pixvu_clear_arguments() { arguments.clear(); }
EMSCRIPTEN_KEEPALIVE void pixvu_add_argument(const char* argument) { arguments.emplace_back(argument); }

// One run of the viewer on the files of the current folder, from power-on:
// its exit code. The page awaits it; a second run waits for the first.
EMSCRIPTEN_KEEPALIVE int pixvu_run() {
    pc98::Machine& machine = pc98::machine();
    host::applyToMachine(host::HostOptions{}, machine);
    PageHost host(machine);
    machine.setHost(&host);

    // The program path first, as the native build's default, then the viewer's own.
    std::vector<std::string> args{"pixvu"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int code = kInternalError;
    try {
        code = runViewerProgram(static_cast<int>(args.size()), argv.data());
    } catch (const std::exception& error) {
        host.note(std::string("pixvu: internal error: ") + error.what() + "\n");
    }
    host.finish();
    machine.setHost(nullptr);
    return code;
}

}  // extern "C"
