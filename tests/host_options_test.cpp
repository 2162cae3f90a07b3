// Host options: where the viewer's command line starts, each option's values,
// the errors, and how they reach the machine.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "host/base/options.h"
#include "machine/machine.h"

namespace {

using host::DisplayChoice;
using host::Encoding;
using host::ParsedCommandLine;
using Action = ParsedCommandLine::Action;

ParsedCommandLine parse(std::initializer_list<const char*> args) {
    std::vector<const char*> argv = {"/usr/bin/pixvu"};
    argv.insert(argv.end(), args);
    return host::parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

using Args = std::vector<std::string>;

TEST(HostOptions, TheViewersCommandLineStartsAtTheFirstOtherArgumentOrDoubleDash) {
    struct Case {
        std::initializer_list<const char*> args;
        Args viewer;  // after argv[0]
    };
    const Case cases[] = {
        {{}, {}},
        {{"CAT.BMP", "/S"}, {"CAT.BMP", "/S"}},
        {{"--display=none", "-k", "--trace=t.txt"}, {"-k", "--trace=t.txt"}},
        {{"--encoding=shift-jis", "--", "--help", "--"}, {"--help", "--"}},
        {{"--", "/V", "A*.BMP"}, {"/V", "A*.BMP"}},
        {{"-", "x"}, {"-", "x"}},
        {{"/S", "--version"}, {"/S", "--version"}},
    };
    for (const Case& c : cases) {
        ParsedCommandLine parsed = parse(c.args);
        ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
        Args expected = {"/usr/bin/pixvu"};
        expected.insert(expected.end(), c.viewer.begin(), c.viewer.end());
        EXPECT_EQ(parsed.options.viewerArgs, expected);
    }
}

TEST(HostOptions, ValuesOfEveryOption) {
    ParsedCommandLine defaults = parse({"A.BMP"});
    EXPECT_EQ(defaults.options.display, DisplayChoice::Auto);
    EXPECT_EQ(defaults.options.encoding, Encoding::Utf8);
    EXPECT_FALSE(defaults.options.snapshotDir || defaults.options.traceFile || defaults.options.farMemoryBytes ||
                 defaults.options.bootModeAL || defaults.options.residentExtension);

    ParsedCommandLine all = parse({"--display=none", "--snapshot=out/shots", "--trace=run.trace",
                                   "--encoding=shift-jis", "--far-memory=30016", "--boot-mode=0c,32",
                                   "--resident-extension=1f2E", "A.BMP"});
    ASSERT_EQ(all.action, Action::Run) << all.error;
    const host::HostOptions& o = all.options;
    EXPECT_EQ(o.display, DisplayChoice::None);
    EXPECT_EQ(o.snapshotDir, "out/shots");
    EXPECT_EQ(o.traceFile, "run.trace");
    EXPECT_EQ(o.encoding, Encoding::ShiftJis);
    EXPECT_EQ(o.farMemoryBytes, 30016u);
    EXPECT_EQ(o.bootModeAL, 0x0C);
    EXPECT_EQ(o.bootModeBH, 0x32);
    EXPECT_EQ(o.residentExtension, 0x1F2E);

    EXPECT_FALSE(defaults.options.scale || defaults.options.terminalMode);
    EXPECT_EQ(parse({"--scale=1"}).options.scale, 1);
    EXPECT_EQ(parse({"--scale=8"}).options.scale, 8);
    using host::TerminalMode;
    for (auto [text, mode] : {std::pair{"kitty", TerminalMode::Kitty}, std::pair{"sixel", TerminalMode::Sixel},
                              std::pair{"iterm2", TerminalMode::Iterm2}, std::pair{"symbols", TerminalMode::Symbols}}) {
        std::string arg = std::string("--terminal-mode=") + text;
        EXPECT_EQ(parse({arg.c_str()}).options.terminalMode, mode) << arg;
    }
    EXPECT_EQ(parse({"--display=window"}).options.display, DisplayChoice::Window);
    EXPECT_EQ(parse({"--display=terminal"}).options.display, DisplayChoice::Terminal);
    EXPECT_EQ(parse({"--display=none", "--display=auto"}).options.display, DisplayChoice::Auto);  // the last wins
    EXPECT_EQ(parse({"--resident-extension"}).options.residentExtension, 0x0000);
    EXPECT_EQ(parse({"--far-memory=0"}).options.farMemoryBytes, 0u);
    EXPECT_EQ(parse({"--boot-mode=8,21"}).options.bootModeAL, 0x08);

    EXPECT_FALSE(defaults.options.fullscreen);
    EXPECT_EQ(defaults.options.aspect, host::Aspect::Square);
    EXPECT_TRUE(parse({"--fullscreen"}).options.fullscreen);
    EXPECT_EQ(parse({"--aspect=4:3"}).options.aspect, host::Aspect::FourThree);
    EXPECT_EQ(parse({"--aspect=4:3", "--aspect=1:1"}).options.aspect, host::Aspect::Square);
}

TEST(HostOptions, HelpAndVersionAnswerAtOnce) {
    EXPECT_EQ(parse({"--help"}).action, Action::Help);
    EXPECT_EQ(parse({"--trace=x", "--version", "--bogus"}).action, Action::Version);
    // Every option and every viewer switch has its line; the keys are told.
    const std::string usage = host::usageText("pixvu");
    for (const char* line : {"  --resident-extension[=WORD]", "  --scale=N", "  --terminal-mode=MODE", "  --fullscreen",
                             "  --aspect=RATIO", "  /T ", "  /C ", "  /L ", "  /V ", "  /I ", "  /S ", "  /K "})
        EXPECT_NE(usage.find(std::string("\n") + line), std::string::npos) << line;
    for (const char* mention : {"Pause/Break", "Ctrl+C", "F1 to F10", "Alt+Enter"})
        EXPECT_NE(usage.find(mention), std::string::npos) << mention;
    for (std::size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 96u) << usage.substr(start, end - start);
}

TEST(HostOptions, MalformedOptionsAreOneLineErrors) {
    struct Case {
        const char* arg;
        const char* mentions;
    };
    const Case cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"--Display=none", "unknown option"},
        {"--snap=x", "unknown option"},
        {"--display=sdl", "'sdl'"},
        {"--display", "needs a value"},
        {"--display=", "is not"},
        {"--snapshot", "needs a value"},
        {"--snapshot=", "needs a value"},
        {"--trace", "needs a value"},
        {"--encoding=utf8", "'utf8'"},
        {"--encoding=EUC-JP", "is not"},
        {"--far-memory=-1", "is not"},
        {"--far-memory=12k", "is not"},
        {"--far-memory=0x100", "is not"},
        {"--far-memory=99999999999", "is not"},
        {"--boot-mode=0C", "is not"},
        {"--boot-mode=0C,320", "is not"},
        {"--boot-mode=0C,32,1", "is not"},
        {"--boot-mode=,32", "is not"},
        {"--boot-mode=GG,32", "is not"},
        {"--resident-extension=12345", "is not"},
        {"--resident-extension=", "is not"},
        {"--resident-extension=+12", "is not"},
        {"--scale", "needs a value"},
        {"--scale=0", "is not a whole factor from 1 to 8"},
        {"--scale=9", "is not"},
        {"--scale=2x", "is not"},
        {"--scale=-1", "is not"},
        {"--scale=", "is not"},
        {"--terminal-mode", "needs a value"},
        {"--terminal-mode=ascii", "'ascii' is not kitty, sixel, iterm2 or symbols"},
        {"--terminal-mode=Sixel", "is not"},
        {"--fullscreen=yes", "takes no value"},
        {"--aspect", "needs a value: --aspect=1:1|4:3"},
        {"--aspect=16:9", "'16:9' is not 1:1 or 4:3"},
        {"--aspect=4/3", "is not"},
        {"--help=yes", "takes no value"},
        {"--version=1", "takes no value"},
        {"--=x", "unknown option"},
    };
    for (const Case& c : cases) {
        ParsedCommandLine parsed = parse({"--display=none", c.arg, "A.BMP"});
        EXPECT_EQ(parsed.action, Action::Error) << c.arg;
        EXPECT_NE(parsed.error.find(c.mentions), std::string::npos) << c.arg << ": " << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << c.arg;
    }
}

class ApplyToMachine : public ::testing::Test {
protected:
    void TearDown() override {
        pc98::machine().settings = {};
        pc98::machine().reset();
    }
};

TEST_F(ApplyToMachine, SettingsReachThePowerOnState) {
    pc98::Machine& m = pc98::machine();
    m.crt.textOn = false;  // undone by the reset
    host::applyToMachine(parse({"--far-memory=30016", "--boot-mode=0C,32", "--resident-extension=BEEF"}).options, m);
    EXPECT_EQ(m.farHeap.budget(), 30016u);
    EXPECT_EQ(m.crt.modeAL, 0x0C);
    EXPECT_EQ(m.crt.modeBH, 0x32);
    EXPECT_EQ(m.crt.lines(), 480);
    EXPECT_TRUE(m.crt.extensionPresent);
    EXPECT_EQ(m.crt.extensionWord, 0xBEEF);
    EXPECT_TRUE(m.crt.textOn);

    pc98::Registers r;
    r.ax = 0x3100;
    m.int18(r);
    EXPECT_EQ(r.al(), 0x0C);
    EXPECT_EQ(r.bh(), 0x32);
}

TEST_F(ApplyToMachine, UnsetOptionsKeepTheDefaults) {
    pc98::Machine& m = pc98::machine();
    host::applyToMachine(parse({"A.BMP"}).options, m);
    EXPECT_EQ(m.farHeap.budget(), pc98::FarHeap::kDefaultBudget);
    EXPECT_EQ(m.crt.modeAL, 0x08);
    EXPECT_EQ(m.crt.modeBH, 0x21);
    EXPECT_FALSE(m.crt.extensionPresent);
}

}  // namespace
