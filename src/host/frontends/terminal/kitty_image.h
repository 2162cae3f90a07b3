#pragma once
// A frame as a kitty graphics protocol image: its RGB pixels at their own
// size, zlib-compressed (o=z), shown over `columns` x `rows` cells (the
// terminal scales it), in chunks of 4096 base64 bytes.
#include <string>

#include "host/screen/compositor.h"

namespace host {

// The escape sequences, or "" and why when libz (libz.so.1) does not load.
std::string kittyImage(const Frame& frame, int columns, int rows, std::string& whyNot);

// RFC 4648 base64, with padding.
std::string base64(const unsigned char* data, std::size_t size);

}  // namespace host
