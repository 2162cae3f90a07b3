// A picture of each depth and layout drawn into video memory: 640 x 480
// from chunk data already loaded, and the pictures of bench_pictures.h from
// their files through the whole load cycle (header, palette, clearing,
// fills, passes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "viewer/program/file_loop.h"
#include "viewer/state/viewer_state.h"
#include "viewer/bitmap/bmp_reader.h"
#include "viewer/bitmap/chunk_buffer.h"
#include "bench_pictures.h"
#include "bmp_writer.h"
#include "viewer/display/screen.h"
#include "machine/machine.h"
#include "platform/runtime.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

std::vector<std::uint8_t> pixelData(int depth)
{
    std::mt19937 random(static_cast<unsigned>(depth));
    std::vector<std::uint8_t> data(fixture::bmpRowBytes(WIDTH, depth) * HEIGHT);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    return data;
}

void resetViewer(int layout)
{
    pc98::machine().settings = {};
    pc98::machine().reset();
    viewer = {};
    viewer.paletteDivisor = 1;
    viewer.screenLines = 480;  // /V: every row of the picture is shown
    viewer.layout = static_cast<std::int16_t>(layout);
    viewer.waitForKey = 0;
}

void startPicture()
{
    viewer.drawColumn = 0;
    viewer.drawRow = HEIGHT - 1;
    viewer.tileStartColumn = 0;
    viewer.tileStartRow = HEIGHT - 1;
    viewer.pictureDone = 0;
}

const char* const LAYOUT_NAMES[] = {"", "normal", "centre", "tile"};

void setLabel(benchmark::State& state)
{
    state.SetLabel(std::to_string(state.range(0)) + " bit, " + LAYOUT_NAMES[state.range(1)]);
}

// Passes over chunks that already hold the data: each pass its own set of
// 16 chunks, so nothing is copied while the clock runs.
void BM_ChunksToVideoMemory(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    resetViewer(static_cast<int>(state.range(1)));
    viewer.bitsPerPixel = static_cast<std::int16_t>(depth);
    viewer.imageWidth = WIDTH;
    viewer.imageHeight = HEIGHT;
    viewer.chunkCount = MAX_CHUNKS;
    // The usual masks: 5-5-5 for 16 bits, 8-8-8 for 32.
    const bool sixteen = depth == 16;
    viewer.channelMasks[0] = sixteen ? 0x7c00u : 0xff0000u;
    viewer.channelMasks[1] = sixteen ? 0x03e0u : 0x00ff00u;
    viewer.channelMasks[2] = sixteen ? 0x001fu : 0x0000ffu;

    const std::vector<std::uint8_t> data = pixelData(depth);
    const std::size_t passBytes = std::size_t{MAX_CHUNKS} * IMAGE_CHUNK_BYTES;
    struct Pass {
        std::vector<std::vector<std::uint8_t>> chunks;
        std::uint8_t* table[MAX_CHUNKS];
        std::int32_t bytes;
    };
    std::vector<Pass> passes((data.size() + passBytes - 1) / passBytes);
    for (std::size_t p = 0; p < passes.size(); ++p) {
        Pass& pass = passes[p];
        pass.chunks.assign(MAX_CHUNKS, std::vector<std::uint8_t>(CHUNK_ALLOC_BYTES));
        std::size_t from = p * passBytes;
        std::size_t to = std::min(data.size(), from + passBytes);
        for (std::size_t i = from; i < to; ++i)
            pass.chunks[(i - from) / IMAGE_CHUNK_BYTES][(i - from) % IMAGE_CHUNK_BYTES] = data[i];
        for (int c = 0; c < MAX_CHUNKS; ++c) pass.table[c] = pass.chunks[c].data();
        pass.bytes = static_cast<std::int32_t>(to - from);
    }

    for (auto _ : state) {
        startPicture();
        for (Pass& pass : passes) {
            std::copy(pass.table, pass.table + MAX_CHUNKS, viewer.chunkTable);
            viewer.loadedBytes = pass.bytes;
            drawLoadedData();
        }
        if (viewer.pictureDone != 1) state.SkipWithError("picture not complete");
        benchmark::DoNotOptimize(pc98::machine().video.data());
    }
    setLabel(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// Open, signature, header and palette, clearing and every load cycle, on
// the pictures the peers of peer_bench.cpp read: 640 x 400 at 400 lines,
// 640 x 480 at 480 (/V).
void BM_FileToVideoMemory(benchmark::State& state)
{
    const bench::Picture& picture = bench::pictureOfDepth(static_cast<int>(state.range(0)));
    const std::string& path = bench::pictureFile(picture);

    resetViewer(static_cast<int>(state.range(1)));
    viewer.screenLines = static_cast<std::int16_t>(picture.height);
    if (allocateChunks(&viewer.chunkCount, viewer.chunkTable) != 0) {
        state.SkipWithError("no chunks");
        return;
    }
    for (auto _ : state) {
        if (openBitmapFile(path.c_str()) != 0 || checkBitmapSignature() != 0) {
            state.SkipWithError("cannot open the picture");
            break;
        }
        showPicture();
        streamClose(viewer.bitmapFile);
        if (viewer.pictureDone != 1) state.SkipWithError("picture not complete");
        benchmark::DoNotOptimize(pc98::machine().video.data());
    }
    freeChunks(viewer.chunkCount, viewer.chunkTable);
    state.SetLabel(std::to_string(picture.depth) + " bit, " + LAYOUT_NAMES[state.range(1)] + ", " +
                   std::to_string(picture.width) + " x " + std::to_string(picture.height));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture::bmpRowBytes(picture.width, picture.depth) *
                                                      picture.height));
}

// Every layout of each of the depths, the arguments named.
void depthsAndLayouts(benchmark::internal::Benchmark* benchmark, std::initializer_list<int> depths)
{
    benchmark->ArgNames({"depth", "layout"});
    for (int depth : depths)
        for (int layout : {LAYOUT_NORMAL, LAYOUT_CENTRE, LAYOUT_TILE}) benchmark->Args({depth, layout});
    benchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ChunksToVideoMemory)->Apply([](benchmark::internal::Benchmark* b) {
    depthsAndLayouts(b, {1, 4, 8, 16, 24, 32});
});
BENCHMARK(BM_FileToVideoMemory)->Apply([](benchmark::internal::Benchmark* b) { depthsAndLayouts(b, {1, 4, 8, 24}); });

}  // namespace

BENCHMARK_MAIN();
