/* png_peer: one 8-bit BMP to a PNG by the encoding pixvu's snapshots use, in
 * plain C with nothing else around it: the pixels as palette indices,
 * unfiltered or Sub-filtered by which deflates smaller on every 16th row,
 * libdeflate's level 1, written under a temporary name and renamed. What a
 * snapshot of one picture costs without an emulator.
 *
 *   png_peer IN.BMP OUT.png
 */
#include <fcntl.h>
#include <libdeflate.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kLevel = 1, kTrialStride = 16 };

static uint32_t le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

static void put32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24), p[1] = (uint8_t)(v >> 16), p[2] = (uint8_t)(v >> 8), p[3] = (uint8_t)v;
}

static size_t chunk(uint8_t* out, const char* type, const uint8_t* data, size_t bytes) {
    put32(out, (uint32_t)bytes);
    memcpy(out + 4, type, 4);
    if (bytes) memcpy(out + 8, data, bytes);
    put32(out + 8 + bytes, libdeflate_crc32(0, out + 4, 4 + bytes));
    return 12 + bytes;
}

static void subRow(const uint8_t* row, size_t n, uint8_t* out) {
    out[-1] = 1;
    for (size_t i = n; i-- > 1;) out[i] = (uint8_t)(row[i] - row[i - 1]);
    if (out != row) out[0] = row[0];
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: png_peer IN.BMP OUT.png\n", stderr);
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) { perror(argv[1]); return 1; }
    static uint8_t file[1 << 21];
    size_t size = fread(file, 1, sizeof file, in);
    fclose(in);
    if (size < 54 || file[0] != 'B' || file[1] != 'M' || le(file + 28, 2) != 8 || le(file + 30, 4) != 0) {
        fprintf(stderr, "%s: not an uncompressed 8-bit BMP\n", argv[1]);
        return 1;
    }
    const uint32_t offBits = le(file + 10, 4), infoSize = le(file + 14, 4);
    const int width = (int)le(file + 18, 4), height = (int)le(file + 22, 4);
    const uint32_t used = le(file + 46, 4) ? le(file + 46, 4) : 256;
    const size_t stored = ((size_t)width + 3) / 4 * 4, line = (size_t)width + 1;
    if (width <= 0 || height <= 0 || offBits + stored * height > size || 14 + infoSize + 4 * used > offBits) {
        fprintf(stderr, "%s: truncated\n", argv[1]);
        return 1;
    }

    /* The rows top-down, each a filter byte and its indices. */
    uint8_t* raw = malloc(line * height);
    for (int y = 0; y < height; ++y) {
        raw[line * y] = 0;
        memcpy(raw + line * y + 1, file + offBits + stored * (height - 1 - y), width);
    }
    struct libdeflate_compressor* compressor = libdeflate_alloc_compressor(kLevel);
    const int samples = (height + kTrialStride - 1) / kTrialStride;
    uint8_t* none = malloc(line * samples);
    uint8_t* sub = malloc(line * samples);
    for (int k = 0; k < samples; ++k) {
        memcpy(none + line * k, raw + line * kTrialStride * k, line);
        subRow(raw + line * kTrialStride * k + 1, width, sub + line * k + 1);
    }
    size_t bound = libdeflate_zlib_compress_bound(compressor, line * height);
    uint8_t* deflated = malloc(bound);
    size_t noneBytes = libdeflate_zlib_compress(compressor, none, line * samples, deflated, bound);
    size_t subBytes = libdeflate_zlib_compress(compressor, sub, line * samples, deflated, bound);
    if (subBytes <= noneBytes)
        for (int y = 0; y < height; ++y) subRow(raw + line * y + 1, width, raw + line * y + 1);
    size_t deflatedBytes = libdeflate_zlib_compress(compressor, raw, line * height, deflated, bound);

    uint8_t* png = malloc(8 + 25 + 12 + 3 * used + 12 + deflatedBytes + 12);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    size_t at = 8;
    memcpy(png, signature, 8);
    uint8_t header[13];
    put32(header, (uint32_t)width);
    put32(header + 4, (uint32_t)height);
    header[8] = 8, header[9] = 3, header[10] = header[11] = header[12] = 0;
    at += chunk(png + at, "IHDR", header, 13);
    uint8_t plte[768];
    for (uint32_t i = 0; i < used; ++i) {
        const uint8_t* q = file + 14 + infoSize + 4 * i;
        plte[3 * i] = q[2], plte[3 * i + 1] = q[1], plte[3 * i + 2] = q[0];
    }
    at += chunk(png + at, "PLTE", plte, 3 * used);
    at += chunk(png + at, "IDAT", deflated, deflatedBytes);
    at += chunk(png + at, "IEND", NULL, 0);

    char temporary[4096];
    snprintf(temporary, sizeof temporary, "%s.%d.tmp", argv[2], (int)getpid());
    int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 || write(fd, png, at) != (ssize_t)at || close(fd) != 0 || rename(temporary, argv[2]) != 0) {
        perror(argv[2]);
        return 1;
    }
    libdeflate_free_compressor(compressor);
    free(raw), free(none), free(sub), free(deflated), free(png);
    return 0;
}
