#include "viewer/program/shutdown.h"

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

// Widths of the banner's three texts, in columns.
constexpr int BANNER_TITLE_WIDTH = 27;
constexpr int BANNER_VERSION_WIDTH = 26;
constexpr int BANNER_OWNER_WIDTH = 24;

static_assert(sizeof(BANNER_TITLE) - 1 == BANNER_TITLE_WIDTH);
static_assert(sizeof(BANNER_VERSION) - 1 == BANNER_VERSION_WIDTH);
static_assert(sizeof(BANNER_OWNER) - 1 == BANNER_OWNER_WIDTH);

}  // namespace

void printBanner() {
    consolePrint("%s", BANNER_TITLE);
    consolePrint("%s", BANNER_VERSION);
    consolePrint("%s\n", BANNER_OWNER);
}

void blankBannerLine() {
    setTextRowColumn(1, 1);
    consolePrint("%*s", BANNER_TITLE_WIDTH, "");
    consolePrint("%*s", BANNER_VERSION_WIDTH, "");
    consolePrint("%*s\n", BANNER_OWNER_WIDTH, "");
}

void printNoMemory() {
    // メモリが足りません.\n
    consolePrint("\x83\x81\x83\x82\x83\x8a\x82\xaa\x91\xab\x82\xe8\x82\xdc\x82\xb9\x82\xf1.\n");
}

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
