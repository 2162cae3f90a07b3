// The command line: leading switches, wildcard expansion into the growing
// argument table, and the usage text.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "viewer/program/command_line.h"
#include "viewer/program/viewer_main.h"
#include "viewer/state/viewer_state.h"
#include "bmp_writer.h"
#include "machine/machine.h"
#include "machine_host_recorder.h"

namespace {

using pc98::machine;

void releaseExpandedArgs() {
    if (expandedArgs) {
        for (int i = 0; i < expandedArgsCapacity; ++i) std::free(expandedArgs[i]);
        std::free(expandedArgs);
    }
    expandedArgs = nullptr;
    expandedArgsCapacity = 0;
}

void resetViewer() {
    std::free(viewer.fileName);
    releaseExpandedArgs();
    viewer = {};
    viewer.screenLines = 400;
    viewer.layout = LAYOUT_NORMAL;
    viewer.paletteDivisor = 1;
    viewer.waitForKey = 1;
    machine().settings = {};
    machine().reset();
}

class ViewerCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override { resetViewer(); }
    void TearDown() override { resetViewer(); }

    // Runs the expansion over "PIXVU" and the given arguments and gives back
    // the table's entries.
    std::vector<std::string> expand(std::vector<std::string> args, int* lastIndex = nullptr) {
        args.insert(args.begin(), "PIXVU");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(args.size());
        char** list = argv.data();
        EXPECT_EQ(expandArguments(argc, list), 0);
        EXPECT_EQ(list, expandedArgs);
        if (lastIndex) *lastIndex = argc;
        std::vector<std::string> entries;
        for (int i = 0; i <= argc; ++i) entries.push_back(list[i]);
        EXPECT_LT(argc + 1, expandedArgsCapacity);
        EXPECT_EQ(list[argc + 1], nullptr) << "entries past the last one are null";
        return entries;
    }
};

TEST_F(ViewerCommandLineTest, LeadingSwitchesSetTheirFields) {
    struct Case {
        std::vector<std::string> args;
        std::int16_t layout, showInfo, waitForKey, paletteDivisor, keepScreen, screenLines, firstFileIndex;
    };
    const Case cases[] = {
        {{"/T", "A.BMP"}, LAYOUT_TILE, 0, 1, 1, 0, 400, 2},
        {{"-t"}, LAYOUT_TILE, 0, 1, 1, 0, 400, 2},
        {{"/TV"}, LAYOUT_TILE, 0, 1, 1, 0, 400, 2},
        {{"/C", "/T"}, LAYOUT_TILE, 0, 1, 1, 0, 400, 3},
        {{"/T", "-c"}, LAYOUT_CENTRE, 0, 1, 1, 0, 400, 3},
        {{"/i", "/k", "/l", "/s", "/v"}, LAYOUT_NORMAL, 1, 0, 2, 1, 480, 6},
        {{"-I", "-K", "-L", "-S", "-V", "X"}, LAYOUT_NORMAL, 1, 0, 2, 1, 480, 6},
        {{"/X", "/", "-", "A.BMP"}, LAYOUT_NORMAL, 0, 1, 1, 0, 400, 4},
        {{"/\xcb", "/\xd4"}, LAYOUT_NORMAL, 0, 1, 1, 0, 400, 3},   // K and T with bit 7 set
        {{"A.BMP", "/K", "/T"}, LAYOUT_NORMAL, 0, 1, 1, 0, 400, 1},
        {{"/K", "/home/me/a.bmp", "/T"}, LAYOUT_NORMAL, 0, 0, 1, 0, 400, 2},  // an absolute host path is a name
        {{"/T/"}, LAYOUT_NORMAL, 0, 1, 1, 0, 400, 1},
    };
    for (const Case& c : cases) {
        resetViewer();
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "PIXVU");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        std::int16_t index = 1;
        parseSwitches(index, argv.data(), static_cast<int>(args.size()) - 1);
        std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(viewer.layout, c.layout) << label;
        EXPECT_EQ(viewer.showInfo, c.showInfo) << label;
        EXPECT_EQ(viewer.waitForKey, c.waitForKey) << label;
        EXPECT_EQ(viewer.paletteDivisor, c.paletteDivisor) << label;
        EXPECT_EQ(viewer.keepScreen, c.keepScreen) << label;
        EXPECT_EQ(viewer.screenLines, c.screenLines) << label;
        EXPECT_EQ(index, c.firstFileIndex) << label;
    }
}

class ViewerExpansionTest : public ViewerCommandLineTest {
protected:
    fixture::ScratchDir dir;

    void SetUp() override {
        ViewerCommandLineTest::SetUp();
        for (const char* name : {"A.BMP", "B.BMP", "C.TXT", ".HIDDEN.BMP", "PIC/A.BMP", "PIC/B.BMP"}) {
            std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
            fixture::writeFile(dir.file(name), {'B', 'M'});
        }
        std::filesystem::create_directory(dir.file("D.BMP"));
    }
};

TEST_F(ViewerExpansionTest, WildcardsBecomeTheirMatchesBehindTheDirectoryPart) {
    using Entries = std::vector<std::string>;
    struct Case {
        const char* argument;
        Entries entries;
    };
    const Case cases[] = {
        {"*.BMP", {"A.BMP", "B.BMP"}},            // no directory, hidden file or dot file
        {"?.bmp", {"A.BMP", "B.BMP"}},
        {"PIC\\*.BMP", {"PIC\\A.BMP", "PIC\\B.BMP"}},
        {"A:*.BMP", {"A:A.BMP", "A:B.BMP"}},
        {"pic/*.BMP", {"pic/A.BMP", "pic/B.BMP"}},  // host separator
        {"a.bmp", {"A.BMP"}},                       // as the directory spells it
        {"NONE*.BMP", {"NONE*.BMP"}},               // no match: as typed
        {"D.BMP", {"D.BMP"}},                       // a directory never matches
        {"/T", {"/T"}},
    };
    for (const Case& c : cases) {
        resetViewer();
        Entries expected = c.entries;
        expected.insert(expected.begin(), "PIXVU");
        EXPECT_EQ(expand({c.argument}), expected) << c.argument;
    }
}

// 表 is 95h 5Ch and ソ 83h 5Ch: their trail byte is no directory separator.
TEST_F(ViewerExpansionTest, TrailByte5ChSeparatesNothing) {
    for (const char* name : {"\x95\x5C" "1.BMP", "\x83\x5C/X.BMP"}) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        fixture::writeFile(dir.file(name), {'B', 'M'});
    }
    EXPECT_EQ(expand({"\x95\x5C*.BMP"}), (std::vector<std::string>{"PIXVU", "\x95\x5C" "1.BMP"}));
    resetViewer();
    EXPECT_EQ(expand({"\x83\x5C\\*.BMP"}), (std::vector<std::string>{"PIXVU", "\x83\x5C\\X.BMP"}));
}

TEST_F(ViewerExpansionTest, ArgumentsKeepTheirOrderAndTheCountIsTheLastIndex) {
    int last = 0;
    std::vector<std::string> entries = expand({"/K", "*.BMP", "C.TXT", "*.BMP"}, &last);
    EXPECT_EQ(entries, (std::vector<std::string>{"PIXVU", "/K", "A.BMP", "B.BMP", "C.TXT", "A.BMP", "B.BMP"}));
    EXPECT_EQ(last, 6);
}

TEST_F(ViewerExpansionTest, HostPathsOfAnyLengthAreHeldWhole) {
    std::string deep = dir.path();
    while (deep.size() < 300) deep += "/directory-with-a-long-name";
    std::filesystem::create_directories(deep);
    const std::string name = "A-PICTURE-NAME-LONGER-THAN-DOS-ALLOWS.BMP";
    fixture::writeFile(deep + "/" + name, {'B', 'M'});
    fixture::writeFile(deep + "/SECOND.BMP", {'B', 'M'});

    std::vector<std::string> entries = expand({deep + "/*.BMP"});
    EXPECT_EQ(entries, (std::vector<std::string>{"PIXVU", deep + "/" + name, deep + "/SECOND.BMP"}));
}

TEST_F(ViewerExpansionTest, TableGrowsPastItsFirstSizeWithoutDroppingAFile) {
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.BMP", i);
        fixture::writeFile(dir.file(name), {});
    }
    int last = 0;
    std::vector<std::string> entries = expand({"F*.BMP", "LAST"}, &last);
    ASSERT_EQ(last, 301);
    EXPECT_GT(expandedArgsCapacity, MAX_FILE_ARGS);
    EXPECT_EQ(entries[1], "F000.BMP");
    EXPECT_EQ(entries[255], "F254.BMP");
    EXPECT_EQ(entries[256], "F255.BMP");
    EXPECT_EQ(entries[300], "F299.BMP");
    EXPECT_EQ(entries[301], "LAST");
}

#if defined(__SANITIZE_ADDRESS__)
#define PIXVU_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIXVU_UNDER_ASAN 1
#endif
#endif

// The address-space limit only bites under the plain allocator.
TEST_F(ViewerCommandLineTest, CopyThatCannotBeHadEndsWithTheMemoryMessage) {
#ifdef PIXVU_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's allocator reserves the address space this test limits";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        std::string huge(64u << 20, 'A');   // the working path cannot take a copy of it
        std::string program = "PIXVU";
        char* argv[] = {program.data(), huge.data(), nullptr};
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (32u << 20);
        struct rlimit bound = {limit, limit};
        setrlimit(RLIMIT_AS, &bound);

        fixture::MachineHostRecorder host;
        machine().setHost(&host);
        int code = runViewerProgram(2, argv);
        machine().setHost(nullptr);
        bool shown = host.transcript == fixture::shiftJis("BitMap Viewer for PC-9821  ＰＩＸＶＵ Version 1.60   "
                                                     "Copyright (C) pixvu dev.\nメモリが足りません.\n");
        bool displayUntouched = !machine().crt.color256;
        std::_Exit(shown && displayUntouched ? code : 100 + code);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
#endif
}

}  // namespace
