#include "viewer/program/run_sequence.h"

#include "viewer/program/command_line.h"
#include "viewer/program/file_loop.h"
#include "viewer/state/viewer_state.h"
#include "viewer/bitmap/chunk_buffer.h"
#include "viewer/display/screen.h"
#include "platform/hardware.h"
#include "platform/runtime.h"
#include "platform/text_services.h"

namespace {

// The banner is one line of three texts; blankBannerLine covers the same
// three widths with spaces.
constexpr char BANNER_TITLE[] = "BitMap Viewer for PC-9821  ";
// ＰＩＸＶＵ Version 1.60   (full-width letters, two bytes each)
constexpr char BANNER_VERSION[] = "\x82\x6f\x82\x68\x82\x77\x82\x75\x82\x74 Version 1.60   ";
constexpr char BANNER_OWNER[] = "Copyright (C) pixvu dev.";

}  // namespace

static_assert(sizeof(BANNER_TITLE) - 1 == BANNER_TITLE_WIDTH);
static_assert(sizeof(BANNER_VERSION) - 1 == BANNER_VERSION_WIDTH);
static_assert(sizeof(BANNER_OWNER) - 1 == BANNER_OWNER_WIDTH);

void printBanner() {
    consolePrint("%s", BANNER_TITLE);
    consolePrint("%s", BANNER_VERSION);
    consolePrint("%s\n", BANNER_OWNER);
}

void printNoMemory() {
    // メモリが足りません.\n
    consolePrint("\x83\x81\x83\x82\x83\x8a\x82\xaa\x91\xab\x82\xe8\x82\xdc\x82\xb9\x82\xf1.\n");
}

int viewerMain(int argc, char* argv[]) {
    enableInterrupts();

    viewer.screenLines = 400;
    viewer.layout = LAYOUT_NORMAL;
    viewer.paletteDivisor = 1;
    viewer.waitForKey = 1;
    viewer.showInfo = 0;
    viewer.keepScreen = 0;

    if (argc == 1) {
        printBanner();
        printUsage();
        return 1;
    }

    if (expandArguments(argc, argv) != 0) {
        printBanner();
        printNoMemory();
        return 1;
    }
    viewer.firstFileIndex = 1;
    parseSwitches(viewer.firstFileIndex, argv, argc);
    if (viewer.firstFileIndex > argc) {
        printBanner();
        printUsage();
        return 1;
    }

    if (allocateChunks(&viewer.chunkCount, viewer.chunkTable) != 0) {
        printBanner();
        printNoMemory();
        return 1;
    }

    // /S has no effect in the 480-line mode.
    if (viewer.screenLines == 480 && viewer.keepScreen == 1) viewer.keepScreen = 0;

    enterGraphicsMode();
    startGraphicsDisplay();
    viewFiles(argc, argv);
    shutdownViewer();
    return 0;
}

int runViewerProgram(int argc, char* argv[]) { return startProgram(viewerMain, argc, argv); }

void shutdownViewer() {
    if (viewer.keepScreen == 0) {
        leaveGraphicsMode();
    } else {
        clearScreenArea(CLEAR_TEXT_SCREEN);
        setCursorVisible(1);
    }
    refreshResidentExtension();
    printBanner();
    freeChunks(viewer.chunkCount, viewer.chunkTable);
}
