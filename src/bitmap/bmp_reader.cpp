#include "bitmap/bmp_reader.h"

#include <cstdint>
#include <cstring>

#include "app/viewer_state.h"
#include "display/screen.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace {

constexpr char DEFAULT_EXTENSION[] = ".BMP";
constexpr char OPEN_MODE[] = "rb";
constexpr std::uint8_t SIGNATURE_FIRST = 0x42;   // 'B'
constexpr std::uint8_t SIGNATURE_SECOND = 0x4D;  // 'M'

constexpr std::int64_t FILE_HEADER_BYTES = 14;
constexpr std::int64_t INFO_HEADER_BYTES = 40;
constexpr std::int64_t COLOUR_ENTRY_BYTES = 4;
constexpr std::int64_t PROGRAMMED_ENTRIES = 256;   // the hardware palette's size
constexpr std::size_t SKIP_BLOCK_BYTES = 512;

// Past the end of the file a read gives STREAM_EOF, whose low byte 0xFF is
// what the fields are built from.
std::uint8_t readByte() { return static_cast<std::uint8_t>(streamGetc(viewer.bitmapFile)); }

std::uint32_t readLittleEndian(int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(readByte()) << (8 * i);
    return value;
}

void skipHeaderBytes(int count) {
    for (int i = 0; i < count; ++i) readByte();
}

// Reads and discards; stops early at the end of the file or a read error.
void discardBytes(std::int64_t count) {
    std::uint8_t scratch[SKIP_BLOCK_BYTES];
    while (count > 0) {
        std::size_t block = count < static_cast<std::int64_t>(SKIP_BLOCK_BYTES) ? static_cast<std::size_t>(count)
                                                                               : SKIP_BLOCK_BYTES;
        if (streamRead(scratch, 1, block, viewer.bitmapFile) < block) return;
        count -= static_cast<std::int64_t>(block);
    }
}

std::int64_t defaultPaletteEntries(std::int16_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

}  // namespace

void addDefaultExtension(char* name, std::size_t bufferBytes) {
    std::size_t length = std::strlen(name);
    if (std::memchr(name, '.', length)) return;   // a dot in a directory part counts too
    if (length + sizeof(DEFAULT_EXTENSION) > bufferBytes) return;
    std::memcpy(name + length, DEFAULT_EXTENSION, sizeof(DEFAULT_EXTENSION));
}

int openBitmapFile(const char* name) {
    viewer.bitmapFile = streamOpen(name, OPEN_MODE);
    if (!viewer.bitmapFile) {
        // ファイルが見つかりません. - %s\n
        consolePrint("\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9"
                     "\x82\xf1. - %s\n",
                     name);
        return -1;
    }
    return 0;
}

int checkBitmapSignature() {
    std::uint8_t first = readByte();
    std::uint8_t second = readByte();
    if (first == SIGNATURE_FIRST && second == SIGNATURE_SECOND) return 0;
    // このファイルはビットマップファイルではありません. - %s\n
    consolePrint("\x82\xb1\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62"
                 "\x83\x76\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1."
                 " - %s\n",
                 viewer.fileName);
    if (viewer.waitForKey == 1) dosReadKey();
    return -1;
}

void readBitmapHeader() {
    // The stream stands at offset 2, behind the signature. Fields are read a
    // byte at a time; what lies between them is read and dropped.
    skipHeaderBytes(8);                                    // 2-9: bfSize, reserved
    std::int64_t pixelOffset = readLittleEndian(4);        // 10: bfOffBits
    std::int64_t infoSize = readLittleEndian(4);           // 14: biSize
    viewer.imageWidth = static_cast<std::int16_t>(readLittleEndian(2));   // 18: low word of biWidth
    skipHeaderBytes(2);
    viewer.imageHeight = static_cast<std::int16_t>(readLittleEndian(2));  // 22: low word of biHeight
    skipHeaderBytes(4);
    viewer.bitsPerPixel = readByte();                      // 28: low byte of biBitCount
    skipHeaderBytes(17);                                   // 29-45
    std::int64_t entries = readLittleEndian(4);            // 46: biClrUsed
    skipHeaderBytes(4);                                    // 50-53: biClrImportant
    std::int64_t position = FILE_HEADER_BYTES + INFO_HEADER_BYTES;

    if (entries == 0) entries = defaultPaletteEntries(viewer.bitsPerPixel);
    viewer.paletteCount = static_cast<std::int16_t>(entries > INT16_MAX ? INT16_MAX : entries);

    // Longer info headers (64, 108, 124 bytes) put the colour table behind
    // themselves; shorter ones are read as if they were 40 bytes long.
    if (infoSize >= INFO_HEADER_BYTES) {
        discardBytes(FILE_HEADER_BYTES + infoSize - position);
        position = FILE_HEADER_BYTES + infoSize;
    }

    std::int64_t programmed = entries < PROGRAMMED_ENTRIES ? entries : PROGRAMMED_ENTRIES;
    for (std::int64_t i = 0; i < programmed; ++i) {
        std::uint8_t blue = readByte();
        std::uint8_t green = readByte();
        std::uint8_t red = readByte();
        readByte();   // reserved
        setPaletteEntry(static_cast<int>(i), green / viewer.paletteDivisor, red / viewer.paletteDivisor,
                        blue / viewer.paletteDivisor);
    }
    discardBytes((entries - programmed) * COLOUR_ENTRY_BYTES);
    position += entries * COLOUR_ENTRY_BYTES;

    // The pixel data lies where bfOffBits says, unless that points back into
    // the header or the colour table; then it follows the table.
    if (pixelOffset > position) discardBytes(pixelOffset - position);
}
