#include "viewer/bitmap/bmp_reader.h"

#include <cstdint>
#include <cstring>

#include "viewer/state/viewer_state.h"
#include "viewer/display/screen.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace {

constexpr char DEFAULT_EXTENSION[] = ".BMP";
constexpr char OPEN_MODE[] = "rb";
constexpr std::uint8_t SIGNATURE_FIRST = 0x42;   // 'B'
constexpr std::uint8_t SIGNATURE_SECOND = 0x4D;  // 'M'

constexpr std::int64_t FILE_HEADER_BYTES = 14;
constexpr std::int64_t INFO_HEADER_BYTES = 40;
constexpr std::int64_t CORE_HEADER_BYTES = 12;        // OS/2 1.x: 16-bit sizes, 3-byte colours
constexpr std::int64_t OS2_SHORT_HEADER_BYTES = 16;   // the shortest OS/2 2.x header
constexpr std::int64_t OS2_HEADER_BYTES = 64;         // the full OS/2 2.x header
constexpr std::int64_t MASKS_IN_HEADER_BYTES = 52;    // from here on the masks are header fields
constexpr std::int64_t COLOUR_ENTRY_BYTES = 4;
constexpr std::int64_t CORE_ENTRY_BYTES = 3;
constexpr std::int64_t PROGRAMMED_ENTRIES = 256;   // the hardware palette's size
constexpr std::size_t SKIP_BLOCK_BYTES = 512;

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;        // Huffman 1D in an OS/2 2.x header
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

constexpr std::uint32_t DEFAULT_MASKS_16[3] = {0x7c00, 0x03e0, 0x001f};      // 5-5-5
constexpr std::uint32_t DEFAULT_MASKS_32[3] = {0xff0000, 0x00ff00, 0x0000ff};  // 8-8-8

// Past the end of the file a read gives STREAM_EOF, whose low byte 0xFF is
// what the fields are built from.
std::uint8_t readByte() { return static_cast<std::uint8_t>(streamGetc(viewer.bitmapFile)); }

std::uint32_t readLittleEndian(int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(readByte()) << (8 * i);
    return value;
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

// The header is read a byte at a time, field by field in file order. A
// short OS/2 2.x header ends before the 40-byte layout does: the fields it
// lacks count as 0 and their bytes, which belong to the colour table, are
// left unread.
struct HeaderCursor {
    std::int64_t position;    // offset in the file of the next byte to read
    std::int64_t fieldsEnd;   // the header's end
};

std::uint32_t readField(HeaderCursor& at, std::int64_t offset, int bytes) {
    while (at.position < offset && at.position < at.fieldsEnd) {
        readByte();
        ++at.position;
    }
    std::uint32_t value = 0;
    for (int i = 0; i < bytes && at.position < at.fieldsEnd; ++i, ++at.position)
        value |= static_cast<std::uint32_t>(readByte()) << (8 * i);
    return value;
}

std::int64_t defaultPaletteEntries(std::int16_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// What one header part leaves for the next: where the reading stands, the
// header's form and the colour table it announces.
struct HeaderParts {
    HeaderCursor at;
    std::int64_t pixelOffset;   // bfOffBits
    std::int64_t infoSize;      // biSize
    bool os2Short;              // an OS/2 2.x header shorter than 40 bytes
    bool os2;                   // any OS/2 2.x header
    std::uint32_t compression;
    bool masked;                // 16 or 32 bits with bit-field masks
    std::int64_t entries;       // colour table entries
    std::int64_t entryBytes;
    std::int64_t position;      // offset in the file of the next byte to read
};

void clearPictureFacts() {
    viewer.formatUndrawn = 0;
    viewer.topDown = 0;
    viewer.rleEncoding = 0;
    viewer.pixelDataEnded = 0;
    viewer.rle = {};
    for (std::uint32_t& mask : viewer.channelMasks) mask = 0;
}

// The file header's pixel data offset and the info header's size, which
// names the header's form. The stream stands at offset 2, behind the
// signature.
void readFileHeader(HeaderParts& h) {
    h.at = {2, FILE_HEADER_BYTES + 4};
    h.pixelOffset = readField(h.at, 10, 4);   // bfOffBits
    h.infoSize = readField(h.at, 14, 4);      // biSize
    h.os2Short = h.infoSize >= OS2_SHORT_HEADER_BYTES && h.infoSize < INFO_HEADER_BYTES;
    h.os2 = h.os2Short || h.infoSize == OS2_HEADER_BYTES;
    h.compression = BI_RGB;
    h.masked = false;
    h.entryBytes = COLOUR_ENTRY_BYTES;
}

// OS/2 1.x: 16-bit sizes and 3-byte colours.
void readCoreHeader(HeaderParts& h) {
    h.at.fieldsEnd = FILE_HEADER_BYTES + CORE_HEADER_BYTES;
    viewer.imageWidth = static_cast<std::int16_t>(readField(h.at, 18, 2));
    viewer.imageHeight = static_cast<std::int16_t>(readField(h.at, 20, 2));   // unsigned: never top-down
    viewer.bitsPerPixel = static_cast<std::int16_t>(readField(h.at, 24, 2) & 0xff);
    h.position = h.at.fieldsEnd;
    h.entryBytes = CORE_ENTRY_BYTES;
    // No colour count in the header: a full table for the depth, or as
    // many entries as lie before the pixel data.
    h.entries = defaultPaletteEntries(viewer.bitsPerPixel);
    if (h.pixelOffset >= h.position && h.pixelOffset < h.position + h.entries * CORE_ENTRY_BYTES)
        h.entries = (h.pixelOffset - h.position) / CORE_ENTRY_BYTES;
}

// Every other header is read in the 40-byte layout; one shorter than 16
// bytes is taken for a 40-byte one, its table at offset 54.
void readInfoHeader(HeaderParts& h) {
    h.at.fieldsEnd = FILE_HEADER_BYTES + (h.os2Short ? h.infoSize : INFO_HEADER_BYTES);
    viewer.imageWidth = static_cast<std::int16_t>(readField(h.at, 18, 2));   // low word of biWidth
    auto height = static_cast<std::int32_t>(readField(h.at, 22, 4));
    viewer.imageHeight = static_cast<std::int16_t>(height);   // low word; negative for top-down
    viewer.topDown = height < 0 ? 1 : 0;
    viewer.bitsPerPixel = static_cast<std::int16_t>(readField(h.at, 28, 2) & 0xff);   // low byte of biBitCount
    h.compression = readField(h.at, 30, 4);
    h.entries = readField(h.at, 46, 4);   // biClrUsed
    readField(h.at, 50, 4);               // biClrImportant
    h.position = h.at.position;
    if (h.entries == 0) h.entries = defaultPaletteEntries(viewer.bitsPerPixel);
}

// The channel masks of 16 and 32 bits: header fields from 52 bytes on, else
// behind a 40-byte header; the rest of a longer header is passed over
// between the two.
void readChannelMasks(HeaderParts& h) {
    bool deep = viewer.bitsPerPixel == 16 || viewer.bitsPerPixel == 32;
    h.masked = deep && !h.os2 && (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS);
    if (h.masked && h.infoSize >= MASKS_IN_HEADER_BYTES) {
        h.at.fieldsEnd = FILE_HEADER_BYTES + MASKS_IN_HEADER_BYTES;
        for (std::uint32_t& mask : viewer.channelMasks) mask = readField(h.at, h.at.position, 4);
        h.position = h.at.position;
    }
    // Longer info headers (64, 108, 124 bytes) and the short OS/2 ones put
    // the colour table behind themselves; one under 16 bytes is read as if
    // it were 40 bytes long.
    if (h.infoSize >= INFO_HEADER_BYTES || h.os2Short) {
        discardBytes(FILE_HEADER_BYTES + h.infoSize - h.position);
        h.position = FILE_HEADER_BYTES + h.infoSize;
    }
    if (h.masked && h.infoSize < MASKS_IN_HEADER_BYTES) {
        // Behind a 40-byte header, before the colour table; the alpha mask
        // of ALPHABITFIELDS is read and not used.
        for (std::uint32_t& mask : viewer.channelMasks) mask = readLittleEndian(4);
        h.position += 12;
        if (h.compression == BI_ALPHABITFIELDS) {
            readLittleEndian(4);
            h.position += 4;
        }
    }
    if (deep && h.compression == BI_RGB) {
        const std::uint32_t* defaults = viewer.bitsPerPixel == 16 ? DEFAULT_MASKS_16 : DEFAULT_MASKS_32;
        for (int i = 0; i < 3; ++i) viewer.channelMasks[i] = defaults[i];
    }
    if (viewer.bitsPerPixel == 16)
        for (std::uint32_t& mask : viewer.channelMasks) mask &= 0xffff;   // bits the pixel has
}

// Which pixel data the program draws: plain rows, the two run-length codes
// at their own depths, and the bit fields of 16 and 32 bits. JPEG and PNG,
// Huffman 1D and RLE24 (OS/2) and anything else stay undrawn, as a depth
// the program does not draw.
void chooseDecoding(const HeaderParts& h) {
    if (h.compression == BI_RLE8 && viewer.bitsPerPixel == 8) {
        viewer.rleEncoding = 1;
    } else if (h.compression == BI_RLE4 && viewer.bitsPerPixel == 4) {
        viewer.rleEncoding = 2;
    } else if (h.compression != BI_RGB && !h.masked) {
        viewer.formatUndrawn = 1;
    }
}

// Each of the first 256 entries programmed the moment it is read; the
// rest passed over.
void readColourTable(HeaderParts& h) {
    const std::int64_t entries = h.entries;
    const std::int64_t entryBytes = h.entryBytes;
    viewer.paletteCount = static_cast<std::int16_t>(entries > INT16_MAX ? INT16_MAX : entries);

    std::int64_t programmed = entries < PROGRAMMED_ENTRIES ? entries : PROGRAMMED_ENTRIES;
    for (std::int64_t i = 0; i < programmed; ++i) {
        std::uint8_t blue = readByte();
        std::uint8_t green = readByte();
        std::uint8_t red = readByte();
        if (entryBytes == COLOUR_ENTRY_BYTES) readByte();   // reserved
        setPaletteEntry(static_cast<int>(i), paletteLevel(green), paletteLevel(red), paletteLevel(blue));
    }
    discardBytes((entries - programmed) * entryBytes);
    h.position += entries * entryBytes;
}

// The pixel data lies where bfOffBits says, unless that points back into
// the header or the colour table; then it follows the table.
void skipToPixelData(const HeaderParts& h) {
    if (h.pixelOffset > h.position) discardBytes(h.pixelOffset - h.position);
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
    clearPictureFacts();
    HeaderParts h{};
    readFileHeader(h);
    if (h.infoSize == CORE_HEADER_BYTES) {
        readCoreHeader(h);
    } else {
        readInfoHeader(h);
        readChannelMasks(h);
        chooseDecoding(h);
    }
    readColourTable(h);
    skipToPixelData(h);
}
