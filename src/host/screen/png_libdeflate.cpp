// encodePng() with libdeflate, opened by its soname: the native build's.
#include <libdeflate.h>

#include "host/base/shared_library.h"
#include "host/screen/png_encoder.h"

namespace host {

namespace {

// What snapshots take of libdeflate, loaded at a run's start when it has a
// snapshot folder.
#define PIXVU_DEFLATE_FUNCTIONS(F) \
    F(libdeflate_alloc_compressor) F(libdeflate_free_compressor) F(libdeflate_zlib_compress) \
    F(libdeflate_zlib_compress_bound) F(libdeflate_crc32)

struct Deflate {
    static constexpr const char* soname = "libdeflate.so.0";
    PIXVU_DEFLATE_FUNCTIONS(PIXVU_FUNCTION_POINTER)
    void find(SharedLibrary& library) { PIXVU_DEFLATE_FUNCTIONS(PIXVU_FIND_FUNCTION) }
};

// libdeflate's quickest level: on the benchmark's batch it takes two thirds
// of level 2's time for 3 % more bytes (bench/README.md has the table).
constexpr int kLevel = 1;

// One compressor per thread: libdeflate's are not to be shared.
class LibDeflater final : public Deflater {
public:
    ~LibDeflater() override {
        if (compressor_) lib_->libdeflate_free_compressor(compressor_);
    }
    bool start(const Deflate& lib) {
        lib_ = &lib;
        if (!compressor_) compressor_ = lib.libdeflate_alloc_compressor(kLevel);
        return compressor_ != nullptr;
    }
    std::size_t zlibBound(std::size_t bytes) override {
        return lib_->libdeflate_zlib_compress_bound(compressor_, bytes);
    }
    std::size_t zlib(const std::uint8_t* in, std::size_t bytes, std::uint8_t* out, std::size_t room) override {
        return lib_->libdeflate_zlib_compress(compressor_, in, bytes, out, room);
    }
    std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) override {
        return lib_->libdeflate_crc32(crc, bytes, count);
    }

private:
    const Deflate* lib_ = nullptr;
    libdeflate_compressor* compressor_ = nullptr;
};

}  // namespace

std::string encodePng(const Frame& frame, std::vector<std::uint8_t>& png) {
    std::string whyNot;
    const Deflate* lib = loadFunctions<Deflate>(whyNot);
    if (!lib) return whyNot;
    thread_local LibDeflater deflater;
    if (!deflater.start(*lib)) return "libdeflate could not start";
    return encodePng(frame, png, deflater);
}

std::string loadDeflateLibrary() {
    std::string whyNot;
    loadFunctions<Deflate>(whyNot);
    return whyNot;
}

}  // namespace host
