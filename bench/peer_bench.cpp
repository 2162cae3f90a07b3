// What pixvu's file-to-video-memory time is held against, on the very files
// BM_FileToVideoMemory reads: the floor (open, fread the whole file, close,
// memcpy the bytes once), the read alone, and stb_image decoding it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

#include "viewer/state/viewer_state.h"
#include "bench_pictures.h"

namespace {

void setLabel(benchmark::State& state, const bench::Picture& p) {
    state.SetLabel(std::to_string(p.depth) + " bit, " + std::to_string(p.width) + " x " + std::to_string(p.height));
}

// Open, fread the whole file into `buffer`, close; false (and the
// benchmark skipped) when it cannot be read.
bool readWholeFile(benchmark::State& state, const std::string& path, std::vector<unsigned char>& buffer) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    bool read = file && std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size();
    if (file) std::fclose(file);
    if (!read) state.SkipWithError("cannot read the picture");
    return read;
}

// The floor: the file read and its bytes stored once.
void BM_FreadMemcpy(benchmark::State& state) {
    const bench::Picture& picture = bench::pictureOfDepth(static_cast<int>(state.range(0)));
    const std::string& path = bench::pictureFile(picture);
    const std::size_t bytes = std::filesystem::file_size(path);
    std::vector<unsigned char> buffer(bytes);
    std::vector<unsigned char> screen(bytes);
    for (auto _ : state) {
        if (!readWholeFile(state, path, buffer)) break;
        std::memcpy(screen.data(), buffer.data(), bytes);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    setLabel(state, picture);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The part of the floor that no viewer avoids: the read alone.
void BM_ReadFile(benchmark::State& state) {
    const bench::Picture& picture = bench::pictureOfDepth(static_cast<int>(state.range(0)));
    const std::string& path = bench::pictureFile(picture);
    std::vector<unsigned char> buffer(std::filesystem::file_size(path));
    for (auto _ : state) {
        if (!readWholeFile(state, path, buffer)) break;
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    setLabel(state, picture);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

// The read as the program must make it: the header's first bytes, then
// pieces of one chunk each into the chunks in turn, each piece one system
// call. What this takes of stb_image's time no viewer of this design gets
// under.
void BM_ReadFileInPieces(benchmark::State& state) {
    const bench::Picture& picture = bench::pictureOfDepth(static_cast<int>(state.range(0)));
    const std::string& path = bench::pictureFile(picture);
    std::vector<std::vector<unsigned char>> chunks(MAX_CHUNKS, std::vector<unsigned char>(CHUNK_ALLOC_BYTES));
    unsigned char header[4096];
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::read(fd, header, sizeof header) <= 0) {
            if (fd >= 0) ::close(fd);
            state.SkipWithError("cannot read the picture");
            break;
        }
        for (int i = 0;; i = (i + 1) % MAX_CHUNKS)
            if (::read(fd, chunks[i].data(), IMAGE_CHUNK_BYTES) < IMAGE_CHUNK_BYTES) break;
        ::close(fd);
        benchmark::ClobberMemory();
    }
    setLabel(state, picture);
}

void BM_StbImage(benchmark::State& state) {
    const bench::Picture& picture = bench::pictureOfDepth(static_cast<int>(state.range(0)));
    const std::string& path = bench::pictureFile(picture);
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 0);
        if (!pixels || width != picture.width || height != picture.height) {
            state.SkipWithError(stbi_failure_reason() ? stbi_failure_reason() : "stb_image: wrong size");
            stbi_image_free(pixels);
            break;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    setLabel(state, picture);
}

void depths(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"depth"});
    for (const bench::Picture& p : bench::pictures()) benchmark->Arg(p.depth);
    benchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FreadMemcpy)->Apply(depths);
BENCHMARK(BM_ReadFile)->Apply(depths);
BENCHMARK(BM_ReadFileInPieces)->Apply(depths);
BENCHMARK(BM_StbImage)->Apply(depths);

}  // namespace
