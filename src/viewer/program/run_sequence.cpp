// Start-up: the defaults, the command line, the chunks and the display, then
// the file list.
#include "viewer/program/viewer_main.h"

#include "viewer/program/command_line.h"
#include "viewer/program/file_loop.h"
#include "viewer/program/shutdown.h"
#include "viewer/state/viewer_state.h"
#include "viewer/bitmap/chunk_buffer.h"
#include "viewer/display/screen.h"
#include "platform/hardware.h"
#include "platform/runtime.h"
#include "platform/text_services.h"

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
