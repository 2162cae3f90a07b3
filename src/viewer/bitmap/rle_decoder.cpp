#include "viewer/bitmap/rle_decoder.h"

#include <cstring>

#include "viewer/state/viewer_state.h"
#include "platform/runtime.h"

namespace {

// What the next bytes of the compressed stream are taken for.
constexpr std::int16_t STEP_CODE = 0;
constexpr std::int16_t STEP_RUN = 1;
constexpr std::int16_t STEP_LITERAL = 2;
constexpr std::int16_t STEP_SKIP = 3;   // zero bytes up to a delta's target or the next row

// One fill's work: the decoding position, taken from viewer.rle and put
// back at the end, and the chunks as one run of bytes from byte 0 of chunk 0.
// A fill ends only between whole bytes: at 4 bits the column stands even.
struct Decoder {
    RleState s;
    int depth;                   // 8 or 4
    std::int32_t width;
    std::int32_t rows;           // the rows the screen shows
    std::int32_t rowBytes;       // of a decoded row, pad bytes included
    std::uint8_t* const* table;
    int count;
    int chunk;
    std::uint8_t* at;
    std::uint8_t* end;           // of the current chunk's data
    std::int32_t written;
    std::uint8_t* open;          // 4 bits: the byte whose low nibble comes next
    bool ended;
};

std::int32_t smaller(std::int64_t a, std::int64_t b) { return static_cast<std::int32_t>(a < b ? a : b); }

// Room for one more byte, in this chunk or the next.
bool room(Decoder& d) {
    if (d.at < d.end) return true;
    if (d.chunk + 1 >= d.count) return false;
    ++d.chunk;
    d.at = d.table[d.chunk];
    d.end = d.at + IMAGE_CHUNK_BYTES;
    return true;
}

// Bytes that fit in the current chunk, at most `wanted`; room() made first.
std::int32_t fill(Decoder& d, std::uint8_t value, std::int64_t wanted) {
    std::int32_t n = smaller(wanted, d.end - d.at);
    std::memset(d.at, value, static_cast<std::size_t>(n));
    d.at += n;
    d.written += n;
    return n;
}

int nextByte(Decoder& d) {
    int c = streamGetc(viewer.bitmapFile);
    if (c == STREAM_EOF) d.ended = true;   // the stream ends the picture: what came is drawn
    return c;
}

// One 4-bit pixel at a column inside the row; false when it opens a byte
// for which there is no room.
bool putNibble(Decoder& d, int nibble) {
    if (d.open) {
        *d.open = static_cast<std::uint8_t>(*d.open | (nibble & 0x0f));
        d.open = nullptr;
    } else {
        if (!room(d)) return false;
        d.open = d.at;
        fill(d, static_cast<std::uint8_t>(nibble << 4), 1);
    }
    ++d.s.column;
    return true;
}

// A skip to (row, column); a target past the rows shown skips the rest of
// the picture, which then counts as decoded.
void startSkip(Decoder& d, std::int64_t row, std::int64_t column) {
    RleState& s = d.s;
    if (row >= d.rows) {
        row = d.rows;
        column = 0;
    }
    if (row == s.row && column <= s.column) return;   // a delta that goes nowhere
    s.step = STEP_SKIP;
    s.skipRow = static_cast<std::int32_t>(row);
    s.skipColumn = static_cast<std::int32_t>(column);
}

void codeStep(Decoder& d) {
    RleState& s = d.s;
    int first = nextByte(d);
    int second = d.ended ? 0 : nextByte(d);
    if (d.ended) return;
    if (first > 0) {
        s.step = STEP_RUN;
        s.pixelsLeft = first;
        s.runByte = static_cast<std::uint8_t>(second);
        return;
    }
    switch (second) {
    case 0:  // end of line
        startSkip(d, std::int64_t{s.row} + 1, 0);
        break;
    case 1:  // end of bitmap: the pixels left are skipped
        startSkip(d, d.rows, 0);
        break;
    case 2: {  // delta: right and up
        int right = nextByte(d);
        int up = d.ended ? 0 : nextByte(d);
        if (d.ended) return;
        std::int64_t column = std::int64_t{s.column} + right;
        startSkip(d, std::int64_t{s.row} + up, column < d.width ? column : d.width);
        break;
    }
    default: {  // literal pixels, padded to a 16-bit boundary
        s.step = STEP_LITERAL;
        s.pixelsLeft = second;
        int bytes = d.depth == 8 ? second : (second + 1) / 2;
        s.padByte = static_cast<std::int16_t>(bytes & 1);
        s.nibbleReady = 0;
        break;
    }
    }
}

// Pixels past the row's end are dropped, not carried into the next row.
bool runStep(Decoder& d) {
    RleState& s = d.s;
    while (s.pixelsLeft > 0) {
        if (s.column >= d.width) {
            s.pixelsLeft = 0;
            break;
        }
        if (d.depth == 8 || (!d.open && s.pixelsLeft >= 2 && s.column + 2 <= d.width)) {
            // Whole bytes: at 4 bits each holds the run's two nibbles in order.
            if (!room(d)) return false;
            int perByte = d.depth == 8 ? 1 : 2;
            std::int32_t bytes = fill(d, s.runByte, smaller(s.pixelsLeft, d.width - s.column) / perByte);
            s.column += bytes * perByte;
            s.pixelsLeft -= bytes * perByte;
        } else {
            if (!putNibble(d, s.runByte >> 4)) return false;
            s.runByte = static_cast<std::uint8_t>(s.runByte << 4 | s.runByte >> 4);
            --s.pixelsLeft;
        }
    }
    s.step = STEP_CODE;
    return true;
}

bool literalStep(Decoder& d) {
    RleState& s = d.s;
    while (s.pixelsLeft > 0) {
        bool shown = s.column < d.width;
        // Room before the stream byte is taken, so that a full fill can
        // leave the byte for the next.
        if (shown && !d.open && !room(d)) return false;
        if (shown && d.depth == 8) {
            // The bytes are the pixels: straight from the stream into the chunk.
            std::int32_t wanted = smaller(smaller(s.pixelsLeft, d.width - s.column), d.end - d.at);
            auto got = static_cast<std::int32_t>(
                streamRead(d.at, 1, static_cast<std::size_t>(wanted), viewer.bitmapFile));
            d.at += got;
            d.written += got;
            s.column += got;
            s.pixelsLeft -= got;
            if (got < wanted) {
                d.ended = true;
                return true;
            }
            continue;
        }
        if (shown && !d.open && !s.nibbleReady && s.pixelsLeft >= 2 && s.column + 2 <= d.width) {
            // Whole bytes at an even column are already packed as the row is.
            std::int32_t wanted = smaller(smaller(s.pixelsLeft, d.width - s.column) / 2, d.end - d.at);
            auto got = static_cast<std::int32_t>(
                streamRead(d.at, 1, static_cast<std::size_t>(wanted), viewer.bitmapFile));
            d.at += got;
            d.written += got;
            s.column += 2 * got;
            s.pixelsLeft -= 2 * got;
            if (got < wanted) {
                d.ended = true;
                return true;
            }
            continue;
        }
        // One pixel: a dropped byte at 8 bits, a nibble at 4.
        int value;
        if (d.depth == 8) {
            value = nextByte(d);
        } else if (s.nibbleReady) {
            value = s.literalByte & 0x0f;
            s.nibbleReady = 0;
        } else {
            value = nextByte(d);
            s.literalByte = static_cast<std::uint8_t>(value);
            s.nibbleReady = 1;
            value >>= 4;
        }
        if (d.ended) return true;
        if (shown) putNibble(d, value);
        --s.pixelsLeft;
    }
    s.nibbleReady = 0;
    if (s.padByte) {
        nextByte(d);
        s.padByte = 0;
    }
    s.step = STEP_CODE;
    return true;
}

// Zero bytes from the decoding position to the skip's target: the rest of
// the row with its pad bytes, whole rows, the start of the target row.
bool skipStep(Decoder& d) {
    RleState& s = d.s;
    if (d.open) {  // its low nibble is a skipped pixel: 0
        d.open = nullptr;
        ++s.column;
    }
    const std::int32_t targetByte = s.skipColumn * d.depth / 8;
    std::int32_t byte = (s.column * d.depth + 7) / 8;
    while (s.row < s.skipRow || byte < targetByte) {
        std::int32_t stop = s.row < s.skipRow ? d.rowBytes : targetByte;
        if (byte < stop) {
            if (!room(d)) {
                s.column = byte * 8 / d.depth;
                return false;
            }
            byte += fill(d, 0, stop - byte);
            continue;
        }
        ++s.row;
        byte = 0;
        if (s.row >= d.rows) {
            s.column = 0;
            d.ended = true;
            return true;
        }
    }
    if (d.depth == 4 && (s.skipColumn & 1)) {
        // The target is a low nibble: its byte begins with a skipped pixel.
        if (!room(d)) {
            s.column = byte * 2;
            return false;
        }
        d.open = d.at;
        fill(d, 0, 1);
    }
    s.column = s.skipColumn;
    s.step = STEP_CODE;
    return true;
}

}  // namespace

void decodeRleChunks(std::int16_t count, std::uint8_t* const* table) {
    viewer.loadedBytes = 0;
    if (viewer.pixelDataEnded == 1 || count <= 0) return;

    Decoder d{};
    d.s = viewer.rle;
    d.depth = viewer.rleEncoding == 1 ? 8 : 4;
    d.width = viewer.imageWidth;
    int pictureRows = viewer.topDown == 1 ? -viewer.imageHeight : viewer.imageHeight;
    d.rows = pictureRows < viewer.screenLines ? pictureRows : viewer.screenLines;
    d.rowBytes = ((d.width * d.depth + 31) / 32) * 4;
    d.table = table;
    d.count = count;
    d.chunk = -1;
    if (d.width <= 0 || d.rows <= 0) {
        viewer.pixelDataEnded = 1;
        return;
    }

    bool full = false;
    while (!d.ended && !full) {
        switch (d.s.step) {
        case STEP_RUN: full = !runStep(d); break;
        case STEP_LITERAL: full = !literalStep(d); break;
        case STEP_SKIP: full = !skipStep(d); break;
        default: codeStep(d); break;
        }
    }
    viewer.rle = d.s;
    viewer.loadedBytes = d.written;
    if (d.ended) viewer.pixelDataEnded = 1;
}
