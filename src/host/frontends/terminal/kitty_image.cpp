
#include "host/frontends/terminal/kitty_image.h"

#include <zlib.h>

#include <vector>

#include "host/base/shared_library.h"

namespace host {

namespace {

#define PIXVU_ZLIB_FUNCTIONS(F) F(compressBound) F(compress2)

struct Zlib {
    static constexpr const char* soname = "libz.so.1";
    PIXVU_ZLIB_FUNCTIONS(PIXVU_FUNCTION_POINTER)
    void find(SharedLibrary& library) { PIXVU_ZLIB_FUNCTIONS(PIXVU_FIND_FUNCTION) }
};

constexpr std::size_t kChunk = 4096;  // base64 bytes a chunk, the protocol's most

}  // namespace

std::string base64(const unsigned char* data, std::size_t size) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
        out += kDigits[v >> 18];
        out += kDigits[v >> 12 & 63];
        out += kDigits[v >> 6 & 63];
        out += kDigits[v & 63];
    }
    if (i < size) {
        const unsigned v = data[i] << 16 | (i + 1 < size ? data[i + 1] << 8 : 0);
        out += kDigits[v >> 18];
        out += kDigits[v >> 12 & 63];
        out += i + 1 < size ? kDigits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string kittyImage(const Frame& frame, int columns, int rows, std::string& whyNot) {
    const Zlib* zlib = loadFunctions<Zlib>(whyNot);
    if (!zlib) return "";
    const auto size = static_cast<uLong>(frame.rgb.size());
    uLongf packedSize = zlib->compressBound(size);
    std::vector<Bytef> packed(packedSize);
    // The fastest level: a picture compresses little better at the slower
    // ones, and the time is the run's.
    if (zlib->compress2(packed.data(), &packedSize, frame.rgb.data(), size, Z_BEST_SPEED) != Z_OK) {
        whyNot = "libz could not compress the picture";
        return "";
    }
    const std::string payload = base64(packed.data(), packedSize);
    std::string out = "\x1b_Ga=T,q=2,f=24,o=z,s=" + std::to_string(frame.width) + ",v=" + std::to_string(frame.height) +
                      ",c=" + std::to_string(columns) + ",r=" + std::to_string(rows) + ",C=1";
    for (std::size_t at = 0; at < payload.size() || at == 0; at += kChunk) {
        const bool last = at + kChunk >= payload.size();
        if (at > 0) out += "\x1b_G";
        out += at == 0 ? ",m=" : "m=";
        out += last ? "0;" : "1;";
        out.append(payload, at, kChunk);
        out += "\x1b\\";
    }
    return out;
}

}  // namespace host

