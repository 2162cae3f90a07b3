#include "viewer/bitmap/chunk_buffer.h"

#include <cstddef>

#include "viewer/state/viewer_state.h"
#include "viewer/bitmap/rle_decoder.h"
#include "platform/runtime.h"

int allocateChunks(std::int16_t* count, std::uint8_t** table) {
    // Greedy: every block the far heap gives, up to the table's 16 slots.
    *count = 0;
    while (*count < MAX_CHUNKS) {
        void* block = farAllocate(CHUNK_ALLOC_BYTES);
        if (!block) break;
        table[*count] = static_cast<std::uint8_t*>(block);
        ++*count;
    }
    return *count == 0 ? -1 : 0;
}

int fillChunks(std::int16_t count, std::uint8_t* const* table) {
    if (viewer.rleEncoding != 0) {
        decodeRleChunks(count, table);
        return 0;
    }
    // The renderers draw only the bytes counted here, so the count must be
    // one unbroken run from byte 0 of chunk 0: a short read ends the fill.
    viewer.loadedBytes = 0;
    for (int i = 0; i < count; ++i) {
        if (streamEof(viewer.bitmapFile) || streamError(viewer.bitmapFile)) break;
        std::size_t got = streamRead(table[i], 1, IMAGE_CHUNK_BYTES, viewer.bitmapFile);
        viewer.loadedBytes += static_cast<std::int32_t>(got);
        if (got < static_cast<std::size_t>(IMAGE_CHUNK_BYTES)) break;
    }
    return 0;
}

int freeChunks(std::int16_t count, std::uint8_t* const* table) {
    for (int i = 0; i < count; ++i) farRelease(table[i]);
    return 0;
}
