// pixvu on a web page: the viewer runs on the emulated machine inside
// WebAssembly, through the session as natively, with the page as its
// frontend (page_frontend.h). The run is one call that the page awaits: at a
// key wait the program's stack is put aside (Asyncify) until the page has a
// key, so the page's own event loop goes on meanwhile.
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
#include "host/session.h"
#include "host/web/page_frontend.h"
#include "machine/machine.h"
#include "viewer/program/viewer_main.h"

namespace {

// Where the page writes the font ROM it serves beside itself (pixvu-font.rom,
// the native build's), for the compositor's Font to open.
constexpr const char* kFontPath = "/font/pixvu-font.rom";

constexpr int kInternalError = 70;  // as the native build: sysexits' EX_SOFTWARE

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
    host::PageFrontend frontend(machine);
    host::Session::Settings settings;
    settings.fontRom = kFontPath;
    host::Session session(machine, frontend, settings);

    // The program path first, as the native build's default, then the viewer's own.
    std::vector<std::string> args{"pixvu"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int code = kInternalError;
    try {
        code = session.run([&] { return runViewerProgram(static_cast<int>(args.size()), argv.data()); });
    } catch (const pc98::ProgramExit& exit) {
        code = exit.code;
    } catch (const std::exception& error) {
        frontend.note(std::string("pixvu: internal error: ") + error.what() + "\n");
    }
    return code;
}

}  // extern "C"
