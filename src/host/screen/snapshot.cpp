#include "host/screen/snapshot.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "host/base/shared_library.h"

namespace host {

namespace {

// What snapshots take of libpng, loaded at a run's start when it has a
// snapshot folder (zlib comes with it: only its constants are used here).
#define PIXVU_PNG_FUNCTIONS(F)                                                                                        \
    F(png_create_write_struct) F(png_create_info_struct) F(png_destroy_write_struct) F(png_get_error_ptr)            \
    F(png_error) F(png_init_io) F(png_set_compression_level) F(png_set_compression_strategy) F(png_set_filter)       \
    F(png_set_IHDR) F(png_set_PLTE) F(png_set_packing) F(png_write_info) F(png_write_row) F(png_write_end)

struct Png {
    static constexpr const char* soname = "libpng16.so.16";
    PIXVU_PNG_FUNCTIONS(PIXVU_FUNCTION_POINTER)
    void find(SharedLibrary& library) { PIXVU_PNG_FUNCTIONS(PIXVU_FIND_FUNCTION) }
};

// The frame's colours as a palette and one index per pixel, when it has
// few enough of them; a composed frame has the 256 palette entries at most,
// plus the few colours of the text screen.
struct IndexedFrame {
    std::vector<png_color> palette;
    std::vector<std::uint8_t> indices;
};

bool indexColours(const Frame& frame, IndexedFrame& out) {
    constexpr std::size_t kSlots = 1024;  // a hash table kept at most a quarter full
    std::uint32_t keys[kSlots] = {};      // colour + 1; 0 is a free slot
    std::uint8_t values[kSlots];
    const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
    out.indices.resize(pixels);
    out.palette.clear();
    const std::uint8_t* p = frame.rgb.data();
    std::uint32_t lastKey = 0;
    std::uint8_t lastIndex = 0;
    for (std::size_t i = 0; i < pixels; ++i, p += 3) {
        const std::uint32_t key = (std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]) + 1;
        if (key != lastKey) {  // neighbours mostly share their colour
            std::size_t slot = (key * 2654435761u) >> 22;
            while (keys[slot] != 0 && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
            if (keys[slot] == 0) {
                if (out.palette.size() == 256) return false;
                keys[slot] = key;
                values[slot] = static_cast<std::uint8_t>(out.palette.size());
                out.palette.push_back({p[0], p[1], p[2]});
            }
            lastKey = key;
            lastIndex = values[slot];
        }
        out.indices[i] = lastIndex;
    }
    return true;
}

int paletteBitDepth(std::size_t colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8; }

struct WriteError {
    std::jmp_buf jump;
    char message[128];
};

void onPngError(png_structp png, png_const_charp message) {
    std::string ignored;  // loaded: libpng is what calls here
    auto* error = static_cast<WriteError*>(loadFunctions<Png>(ignored)->png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", message);
    std::longjmp(error->jump, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Encoding is what a batch of snapshots costs, so it is set for speed while
// staying lossless: zlib's fastest level, and no row filters, which a palette
// image gains nothing from and which level 1 barely rewards on RGB. A palette
// frame is run-length matched only (Z_RLE): its runs of one index are what
// there is to find, and longer matches would cost more than they save.
// On failure `error` says why.
bool encode(const Png& lib, std::FILE* file, const Frame& frame, const IndexedFrame* indexed, WriteError& error) {
    png_structp png = lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    if (!png) {
        std::snprintf(error.message, sizeof error.message, "libpng could not start");
        return false;
    }
    png_infop info = lib.png_create_info_struct(png);
    // Only plain data lives in this frame past this point: a longjmp back
    // here skips no destructor.
    if (setjmp(error.jump)) {
        lib.png_destroy_write_struct(&png, &info);
        return false;
    }
    if (!info) lib.png_error(png, "libpng could not start");
    lib.png_init_io(png, file);
    lib.png_set_compression_level(png, 1);
    lib.png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    const auto width = static_cast<png_uint_32>(frame.width);
    const auto height = static_cast<png_uint_32>(frame.height);
    if (indexed) {
        lib.png_set_compression_strategy(png, Z_RLE);
        lib.png_set_IHDR(png, info, width, height, paletteBitDepth(indexed->palette.size()), PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        lib.png_set_PLTE(png, info, indexed->palette.data(), static_cast<int>(indexed->palette.size()));
    } else {
        lib.png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                     PNG_FILTER_TYPE_BASE);
    }
    lib.png_write_info(png, info);
    if (indexed) lib.png_set_packing(png);  // one index a byte in, 1, 2 or 4 bits a pixel out
    for (png_uint_32 y = 0; y < height; ++y) {
        const std::uint8_t* row = indexed ? indexed->indices.data() + std::size_t{y} * width
                                          : frame.rgb.data() + std::size_t{y} * width * 3;
        lib.png_write_row(png, row);
    }
    lib.png_write_end(png, info);
    lib.png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string writePng(const Frame& frame, const std::filesystem::path& file) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgb.size() != static_cast<std::size_t>(frame.width) * frame.height * 3)
        return "no frame to write";
    IndexedFrame indexed;
    const bool fewColours = indexColours(frame, indexed);

    std::string whyNot;
    const Png* lib = loadFunctions<Png>(whyNot);
    if (!lib) return whyNot;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return file.string() + ": " + std::strerror(errno);
    WriteError error{};
    bool written = encode(*lib, out, frame, fewColours ? &indexed : nullptr, error);
    if (written && std::fflush(out) != 0) {
        std::snprintf(error.message, sizeof error.message, "%s", std::strerror(errno));
        written = false;
    }
    if (std::fclose(out) != 0 && written) {
        std::snprintf(error.message, sizeof error.message, "%s", std::strerror(errno));
        written = false;
    }
    if (written) return {};
    // No half-written picture stays behind; what is not a plain file (a
    // device, a pipe) is not ours to remove.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(file, ignored)) std::filesystem::remove(file, ignored);
    return file.string() + ": " + error.message;
}

std::string loadPngLibrary() {
    std::string whyNot;
    loadFunctions<Png>(whyNot);
    return whyNot;
}

std::string SnapshotSeries::create() {
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) return directory_.string() + ": " + error.message();
    if (!std::filesystem::is_directory(directory_, error)) return directory_.string() + ": not a directory";
    return {};
}

std::string SnapshotSeries::keyWait(const Frame& frame) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", ++count_);
    return writePng(frame, directory_ / name);
}

std::string SnapshotSeries::exit(const Frame& frame) { return writePng(frame, directory_ / "exit.png"); }

}  // namespace host
