#include "host/base/options.h"

#include <charconv>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "machine/machine.h"

namespace host {

namespace {

// Digits only, in the given base, all of the text, within [0, limit].
template <typename T>
std::optional<T> parseNumber(std::string_view text, int base, std::size_t maxDigits, unsigned long long limit) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || value > limit) return std::nullopt;
    return static_cast<T>(value);
}

struct Option {
    std::string_view name;
    std::optional<std::string_view> value;  // after '='
};

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Whether a file, folder or link (a dangling one too) has this name.
bool nameTaken(const char* name) {
    struct stat status {};
    return ::lstat(name, &status) == 0;
}

// Applies one option to the result; an error text when it does not fit.
std::string takeOption(const Option& option, ParsedCommandLine& parsed) {
    HostOptions& o = parsed.options;
    const std::string dashed = "--" + std::string(option.name);
    auto needsValue = [&](std::string_view form) -> std::string {
        return "option " + quoted(dashed) + " needs a value: " + dashed + "=" + std::string(form);
    };
    auto badValue = [&](std::string_view form) -> std::string {
        return "option " + quoted(dashed) + ": " + quoted(*option.value) + " is not " + std::string(form);
    };
    auto noValue = [&]() -> std::string { return "option " + quoted(dashed) + " takes no value"; };

    if (option.name == "help" || option.name == "version") {
        if (option.value) return noValue();
        parsed.action = option.name == "help" ? ParsedCommandLine::Action::Help : ParsedCommandLine::Action::Version;
        return {};
    }
    if (option.name == "display") {
        if (!option.value) return needsValue("auto|window|terminal|none");
        if (*option.value == "auto") o.display = DisplayChoice::Auto;
        else if (*option.value == "window") o.display = DisplayChoice::Window;
        else if (*option.value == "terminal") o.display = DisplayChoice::Terminal;
        else if (*option.value == "none") o.display = DisplayChoice::None;
        else return badValue("auto, window, terminal or none");
        return {};
    }
    if (option.name == "snapshot" || option.name == "trace" || option.name == "font") {
        if (!option.value || option.value->empty()) return needsValue(option.name == "snapshot" ? "DIR" : "FILE");
        (option.name == "snapshot" ? o.snapshotDir : option.name == "trace" ? o.traceFile : o.fontFile) =
            std::string(*option.value);
        return {};
    }
    if (option.name == "encoding") {
        if (!option.value) return needsValue("utf-8|shift-jis");
        if (*option.value == "utf-8") o.encoding = Encoding::Utf8;
        else if (*option.value == "shift-jis") o.encoding = Encoding::ShiftJis;
        else return badValue("utf-8 or shift-jis");
        return {};
    }
    if (option.name == "far-memory") {
        if (!option.value) return needsValue("BYTES");
        auto bytes = parseNumber<std::size_t>(*option.value, 10, 19, 0xFFFF'FFFFull);
        if (!bytes) return badValue("a byte count (decimal, at most 4294967295)");
        o.farMemoryBytes = bytes;
        return {};
    }
    if (option.name == "boot-mode") {
        if (!option.value) return needsValue("AL,BH");
        std::string_view text = *option.value;
        std::size_t comma = text.find(',');
        auto al = comma == text.npos ? std::nullopt : parseNumber<std::uint8_t>(text.substr(0, comma), 16, 2, 0xFF);
        auto bh = comma == text.npos ? std::nullopt : parseNumber<std::uint8_t>(text.substr(comma + 1), 16, 2, 0xFF);
        if (!al || !bh) return badValue("two hex bytes AL,BH (for example 0C,32)");
        o.bootModeAL = al;
        o.bootModeBH = bh;
        return {};
    }
    if (option.name == "resident-extension") {
        if (!option.value) {
            o.residentExtension = 0;
            return {};
        }
        auto word = parseNumber<std::uint16_t>(*option.value, 16, 4, 0xFFFF);
        if (!word) return badValue("a hex word (for example 0000)");
        o.residentExtension = word;
        return {};
    }
    if (option.name == "scale") {
        if (!option.value) return needsValue("N");
        auto factor = parseNumber<int>(*option.value, 10, 1, HostOptions::kMaxScale);
        if (!factor || *factor < 1) return badValue("a whole factor from 1 to " + std::to_string(HostOptions::kMaxScale));
        o.scale = factor;
        return {};
    }
    if (option.name == "terminal-mode") {
        if (!option.value) return needsValue("kitty|sixel|iterm2|symbols");
        if (*option.value == "kitty") o.terminalMode = TerminalMode::Kitty;
        else if (*option.value == "sixel") o.terminalMode = TerminalMode::Sixel;
        else if (*option.value == "iterm2") o.terminalMode = TerminalMode::Iterm2;
        else if (*option.value == "symbols") o.terminalMode = TerminalMode::Symbols;
        else return badValue("kitty, sixel, iterm2 or symbols");
        return {};
    }
    if (option.name == "fullscreen") {
        if (option.value) return noValue();
        o.fullscreen = true;
        return {};
    }
    if (option.name == "aspect") {
        if (!option.value) return needsValue("1:1|4:3");
        if (*option.value == "1:1") o.aspect = Aspect::Square;
        else if (*option.value == "4:3") o.aspect = Aspect::FourThree;
        else return badValue("1:1 or 4:3");
        return {};
    }
    if (option.name == "drive") {
        if (!option.value) return needsValue("L:PATH");
        std::string_view text = *option.value;
        const char letter = text.empty() ? 0 : static_cast<char>(text[0] & ~0x20);
        if (text.size() < 3 || text[1] != ':' || letter < 'A' || letter > 'Z') {
            return badValue("a drive letter, a colon and a folder, disk image or archive (for example A:disk.hdi)");
        }
        o.drives.push_back({letter, std::string(text.substr(2))});
        return {};
    }
    if (option.name == "list") {
        if (option.value) return noValue();
        o.listDrives = true;
        return {};
    }
    return "unknown option " + quoted(dashed);
}

}  // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const argv[]) {
    ParsedCommandLine parsed;
    parsed.options.viewerArgs.emplace_back(argc > 0 && argv[0] ? argv[0] : "pixvu");
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg.size() < 3 || arg.substr(0, 2) != "--") break;  // the viewer's command line starts here
        // A glob hands over a file named like an option as it does any other
        // name: taken as one, it could write over a file.
        if (nameTaken(argv[i])) {
            parsed.action = ParsedCommandLine::Action::Error;
            parsed.error = quoted(arg) + " is a file here as well as a host option: put '--' before the file names "
                           "(pixvu -- *.bmp)";
            return parsed;
        }
        Option option;
        std::string_view body = arg.substr(2);
        std::size_t equals = body.find('=');
        option.name = body.substr(0, equals);
        if (equals != body.npos) option.value = body.substr(equals + 1);
        std::string error = takeOption(option, parsed);
        if (!error.empty()) {
            parsed.action = ParsedCommandLine::Action::Error;
            parsed.error = error;
            return parsed;
        }
        if (parsed.action != ParsedCommandLine::Action::Run) return parsed;
    }
    for (; i < argc; ++i) parsed.options.viewerArgs.emplace_back(argv[i]);
    return parsed;
}

std::string usageText(const std::string& program) {
    return "Usage: " + program + " [HOST OPTIONS] [--] [VIEWER SWITCHES] FILE...\n"
           "Shows BMP pictures on an emulated NEC PC-9821 screen.\n"
           "\n"
           "Host options (before the viewer's arguments; '--' ends them):\n"
           "  --display=MODE          auto, window, terminal or none (default auto: a window when a\n"
           "                          display server is reachable, else the controlling terminal\n"
           "                          (/dev/tty) when there is one, else none)\n"
           "  --scale=N               the window's zoom, a whole factor from 1 to 8 (default: the\n"
           "                          largest up to 3 that fits the desktop; a larger one is warned of)\n"
           "  --fullscreen            open the window full screen (Alt+Enter switches either way)\n"
           "  --aspect=RATIO          1:1 (default): square pixels, as the snapshots are; 4:3: 640x400\n"
           "                          as the PC-98's monitor showed it, 1.2 times as tall\n"
           "  --terminal-mode=MODE    how the terminal draws: kitty, sixel, iterm2 or symbols\n"
           "                          (default: the best the terminal supports)\n"
           "  --snapshot=DIR          write DIR/0001.png, ... at each key wait and DIR/exit.png at the end\n"
           "  --trace=FILE            write the machine's port, BIOS and DOS trace to FILE (a new\n"
           "                          file, or one that holds a trace already; no other is replaced)\n"
           "  --font=FILE             the text screen's font: a PC-98 FONT.ROM dump, a 2048x2048\n"
           "                          font sheet BMP (ANEX86.BMP, FREECG98.BMP), or FONTX2 files\n"
           "                          given as HALF.FNT,FULL.FNT (either may stand alone)\n"
           "  --encoding=ENC          transcript on standard output: utf-8 (default) or shift-jis\n"
           "  --far-memory=BYTES      far heap size in bytes (decimal)\n"
           "  --boot-mode=AL,BH       display mode reported by INT 18h AH=31h at start, two hex bytes\n"
           "                          (default 08,21; 0C,32 for 640x480)\n"
           "  --resident-extension[=WORD]  answer INT 18h AH=18h with this hex word (default 0000)\n"
           "  --drive=L:PATH          drive L: (A to Z, either case) is the folder, disk image or\n"
           "                          archive (LZH, ZIP, 7z, ISO 9660) at PATH, its kind found from\n"
           "                          its content; a disk of several partitions takes L: and the\n"
           "                          letters after it. Repeatable. A: is the current directory\n"
           "                          unless a --drive says otherwise; other letters are no drive\n"
           "  --list                  print each drive's folders and files, as DIR /S, and exit\n"
           "  --help                  show this text and exit\n"
           "  --version               show the version and exit\n"
           "\n"
           "Viewer switches (led by '/' or '-', either case, before the first file name):\n"
           "  /T                      tile the picture over the whole screen\n"
           "  /C                      centre the picture (default: at the top left corner)\n"
           "  /L                      show the picture at half brightness\n"
           "  /V                      use the 480-line mode (640x480) in place of 400 lines\n"
           "  /I                      show the information panel beside the picture\n"
           "  /S                      keep the last picture on the screen when the run ends\n"
           "  /K                      go on to the next picture without waiting for a key\n"
           "FILE may name a drive and a directory and hold the wildcards * and ?; a name\n"
           "without an extension gets .BMP. With no argument at all the viewer shows its\n"
           "own usage, in Japanese. Put '--' before names a shell glob gives, so that none\n"
           "is read as a host option: pixvu -- *.bmp, pixvu --display=none -- /K *.bmp\n"
           "\n"
           "Keys: after each picture the viewer waits for a key. Each key gives\n"
           "what it gives on the PC-98 under MS-DOS, and each byte of that answers one wait:\n"
           "one byte for letters, digits, Space, Return, Esc, Tab, Backspace, the arrow keys\n"
           "and Home (HOME/CLR); two (ESC and a letter) for F1 to F10 (f\xC2\xB7" "1 to f\xC2\xB7" "10),\n"
           "Insert and Delete; Shift+F1 to F10 type the DOS commands MS-DOS puts on them;\n"
           "Page Up, Page Down (ROLL DOWN, ROLL UP), End (HELP) and F11 to F15 (vf\xC2\xB7" "1 to\n"
           "vf\xC2\xB7" "5) give nothing.\n"
           "Ctrl+C (in the window, the terminal, or SIGINT) types 03h, and DOS breaks the program\n"
           "at the key wait or its next console output: ^C, and the run ends at once with 130.\n"
           "STOP is Pause/Break in the window and Ctrl+\\ in the terminal: the run ends at the\n"
           "viewer's next check, after the key wait in progress, with 1. Closing the window\n"
           "stops the run. Alt+Enter switches full screen on and off.\n"
           "In display mode none each key wait reads one byte of standard input, and goes on\n"
           "at once at its end.\n"
           "\n"
           "Exit status: the viewer's code (0, or 1), 130 for Ctrl+C or for STOP before the viewer\n"
           "handles it, 2 for a host option error or a display that cannot start, 74 when the\n"
           "viewer's code is 0 but a snapshot, the trace or the transcript could not be written\n"
           "(each is named on stderr), 128+N for SIGTERM, SIGHUP or SIGQUIT (N, the signal's\n"
           "number; the pictures answered and exit.png are written first), 70 for an internal\n"
           "error.\n";
}

void applyToMachine(const HostOptions& options, pc98::Machine& machine) {
    pc98::MachineSettings& settings = machine.settings;
    if (options.farMemoryBytes) settings.farHeapBytes = *options.farMemoryBytes;
    if (options.bootModeAL) settings.bootModeAL = *options.bootModeAL;
    if (options.bootModeBH) settings.bootModeBH = *options.bootModeBH;
    if (options.residentExtension) {
        settings.residentExtension = true;
        settings.extensionWord = *options.residentExtension;
    }
    machine.reset();
}

}  // namespace host
