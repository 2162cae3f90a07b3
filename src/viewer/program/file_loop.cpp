#include "viewer/program/file_loop.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "viewer/program/shutdown.h"
#include "viewer/state/viewer_state.h"
#include "viewer/bitmap/bmp_reader.h"
#include "viewer/bitmap/chunk_buffer.h"
#include "viewer/display/screen.h"
#include "platform/dos.h"
#include "platform/hardware.h"
#include "platform/runtime.h"
#include "platform/text_services.h"

namespace {

constexpr std::uint8_t STOP_KEY_VECTOR = 0x06;
constexpr std::uint16_t INTERRUPT_CONTROLLER_PORT = 0x00;
constexpr std::uint8_t END_OF_INTERRUPT = 0x20;
constexpr std::size_t EXTENSION_ROOM = 5;   // ".BMP" and its NUL

[[noreturn]] void endOnStopKey() {
    unhookStopKey();
    shutdownViewer();
    exitProgram(1);
}

// Copies a list entry into fileName, first growing the buffer so that the
// whole name and a default extension fit.
int holdFileName(const char* entry) {
    std::size_t needed = std::strlen(entry) + EXTENSION_ROOM;
    if (needed > viewer.fileNameBytes) {
        char* grown = static_cast<char*>(std::realloc(viewer.fileName, needed));
        if (!grown) return -1;
        viewer.fileName = grown;
        viewer.fileNameBytes = needed;
    }
    std::strcpy(viewer.fileName, entry);
    return 0;
}

}  // namespace

void viewFiles(int lastIndex, char** list) {
    viewer.stopRequested = 0;
    hookStopKey();
    for (int index = viewer.firstFileIndex; index <= lastIndex; ++index) {
        clearScreenArea(CLEAR_TEXT_SCREEN);
        printBanner();
        if (holdFileName(list[index]) != 0) {
            unhookStopKey();
            shutdownViewer();
            printNoMemory();
            exitProgram(1);
        }
        addDefaultExtension(viewer.fileName, viewer.fileNameBytes);
        if (openBitmapFile(viewer.fileName) == 0) {
            if (checkBitmapSignature() == 0) showPicture();
            streamClose(viewer.bitmapFile);
        }
        if (viewer.stopRequested == 1) endOnStopKey();
    }
    unhookStopKey();
}

void showPicture() {
    readBitmapHeader();
    clearVideoMemory();

    // The first stored row is drawn first: the bottom row on the lowest line
    // the picture reaches, or for a top-down picture its top row on the
    // highest. Worked out wider than 16 bits: a height of -32768 must start
    // below 0, not wrap round to 32767.
    int rows = viewer.topDown == 1 ? -viewer.imageHeight : viewer.imageHeight;
    int startRow = (rows > viewer.screenLines ? viewer.screenLines : rows) - 1;
    if (startRow < INT16_MIN) startRow = INT16_MIN;
    viewer.drawColumn = 0;
    viewer.drawRow = static_cast<std::int16_t>(startRow);
    viewer.tileStartRow = viewer.drawRow;
    viewer.tileStartColumn = 0;
    viewer.pictureDone = 0;

    // A read error, and the end of run-length coded data, end the cycles as
    // the end of the file does: none delivers any more data.
    while (!streamEof(viewer.bitmapFile) && !streamError(viewer.bitmapFile) && viewer.pixelDataEnded == 0 &&
           viewer.pictureDone == 0) {
        fillChunks(viewer.chunkCount, viewer.chunkTable);
        drawLoadedData();
        if (viewer.stopRequested == 1) endOnStopKey();
    }
    if (viewer.stopRequested == 1) endOnStopKey();

    if (viewer.showInfo == 1) {
        showInfoPanel(viewer.fileName, viewer.imageWidth, viewer.imageHeight, viewer.bitsPerPixel,
                      viewer.paletteCount, viewer.keepScreen);
    }
    if (viewer.waitForKey == 1) {
        blankBannerLine();
        dosReadKey();
    }
}

void hookStopKey() {
    disableInterrupts();
    viewer.savedStopVector = dosGetVector(STOP_KEY_VECTOR);
    dosSetVector(STOP_KEY_VECTOR, onStopKey);
    enableInterrupts();
}

void unhookStopKey() {
    disableInterrupts();
    dosSetVector(STOP_KEY_VECTOR, viewer.savedStopVector);
    enableInterrupts();
}

void onStopKey() {
    viewer.stopRequested = 1;
    outPort(INTERRUPT_CONTROLLER_PORT, END_OF_INTERRUPT);
}
