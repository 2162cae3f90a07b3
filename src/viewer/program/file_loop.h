#pragma once
// The loop over the file list, one picture's load cycles, and the STOP key.

void viewFiles(int lastIndex, char** list);
void showPicture();
void hookStopKey();
void unhookStopKey();
void onStopKey();   // INT 06h handler: entered through the vector, never called
