#pragma once
// Opening a bitmap file, its signature, header and colour table.
#include <cstddef>

// Appends ".BMP" when the name holds no '.' at all; `bufferBytes` is the size
// of the buffer the name lies in, and nothing is written past it.
void addDefaultExtension(char* name, std::size_t bufferBytes);
int openBitmapFile(const char* name);   // 0, or -1 with the message printed
int checkBitmapSignature();             // 0 for "BM", or -1 with the message printed
void readBitmapHeader();
