#pragma once
// The banner and the messages every way out of a run prints, and the common
// end of a run.

void printBanner();
void blankBannerLine();  // spaces over the banner's line, the cursor left below it
void printNoMemory();    // the message for a heap that cannot give what a run needs
void shutdownViewer();
