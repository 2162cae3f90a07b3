#pragma once
// Start-up, the banner and the common end of a run.
#include "viewer/program/viewer_main.h"

// Widths of the banner's three texts, in columns; blankBannerLine covers
// exactly these.
constexpr int BANNER_TITLE_WIDTH = 27;
constexpr int BANNER_VERSION_WIDTH = 26;
constexpr int BANNER_OWNER_WIDTH = 24;

void printBanner();
void printNoMemory();   // the message for a heap that cannot give what a run needs
void shutdownViewer();
