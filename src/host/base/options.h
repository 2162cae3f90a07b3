#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc98 {
class Machine;
}

namespace host {

enum class DisplayChoice { Auto, Window, Terminal, None };
enum class Encoding { Utf8, ShiftJis };
// How the terminal frontend draws pictures; unset: the best the terminal knows.
enum class TerminalMode { Kitty, Sixel, Iterm2, Symbols };
// How the window shapes a pixel: square, or as the PC-98's 4:3 monitor showed 640 x 400.
enum class Aspect { Square, FourThree };

// --drive=L:PATH: a folder, disk image or archive as drive L.
struct DriveOption {
    char letter;  // 'A' to 'Z'
    std::string path;
};

// What the host options ask for. Unset optionals keep the machine's defaults.
struct HostOptions {
    DisplayChoice display = DisplayChoice::Auto;
    std::optional<std::string> snapshotDir;
    std::optional<std::string> traceFile;
    std::optional<std::string> fontFile;  // --font: a FONT.ROM dump, a font sheet BMP, or FONTX2 HALF,FULL
    Encoding encoding = Encoding::Utf8;
    std::optional<std::size_t> farMemoryBytes;
    std::optional<std::uint8_t> bootModeAL;
    std::optional<std::uint8_t> bootModeBH;
    std::optional<std::uint16_t> residentExtension;  // the extension's word when it is switched on
    std::optional<int> scale;                        // the window's whole zoom factor, 1 to kMaxScale
    std::optional<TerminalMode> terminalMode;
    bool fullscreen = false;  // the window starts covering the screen
    Aspect aspect = Aspect::Square;
    std::vector<DriveOption> drives;
    bool listDrives = false;  // --list: print each drive's tree and exit

    static constexpr int kMaxScale = 8;

    std::vector<std::string> viewerArgs;  // argv[0] (the program path) first, then the viewer's own
};

// The outcome of reading the command line: run the viewer, or answer at once.
struct ParsedCommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    HostOptions options;
    std::string error;  // one line, without the program name, for Action::Error
};

// GNU-style long options (--name, --name=value) up to the first other
// argument or "--"; everything from there on belongs to the viewer.
ParsedCommandLine parseCommandLine(int argc, const char* const argv[]);

// The text of --help.
std::string usageText(const std::string& program);

// Settings first, then the power-on reset that brings them into force.
void applyToMachine(const HostOptions& options, pc98::Machine& machine);

}  // namespace host
